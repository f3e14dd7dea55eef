#include "uientry.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "dialog.h"
#include "duplexguide.h"
#include "nuprule.h"
#include "pages.h"
#include "resmod.h"
#include "rule.h"
#include "runtime/drvctx.h"
#include "runtime/osfactry.h"
#include "runtime/paperdev.h"
#include "uictx.h"
#include "winplat/sync.h"
#include "winplat/window.h"
#include "winplat/lockrank.h"

namespace {

// The sheets this library serves: per GUIData, the context Initialize made and whether it loaded the
// resource module for it. Only these are deleted and released again.
struct Sheet {
  GUIContext* context = nullptr;
  bool loaded = false;
};

winplat::RankedMutex g_sheetsLock{winplat::LockId::kSheets};
std::map<const GUIData*, Sheet>& Sheets() {
  static std::map<const GUIData*, Sheet> sheets;
  return sheets;
}

// The manual-duplex instructions: no help base.
constexpr uint16_t kInstructionsDialog = 7400;
constexpr uint16_t kNoHelp = 0xFFFF;

bool ValidData(const GUIData* data) { return data != nullptr && data->size == sizeof(GUIData); }

// The output device: the printer model's output-language object.
GObject* OutputDevice(GUIData* data) { return data->context != nullptr ? data->context->GetOutputDevice() : nullptr; }

bool IsColourPrinter(GUIData* data) { return data->context != nullptr && data->context->GetColorCapability() == 1; }

// Loads the resource module from the environment's resource path (the own instance set first) and makes
// the sheet's context; none, with nothing loaded, when the module does not load.
GUIContext* OpenSheet(GUIData* data) {
  if (GetOwnInstance() == nullptr) {
    GOSFactory* os = GetOSFactory();
    if (os != nullptr) SetOwnInstance(os->GetModuleHandle());
  }
  const std::u16string path = data->context != nullptr ? data->context->GetResourcePath() : std::u16string();
  if (path.empty() || !LoadResourceModule(path)) return nullptr;
  auto context = std::make_unique<GUIContext>(data);
  context->SetConfigToSettings(&uientry::ConfigToSettings);
  Sheet before;
  {
    std::lock_guard lock(g_sheetsLock);
    Sheet& sheet = Sheets()[data];
    before = sheet;
    sheet.context = context.get();
    sheet.loaded = true;
  }
  // A GUIData initialised again keeps one load: the one before is given back, outside the sheets' lock
  // (a library is freed under the loader's lock, which comes before it).
  if (before.loaded) ReleaseResourceModule();
  delete before.context;
  data->uiContext = context.get();
  return context.release();
}

int16_t ShowInstructions(GUIData* data) {
  GUIContext* context = OpenSheet(data);
  if (context == nullptr) return 0;
  GModalDialog dialog(kInstructionsDialog, context, false, kNoHelp);
  // The pictures of the steps, and OK.
  constexpr GControlEntry kGuideControls[] = {{2070, -1}, {2071, -1}, {2072, -1}, {1, -1}, {0, 0}};
  dialog.AddWrapper(std::make_unique<GManualDuplexGuideWrapper>(std::make_unique<GManualDuplexGuideFeature>(context),
                                                                kGuideControls));
  // Over the window that has this thread's focus, else the desktop's top window when this thread made it:
  // a window of another thread (a sheet open there) is never disabled and driven from this one.
  HWND owner = GetFocus();
  if (owner == nullptr) {
    owner = GetTopWindow(GetDesktopWindow());
    if (owner != nullptr && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) owner = nullptr;
  }
  context->BeginChange(owner);
  dialog.DoModal(owner, true);
  return 1;
}

// ---- the device facts -----------------------------------------------------------------------------------

// Bin ids that name output bins of an output accessory.
constexpr int16_t kFirstAccessoryBin = 4;
constexpr int16_t kLastAccessoryBin = 17;
// The query result of a device query that succeeded.
constexpr int16_t kQuerySucceeded = 2;

GAttributeComposite* CompositeIn(GObject* tree, int32_t id) {
  GObject* found = tree != nullptr ? tree->FindById(id) : nullptr;
  return dynamic_cast<GAttributeComposite*>(found);
}

// The 16-bit value of a setting, or of a range's current value; none when it is neither.
std::optional<int16_t> ValueOf(GObject* tree, int32_t id) {
  GObject* found = tree != nullptr ? tree->FindById(id) : nullptr;
  if (auto* value = dynamic_cast<GValueAttribute*>(found)) return value->GetValue();
  if (auto* range = dynamic_cast<GRangeAttribute*>(found)) return range->GetValue();
  return std::nullopt;
}

// Writes the physical setting, adding it when the settings lack it.
void SetValue(GAttributeComposite* target, int32_t id, int16_t value) {
  if (auto* setting = FindKind<GValueAttribute>(target, id)) {
    setting->SetValue(value);
    return;
  }
  target->AddChild(new GValueAttribute(value, id));
}

void SetText(GAttributeComposite* target, int32_t id, const std::string& text) {
  if (auto* setting = FindKind<GStringAttribute>(target, id)) {
    setting->SetString(text);
    return;
  }
  target->AddChild(new GStringAttribute(text, id));
}

std::string TextOf(GAttributeComposite* target, int32_t id) {
  auto* setting = FindKind<GStringAttribute>(target, id);
  return setting != nullptr ? setting->GetString() : std::string();
}

// The output accessory's bins of ids 4 to 17 become the bin names of the settings, in its order.
void ListAccessoryBins(GAttributeComposite* target, GPaperHandlingDevice& device) {
  GAttributeComposite* names = CompositeIn(target, attrid::kOutputBinNames);
  if (names == nullptr) {
    names = new GAttributeComposite(attrid::kOutputBinNames);
    target->AddChild(names);
  }
  names->RemoveAll();
  std::unique_ptr<GIterator> it = device.CreateIterator();
  while (it && it->Next()) {
    auto* bin = dynamic_cast<GBin*>(it->Current());
    if (bin == nullptr || bin->GetId() < kFirstAccessoryBin || bin->GetId() > kLastAccessoryBin) continue;
    names->AddChild(new GStringAttribute(bin->GetName(), 0));
  }
}

}  // namespace

namespace uientry {

uint32_t InterfaceVersion() { return uiext::kInterfaceVersion; }

int16_t Initialize(GUIData* data, uint32_t indexWord) {
  const auto start = static_cast<uint16_t>(indexWord & 0xFFFF);
  if (!ValidData(data)) return 0;
  if (start == kInstructionsIndex) return ShowInstructions(data);
  const bool documentPages = (data->pageSet & uiext::kDocumentPageBits) != 0;
  const bool devicePages = (data->pageSet & uiext::kDevicePageBit) != 0;
  const bool colour = documentPages && IsColourPrinter(data);
  int16_t count = 0;
  if (documentPages) count = colour ? kColourDocumentPages : kDocumentPages;
  if (devicePages) count = static_cast<int16_t>(count + kDevicePages);
  if (data->pages == nullptr) return count;
  // Records the host did not allocate are not written.
  if (count == 0 || static_cast<uint32_t>(start) + static_cast<uint32_t>(count) > data->pageCount) return 0;

  GUIContext* context = OpenSheet(data);
  if (context == nullptr) return 0;
  GObject* device = OutputDevice(data);
  PROPSHEETPAGEW* record = data->pages + start;
  const auto place = [&record](std::unique_ptr<GPropertyPage> page) {
    // The record's host record holds the page from now on (UI_DESTROY deletes it).
    page.release();
    ++record;
  };
  if (documentPages) {
    place(BuildPaperPage(record, context, true, device));
    std::unique_ptr<GPropertyPage> finishing = BuildFinishingPage(record, context, true);
    GPropertyPage* finishingPage = finishing.get();
    place(std::move(finishing));
    // The pages-per-sheet rule holds the Finishing page: it comes first of all rules.
    context->AddRule(std::make_unique<GPagesPerSheetRule>(context, finishingPage));
    place(BuildEffectsPage(record, context, true));
    if (colour) place(BuildColorPage(record, context, true, device));
    place(BuildBasicsPage(record, context, true));
  }
  if (devicePages) {
    place(BuildFormsPage(record, context, true));
    place(BuildConfigurePage(record, context, true));
  }
  RegisterOptionRules(*context, device);
  return count;
}

int16_t Destroy(GUIData* data) {
  if (!ValidData(data)) return 0;
  Sheet sheet;
  {
    std::lock_guard lock(g_sheetsLock);
    auto found = Sheets().find(data);
    if (found == Sheets().end()) return 0;  // nothing of this library: nothing to free or count down
    sheet = found->second;
    Sheets().erase(found);
  }
  HMODULE resources = GetResourceInstance();
  for (uint32_t i = 0; data->pages != nullptr && i < data->pageCount; ++i) {
    PROPSHEETPAGEW& record = data->pages[i];
    if (resources == nullptr || record.hInstance != resources) continue;  // another extension's page
    auto* host = reinterpret_cast<GUIPageRecord*>(record.lParam);
    if (host != nullptr && host->size == sizeof(GUIPageRecord)) {
      delete static_cast<GPropertyPage*>(host->page);
      host->page = nullptr;
    }
    uipages::FreePageTitle(&record);
  }
  if (data->uiContext == sheet.context) data->uiContext = nullptr;
  delete sheet.context;
  if (sheet.loaded) ReleaseResourceModule();
  return 0;
}

int16_t ConfigToSettings(GUIData* data) {
  if (!ValidData(data) || data->context == nullptr) return 0;
  GObject* facts = FindKind<GObject>(data->context->GetPrinterSettings(), attrid::kInstalledOptions);
  GAttributeComposite* physical = CompositeIn(data->settings, attrid::kPhysicalSettings);
  if (facts == nullptr || physical == nullptr) return 0;
  const int16_t result = ValueOf(facts, attrid::kAgentStatus).value_or(0);
  SetValue(physical, attrid::kAgentStatus, result);
  if (result != kQuerySucceeded) return 0;

  const auto copy = [&](int32_t from, int32_t to) {
    if (const std::optional<int16_t> value = ValueOf(facts, from)) SetValue(physical, to, *value);
  };
  copy(attrid::kPrinterMemory, attrid::kDriverWorkSpace);
  copy(attrid::kInstalledMemory, attrid::kMemorySize);
  copy(attrid::kDuplexUnitInstalled, attrid::kDuplexUnit);
  copy(attrid::kCollateSupported, attrid::kPrinterCollates);
  if (GObject* media = facts->FindById(attrid::kJobResources)) {
    if (physical->ReplaceById(attrid::kJobResources, media) == 0) physical->AddChild(media->DeepCopy());
  }
  if (const std::optional<int16_t> disks = ValueOf(facts, attrid::kHardDiskInstalled))
    SetValue(physical, attrid::kHardDisk, *disks > 0 ? 1 : 0);
  SetText(physical, attrid::kInputAccessory, std::string());
  SetText(physical, attrid::kOutputAccessory, std::string());
  SetValue(physical, attrid::kEnvelopeFeeder, 0);

  GObject* devices = facts->FindById(attrid::kPaperHandlingDevices);
  std::unique_ptr<GIterator> it = devices != nullptr ? devices->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    if (device == nullptr) continue;
    if (device->IsOptional() != 0 && device->IsInstalled() != 0) {
      // Only the first installed accessory of each kind names it.
      if (device->GetKind() == GPaperHandlingDevice::kOutput && TextOf(physical, attrid::kOutputAccessory).empty()) {
        SetText(physical, attrid::kOutputAccessory, device->GetName());
        SetValue(physical, attrid::kSelectedOutputSet, static_cast<int16_t>(device->GetSelectedId()));
        ListAccessoryBins(physical, *device);
      } else if (device->GetKind() == GPaperHandlingDevice::kInput &&
                 TextOf(physical, attrid::kInputAccessory).empty()) {
        SetText(physical, attrid::kInputAccessory, device->GetName());
      }
    }
    if (device->IsOptional() == 0 && device->GetElementCount() > 1)
      SetValue(physical, attrid::kSelectedFixedInputSet, static_cast<int16_t>(device->GetSelectedId()));
  }
  // Job retention follows the held-jobs fact where the model has both.
  const std::optional<int16_t> held = ValueOf(facts, attrid::kHeldJobs);
  if (held && FindKind<GValueAttribute>(physical, attrid::kJobRetentionEnabled) != nullptr)
    SetValue(physical, attrid::kJobRetentionEnabled, *held);
  return 0;
}

int16_t SettingsToConfig(GUIData*) { return 0; }

}  // namespace uientry
