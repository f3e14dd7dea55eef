/*
 * Answers an option's questions from the views that the shared GUIContext hands out: the settings
 * view for stored values, the configuration view for a range's limits. Each numeric read starts
 * from 0, which is what the caller gets when the item is absent. GTrayPaperCheck joins the model's
 * paper lists with the installed input trays by tray id. The label lookups turn a code into a
 * string id or kNoLabel, which a caller must test before loading a string.
 */
#include "feature.h"

#include <array>
#include <utility>

#include "core/assoc.h"
#include "core/attrids.h"
#include "core/optcodes.h"
#include "runtime/paperdev.h"
#include "uictx.h"

// ---- GFeature -------------------------------------------------------------------------------------------

GFeature::~GFeature() = default;

int16_t GFeature::GetState() { return uistate::kShown; }

uint16_t GFeature::GetAccess() { return context_->GetAccess(); }

bool GFeature::IsAvailable() { return true; }

int16_t GFeature::GetSettingValue(int32_t id) const {
  int16_t value = 0;
  context_->GetSettingsView().GetValue(id, value);
  return value;
}

// ---- GSettingFeature ----------------------------------------------------------------------------------

bool GSettingFeature::SetValue(int16_t value) { return GetContext()->GetSettingsView().SetValue(settingId_, value); }

bool GSettingFeature::IsChanged() { return GetContext()->GetSettingsView().IsChanged(settingId_); }

int16_t GSettingFeature::GetValue() { return GetSettingValue(settingId_); }

// ---- GRangeFeature ------------------------------------------------------------------------------------

int16_t GRangeFeature::GetMax() const {
  // A configuration without the range gives 0, so a caller can't tell that from a real limit of 0.
  int16_t value = 0;
  GetContext()->GetConfigurationView().GetRangeMax(rangeId_, value);
  return value;
}

int16_t GRangeFeature::GetMin() const {
  int16_t value = 0;
  GetContext()->GetConfigurationView().GetRangeMin(rangeId_, value);
  return value;
}

int16_t GRangeFeature::GetStep() const {
  int16_t value = 0;
  GetContext()->GetConfigurationView().GetRangeStep(rangeId_, value);
  return value;
}

int16_t GRangeFeature::GetRangeValue() const {
  int16_t value = 0;
  GetContext()->GetConfigurationView().GetRangeValue(rangeId_, value);
  return value;
}

// ---- GTrayPaperCheck ----------------------------------------------------------------------------------

bool GTrayPaperCheck::IsPaperOffered(int16_t code) const {
  GSettingsView configuration = context_->GetConfigurationView();
  GAttributeComposite* lists = configuration.FindComposite(attrid::kTrayPaperLists);
  // The two missing parts answer differently: without lists nothing restricts the paper, but with
  // lists and no devices there is no tray to take it.
  if (lists == nullptr) return true;
  GObject* devices = configuration.GetComposite() != nullptr
                         ? configuration.GetComposite()->FindById(attrid::kPaperHandlingDevices)
                         : nullptr;
  if (devices == nullptr) return false;
  for (uint32_t i = 0; i < lists->GetCount(); ++i) {
    auto* entry = dynamic_cast<GOptCodeList*>(lists->ChildAt(i));
    if (entry == nullptr) continue;
    std::unique_ptr<GIterator> d = devices->CreateIterator();
    while (d && d->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
      // Skipping devices that aren't installed keeps a paper listed for an absent tray from being
      // offered through it.
      if (device == nullptr || device->GetKind() != GPaperHandlingDevice::kInput || device->IsInstalled() == 0) continue;
      std::unique_ptr<GIterator> t = device->CreateIterator();
      while (t && t->Next()) {
        auto* tray = dynamic_cast<GTray*>(t->Current());
        if (tray == nullptr || tray->GetId() != entry->GetSourceCode()) continue;
        // Codes from 0x4000 up are custom sizes and aren't searched for: one listed code in a
        // matching tray is enough, while an empty list accepts nothing.
        if (code > 0x3FFF && entry->GetCodeCount() > 0) return true;
        for (int16_t k = 0; k < entry->GetCodeCount(); ++k) {
          if (entry->GetAt(k) == code) return true;
        }
      }
    }
  }
  return false;
}

// ---- labels -------------------------------------------------------------------------------------------

namespace uilabel {

namespace {

// Booklet choices 0 to 14, in order.
constexpr std::array<uint16_t, 15> kBookletLabels = {11032, 11033, 11034, 11035, 11036, 11037, 11038, 11039,
                                                     11040, 11098, 11099, 13625, 13626, 13623, 13624};
// The counts have gaps, so they are searched as pairs and not used as an index: 6 gives 16013,
// while 3 gives kNoLabel.
constexpr std::array<std::pair<int16_t, uint16_t>, 6> kPageCountLabels = {
    {{1, 16010}, {2, 16011}, {4, 16012}, {6, 16013}, {9, 16014}, {16, 16015}}};
// Page orders 0 to 3: right then down, down then right, left then down, down then left.
constexpr std::array<uint16_t, 4> kPageOrderLabels = {11047, 11048, 11049, 11050};

}  // namespace

uint16_t BookletChoiceToStringId(int16_t choice) {
  // The sign is tested before the cast, which would turn -1 into a huge index. The ids don't rise
  // with the choice, so the table order matters: choice 12 gives 13626 and choice 13 gives 13623.
  return choice >= 0 && static_cast<size_t>(choice) < kBookletLabels.size() ? kBookletLabels[static_cast<size_t>(choice)]
                                                                             : kNoLabel;
}

uint16_t PageCountToStringId(int16_t pages) {
  for (const auto& [count, label] : kPageCountLabels) {
    if (count == pages) return label;
  }
  return kNoLabel;
}

uint16_t PageOrderToStringId(int16_t order) {
  return order >= 0 && static_cast<size_t>(order) < kPageOrderLabels.size() ? kPageOrderLabels[static_cast<size_t>(order)]
                                                                             : kNoLabel;
}

uint16_t TrayIdToStringId(const GUIContext& context, int16_t trayId) {
  GResourceMappingList* map = context.GetModelPart84();
  // A model without a map and an id that the map lacks end the same way, as kNoLabel.
  GResourceMapping* mapping = map != nullptr ? map->FindByKeyId(trayId) : nullptr;
  return mapping != nullptr ? static_cast<uint16_t>(mapping->GetResourceId()) : kNoLabel;
}

}  // namespace uilabel
