// The job controller: job preparation, the document and page commands, submission to the chain with the
// job's failure state, copies and the watermark. The job and page states are assembled in jobset.cpp,
// the graphic state in jobgfx.cpp, the job name in jobname.cpp.
#include "printer/jobctl.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/modelrec.h"
#include "core/state.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "graphics/bundle.h"
#include "graphics/cmdlist.h"
#include "graphics/passthru.h"
#include "printer/jobutil.h"
#include "printer/periphcomp.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"

using jobutil::ReadValue;
using jobutil::ValueIs;

namespace {
// The answer of a command hook or handler that takes no pass-through bytes.
constexpr int16_t kHandlerTakesNoBytes = 501;
}  // namespace

// ---- command hook ---------------------------------------------------------------------------------------

void GJobCommandHook::Attach(std::unique_ptr<MJobCommandHandler> handler, int argument) {
  // The handler is installed before OnAttach runs, so a handler that calls back into the hook
  // finds itself in place. A null handler leaves the hook without one.
  handler_ = std::move(handler);
  if (handler_) handler_->OnAttach(*this, argument);
}

int16_t GJobCommandHook::Check(GCommand* command) {
  // While a marker is set, commands pass without asking the handler, up to and including the
  // marked command, which clears the marker. The marker is compared by address alone. If a pending
  // page start goes out ahead of a marked command, both pass, and the handler is asked again from
  // the next command on.
  if (marker_ != nullptr) {
    if (command == marker_) marker_ = nullptr;
    return 0;
  }
  return handler_ ? handler_->Verdict(command) : 0;
}

// Answers 1 when the handler stays because it accepts the argument, and 2 when no handler is left,
// whether it was released here or was missing before. OnRelease runs while the hook still owns the
// handler.
int GJobCommandHook::Release(int argument) {
  if (!handler_) return 2;
  if (handler_->Accepts(argument)) return 1;
  handler_->OnRelease(argument);
  handler_.reset();
  return 2;
}

// The handler stays owned by the hook, so the pointer is good only until the next Attach or a
// successful Release.
MJobCommandHandler* GJobCommandHook::GetHandler(int argument) const {
  return handler_ && handler_->Accepts(argument) ? handler_.get() : nullptr;
}

int16_t GJobCommandHook::Write(const uint8_t* data, uint32_t length, int16_t targetClass, int32_t epsFlag) {
  return handler_ ? handler_->Write(data, length, targetClass, epsFlag) : kHandlerTakesNoBytes;
}

int16_t MJobCommandHandler::Write(const uint8_t*, uint32_t, int16_t, int32_t) { return kHandlerTakesNoBytes; }

// ---- settings access ------------------------------------------------------------------------------------

GJobController::GJobController() = default;

// Releasing in the body lets the resources go while the controller's members still exist.
GJobController::~GJobController() { ReleaseJobResources(); }

int GJobController::SaveHeldPageFonts(const std::u16string& companionPath) {
  // Having no font database counts as success, since there is nothing to save; 0 means that
  // writing the file failed.
  if (!fontDatabase_) return 1;
  return fontDatabase_->SaveToFile(companionPath) ? 1 : 0;
}

int GJobController::LoadHeldPageFonts(const std::u16string& companionPath) {
  if (!fontDatabase_) return 1;
  return fontDatabase_->LoadFromFile(companionPath) ? 1 : 0;
}

std::shared_ptr<void> GJobController::GetJobResource(const std::string& name) const {
  for (const auto& [key, resource] : jobResources_)
    if (key == name) return resource;
  // An unknown name gives an empty pointer. A found resource is shared with the caller, who may
  // keep it alive after the job has dropped it.
  return nullptr;
}

void GJobController::SetJobResource(const std::string& name, std::shared_ptr<void> resource) {
  for (auto& [key, held] : jobResources_) {
    if (key == name) {
      // A replaced resource keeps its place in the list, so the release order follows the first
      // arrival of the name, not the latest value.
      held = std::move(resource);
      return;
    }
  }
  jobResources_.emplace_back(name, std::move(resource));
}

void GJobController::ReleaseJobResources() {
  // Released in reverse order of arrival, outside the list.
  auto gone = std::move(jobResources_);
  // The member list is left empty and usable before the first resource goes, so a destructor that
  // asks the controller for a resource does not walk a list that is being taken apart.
  jobResources_.clear();
  while (!gone.empty()) gone.pop_back();
}

// The subtree is borrowed from the settings tree and becomes invalid once RefreshJobSettings
// replaces it.
GObject* GJobController::Subtree(int32_t id) {
  GObject* root = SettingsRoot();
  return root != nullptr ? root->FindById(id) : nullptr;
}

GObject* GJobController::Capabilities() {
  GObject* settings = GetPrinterSettings();
  return settings != nullptr ? settings->FindById(attrid::kCapabilityList) : nullptr;
}

GObject* GJobController::RootConfiguration() {
  GPeripheral* root = GetChainRoot();
  return root != nullptr ? root->GetConfiguration() : nullptr;
}

// Looks for the head of the chain in three places: the settings root itself, then a peripheral
// composite among its children, and last the printer subtree. The pointer is borrowed, and none
// means that there is no chain to submit to.
GPeripheral* GJobController::GetChainRoot() {
  GObject* root = GetSettingsRoot();
  if (root == nullptr) return nullptr;
  if (root->IsKindOf(classid::kPeripheral)) return static_cast<GPeripheral*>(root);
  std::unique_ptr<GIterator> it = root->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    // The printer node is passed over here even if it is a composite, so another composite is
    // preferred wherever it stands among the children; the printer is taken by the fallback below.
    if (child != nullptr && child->IsKindOf(GPeripheralComposite::kClassId) && child->GetId() != attrid::kPrinterNode)
      return static_cast<GPeripheral*>(child);
  }
  GObject* printer = GetPrinterSubtree();
  return printer != nullptr && printer->IsKindOf(classid::kPeripheral) ? static_cast<GPeripheral*>(printer)
                                                                        : nullptr;
}

namespace {

// Installed by the fonts library.
std::atomic<GFontDatabaseMaker> gFontDatabaseMaker{nullptr};

// Searches depth first: a child's whole subtree comes before its next sibling. The tree's own top
// is not tested, which is why GetBackEnd checks the chain root itself. The depth limit ends the
// recursion on a tree nested too deeply.
GObject* FirstOfKind(GObject* tree, ClassId kind, int depth = 0) {
  if (tree == nullptr || depth > 32) return nullptr;
  std::unique_ptr<GIterator> it = tree->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child == nullptr) continue;
    if (child->IsKindOf(kind)) return child;
    if (GObject* found = FirstOfKind(child, kind, depth + 1)) return found;
  }
  return nullptr;
}

// A capability of the model: the bit array with that id in the capability list.
GCapabilities* Capability(GObject* capabilities, int32_t id) { return FindKind<GCapabilities>(capabilities, id); }

// A capability missing from the model reads the same as one whose bit is not set.
bool HasBit(GObject* capabilities, int32_t id, uint32_t bit) {
  GCapabilities* c = Capability(capabilities, id);
  return c != nullptr && c->IsSupported(bit);
}

// Every error command in the result, nested ones included, in order.
void CollectErrors(GObject* object, std::vector<GErrorCommand*>& errors, int depth = 0) {
  // The collected pointers are borrowed from the result tree and must not be used once that tree
  // is released. An error command is not searched for further errors inside it.
  if (object == nullptr || depth > 64) return;
  if (object->IsKindOf(GErrorCommand::kClassId)) {
    errors.push_back(static_cast<GErrorCommand*>(object));
    return;
  }
  // A page held on disk holds the page's own commands, never an answer of the chain.
  if (object->IsKindOf(classid::kCommandCompositeOnDisk)) return;
  std::unique_ptr<GIterator> it = object->CreateIterator();
  while (it && it->Next()) CollectErrors(it->Current(), errors, depth + 1);
}

}  // namespace

// The maker is used by the next MakeFontDatabase; a database already made is not replaced.
void SetFontDatabaseMaker(GFontDatabaseMaker maker) { gFontDatabaseMaker.store(maker); }

GObject* GJobController::GetBackEnd() {
  // An output device set on the controller wins over the chain; otherwise the chain root itself or
  // the first PDL device below it is the back-end.
  if (GObject* device = GetOutputDevice()) return device;
  GObject* root = GetChainRoot();
  return root != nullptr && root->IsKindOf(classid::kPdlDevice) ? root : FirstOfKind(root, classid::kPdlDevice);
}

int GJobController::IsRasterized(int flag) const {
  if (renderMode_ == kRasterAll) return 1;
  // In this mode the answer depends on the caller's flag: 0 asks about content that is rasterized,
  // another value about content that is not.
  if (renderMode_ == kRasterGraphics) return flag == 0 ? 1 : 0;
  return 0;
}

// ---- preparation ----------------------------------------------------------------------------------------

void GJobController::PrepareJob() {
  // 1. The job starts afresh.
  jobState_ = kRunning;
  // rootUsed_ is left alone here, so that StartJob still knows whether an earlier job has been
  // through the chain.
  pageCount_ = 0;
  pageStartPending_ = 0;
  pageStarted_ = 0;
  startPending_ = 0;
  jobStarted_ = 0;
  // The working values are taken from the defaults again, so what the previous job changed does
  // not carry over.
  jobColor_ = defaultColor_;
  lineCap_ = defaultLineCap_;
  lineJoin_ = defaultLineJoin_;
  miterLimit_ = defaultMiterLimit_;
  savedInt_ = defaultSavedInt_;

  // These borrowed subtrees serve the steps below. Step 4 may write into the printer settings, so
  // this method is not a pure reading of the settings.
  GObject* document = Subtree(attrid::kPrintingDocument);
  GObject* printer = GetPrinterSettings();
  GObject* caps = Capabilities();
  const int appFlags = GetAppFlags();

  // 2.
  option293_ = ValueIs(document, attrid::kTrueTypeAsBitmaps, 1) ? 1 : 0;
  textAsBlack_ = ValueIs(document, attrid::kTextAsBlack, 1) ? 1 : 0;

  // 3. The back-end.
  GObject* backEnd = GetBackEnd();
  // Without a back-end the class is 0 and both language tests fail, so step 4 takes its capability
  // branch and steps 5 and 10 leave the PostScript options off.
  backEndClass_ = backEnd != nullptr ? backEnd->TypeId() : 0;
  postScript_ = backEnd != nullptr && backEnd->IsKindOf(classid::kPostScript) ? 1 : 0;
  const bool pclXl = backEnd != nullptr && backEnd->IsKindOf(classid::kOstrel);
  transformFlags_ = kTransformNotAsked;
  passThrough_ = 0;

  // 4. Pass-through.
  if (pclXl) {
    int16_t setting = 0;
    if (ReadValue(printer, attrid::kPassThroughPolicy, setting)) {
      GOSFactory* os = GetOSFactory();
      const DWORD raw = os != nullptr ? os->GetPrinterDataDword(this, u"PassThrough", 255) : 255;
      const uint16_t data = static_cast<uint16_t>(raw & 0xFFFF);
      // Setting 0 needs the stored value to be exactly 1, setting 1 accepts whatever is not 0, and
      // other settings turn pass-through off. With the fallback of 255, setting 0 therefore gives
      // 0 and setting 1 gives 1. Only the low 16 bits count, so 0x10000 reads as 0.
      passThrough_ = (setting == 0 && data == 1) || (setting == 1 && data != 0) ? 1 : 0;
      GValueAttribute* mode = FindKind<GValueAttribute>(printer, attrid::kProtocolClass);
      GValueAttribute* flag = FindKind<GValueAttribute>(printer, attrid::kProtocolRevision);
      // Class and revision are changed as a pair, and only when both attributes exist.
      // Pass-through with a class up to 3 writes 3 and 0 and names the language; no pass-through,
      // or a class above 3, writes 2 and 1.
      if (mode != nullptr && flag != nullptr) {
        if (passThrough_ != 0 && mode->GetValue() <= 3) {
          mode->SetValue(3);
          flag->SetValue(0);
          if (GStringAttribute* protocol = FindKind<GStringAttribute>(printer, attrid::kPassThroughLanguage))
            protocol->SetString("PCL XL");
        } else {
          mode->SetValue(2);
          flag->SetValue(1);
        }
      }
    }
  } else {
    // The bit has the reverse sense: set, it turns pass-through off, and a missing capability
    // leaves it on.
    passThrough_ = HasBit(caps, attrid::kPassThroughCapability, 0) ? 0 : 1;
  }

  // 5. PostScript options.
  postScriptFirst_ = -1;
  postScriptSecond_ = 0;
  if (postScript_ != 0) {
    int16_t option = 0;
    // When the document has this option it overrides what step 2 put into option293_. Option 0
    // gives 1 or 2 depending on GetSetting958, option 1 gives 1 and sets option293_, and other
    // values give 2. Without the option, postScriptFirst_ stays -1 and step 2's answer stands.
    if (ReadValue(document, attrid::kPostScriptFontMode, option)) {
      option293_ = 0;
      postScriptFirst_ = 2;
      if (option == 0) {
        postScriptFirst_ = GetSetting958() != 0 ? 1 : 0;
      } else if (option == 1) {
        option293_ = 1;
        postScriptFirst_ = 1;
      }
    }
    int16_t second = 0;
    // Values outside 0 to 2 are ignored and leave the 0 set above.
    if (ReadValue(document, attrid::kPostScriptFontRestriction, second) && second >= 0 && second <= 2)
      postScriptSecond_ = second;
  }

  // 6. Render mode.
  int16_t mode = 0;
  // A document mode within the range wins; otherwise the application flags decide, with 0x200000
  // tested before 0x400000 when both are set.
  if (ReadValue(document, attrid::kRenderMode, mode) && mode >= kVector && mode <= kRasterAll) {
    renderMode_ = mode;
  } else {
    renderMode_ = (appFlags & 0x200000) != 0 ? kRasterAll : (appFlags & 0x400000) != 0 ? kRasterGraphics : kVector;
  }
  // Each of the two flags needs its own capability bit, 1 for 0x04000000 and 2 for 0x08000000. One
  // flag set without its bit is enough to rasterize everything, whatever the document chose.
  if (renderMode_ != kRasterAll) {
    if (((appFlags & 0x04000000) != 0 && !HasBit(caps, attrid::kCapabilityRenderMode, 1)) ||
        ((appFlags & 0x08000000) != 0 && !HasBit(caps, attrid::kCapabilityRenderMode, 2)))
      renderMode_ = kRasterAll;
  }

  // 7. Chain page scaling.
  if (Capability(caps, attrid::kCapabilityPageScaling) != nullptr) {
    // This reads renderMode_, so it has to follow step 6. Bit 1 stands for vector output and bit 4
    // for both raster modes; a set bit means the chain is not asked to scale, otherwise the chain
    // root decides.
    const uint32_t bit = renderMode_ == kVector ? 1 : 4;
    if (HasBit(caps, attrid::kCapabilityPageScaling, bit)) {
      chainPageScaling_ = 0;
    } else {
      GPeripheral* root = GetChainRoot();
      chainPageScaling_ = root != nullptr ? root->SupportsPageScaling() : 0;
    }
  }

  // 8. Colour as grey.
  int16_t gray = 0;
  // The document's value is translated, not copied: 0 becomes 1, 3 becomes 2 and the rest become
  // 0.
  if (ReadValue(document, attrid::kPrintColorAsGray, gray)) colorAsGray_ = gray == 0 ? 1 : gray == 3 ? 2 : 0;

  // 9. Capability flags.
  capabilityFirst_ = 0;
  capabilitySecond_ = 0;
  if (caps != nullptr) {
    capabilityFirst_ = HasBit(caps, attrid::kCapabilityJobFlag1, 1) ? 1 : 0;
    // The first flag is kept only together with the second. Bit 9 without bit 1 gives 0 and 1 as
    // long as 0x800000 is clear; with that flag set it gives 0 and 0. IsRasterized makes this step
    // depend on the render mode from step 6.
    if (HasBit(caps, attrid::kCapabilityJobFlag2, 9) && IsRasterized(0) == 0 &&
        ((appFlags & 0x800000) == 0 || capabilityFirst_ != 0))
      capabilitySecond_ = 1;
    else
      capabilityFirst_ = 0;
  }
  if (pclXl && (appFlags & 0x08) != 0) capabilityFirst_ = capabilitySecond_ = 0;

  // 10. PostScript booklet or n-up.
  postScriptBookletOrNup_ = 0;
  // Either a booklet or a page layout with a non-zero value is enough, but neither is looked at
  // unless the back-end is PostScript and the flag is set.
  if (postScript_ != 0 && (appFlags & 0x20000) != 0) {
    const int16_t booklet = jobutil::ValueOr(SettingsRoot(), attrid::kBooklet, 0);
    const int16_t nup = jobutil::ValueOr(Subtree(attrid::kPageLayout), attrid::kPagesPerSheet, 0);
    postScriptBookletOrNup_ = booklet != 0 || nup != 0 ? 1 : 0;
  }

  // 11.
  ReleaseGraphicState();
}

void GJobController::SelectGrayMethod(int kind) {
  GObject* entry = nullptr;
  if (GObject* config = RootConfiguration()) entry = config->FindById(attrid::kGrayEntry);
  // The span views the attribute's string without copying it, so it is meant for the call it is
  // passed to. A missing entry or value gives an empty span.
  const auto bytes = [entry](int32_t id) -> std::span<const uint8_t> {
    GStringAttribute* value = FindKind<GStringAttribute>(entry, id);
    if (value == nullptr) return {};
    const std::string& s = value->GetString();
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  // Loading is part of the condition: when the configuration's tables or weights are not accepted,
  // the choice falls through to luminance, so a routine is not selected without its data.
  if (kind == 1 && gray_.LoadGrayTables(bytes(attrid::kGrayTables))) {
    gray_.SelectRoutine(GGrayRoutine::kTables);
  } else if (kind == 2 && gray_.SetGrayWeights(bytes(attrid::kGrayWeights))) {
    gray_.SelectRoutine(GGrayRoutine::kWeighted);
  } else {
    gray_.SelectRoutine(GGrayRoutine::kLuminance);
  }
}

// ---- the job --------------------------------------------------------------------------------------------

void GJobController::AnnounceDocument(std::u16string documentName, std::u16string portName) {
  // Nothing is submitted yet. The names wait here for StartJob, which refuses to run unless the
  // pending flag is set.
  documentName_ = std::move(documentName);
  portName_ = std::move(portName);
  startPending_ = 1;
}

void GJobController::AnnouncePage() {
  // The page start is held back until SubmitPendingPageStart or SubmitPageStartNow sends it, so
  // settings can still change in between.
  pageStartPending_ = 1;
  pageStarted_ = 0;
}

int16_t GJobController::StartJob() {
  if (startPending_ == 0) {
    jobState_ = kFailed;
    return jobresult::kNoDocument;
  }
  GPeripheral* root = GetChainRoot();
  // A chain that has carried a document since the last ResetForNewJob is reset before the next
  // one. The first document skips this because rootUsed_ is still 0.
  if (rootUsed_ != 0 && root != nullptr) root->Reset();
  const int16_t result = SubmitCommand(MakeDocumentStart(documentName_, portName_));
  rootUsed_ = 1;
  if (result != 0) jobState_ = kFailed;
  jobStarted_ = 1;
  // One announcement serves one start, even a failed one: a second StartJob without a new
  // AnnounceDocument returns kNoDocument.
  startPending_ = 0;
  return result;
}

GDocumentStart* GJobController::MakeDocumentStart(const std::u16string& documentName,
                                                  const std::u16string& portName) {
  lastScalePage_ = 0;
  // The count restarts with the document, so the first MakePageStart numbers its page 1.
  pageCount_ = 0;
  StoreJobName();
  GState* state = PageSetup();
  return new GDocumentStart(documentName, outputJobName_, portName, this, state, 0);
}

GDocumentEnd* GJobController::MakeDocumentEnd() { return new GDocumentEnd(0); }

GPageStart* GJobController::MakePageStart() {
  // The page is counted before the chain is asked for its scale, because the number is passed to
  // GetPageScale and remembered in lastScalePage_.
  ++pageCount_;
  GState* state = MakePageState();
  if (chainPageScaling_ != 0) {
    GPeripheral* root = GetChainRoot();
    // The page setup for scale questions is made on first use and kept for later pages, until
    // ReleaseJob drops it.
    if (!scalePageSettings_) scalePageSettings_.Reset(PageSetup());
    if (root != nullptr) {
      GPageScale answer;
      int32_t mode = 0;
      root->GetPageScale(answer, scalePageSettings_.Get(), state, static_cast<int32_t>(pageCount_), mode);
      pageScale_ = answer;
      lastScalePage_ = pageCount_;
      // A scale of 1 by 1 and an answer of 0 by 0 both mean that the page is not scaled. An answer
      // of 0.5 by 0.5 sets pageScaled_, and so does one where only a single axis differs from 1.
      const bool unit = answer.x == 1.0f && answer.y == 1.0f;
      const bool zero = answer.x == 0.0f && answer.y == 0.0f;
      pageScaled_ = unit || zero ? 0 : 1;
    }
  }
  return new GPageStart(state, 0);
}

GPageEnd* GJobController::MakePageEnd() {
  auto* state = new GState(attrid::kPageState);
  jobutil::AddCopy(state, Subtree(attrid::kPrintingPage), attrid::kDriverCopies);
  // With the remembered page cleared, SubmitNoCommand no longer takes the scale of the finished
  // page for a current one.
  if (chainPageScaling_ != 0) lastScalePage_ = 0;
  transformFlags_ = kTransformNotAsked;
  return new GPageEnd(state, 0);
}

int16_t GJobController::SubmitPageStartNow() {
  GPageStart* start = MakePageStart();
  // The page counts as started before its start goes out: what the command hook submits ahead of the
  // start (pass-through data it held back) must not start the page a second time.
  pageStartPending_ = 0;
  pageStarted_ = 1;
  return SubmitCommand(start);
}

int16_t GJobController::SubmitPendingPageStart() {
  // Without an announced page this is a successful no-op, so SubmitChecked can call it before each
  // command it sends.
  if (pageStartPending_ == 0) return 0;
  return SubmitPageStartNow();
}

int16_t GJobController::SubmitCommand(GCommand* command) {
  if (command == nullptr) return 0;
  // The command belongs to this method from here on, so it is also released on the early returns.
  // A veto of the hook returns the hook's code and leaves the job state as it was.
  GCountedPtr held(command);
  if (const int16_t veto = hook_.Check(command); veto != 0) return veto;
  GPeripheral* root = GetChainRoot();
  if (root == nullptr) {
    jobState_ = kFailed;
    return jobresult::kNoChain;
  }
  // The type is noted before the command is handed to the chain, since the answer is needed after
  // the submission.
  const bool ends = command->TypeId() == GDocumentEnd::kClassId || command->TypeId() == GJobAbort::kClassId;
  GCountedPtr result = root->Submit(held);
  std::vector<GErrorCommand*> errors;
  CollectErrors(result.Get(), errors);
  int16_t code = 0;
  bool aborted = false;
  if (!errors.empty()) {
    for (GErrorCommand* error : errors) {
      // The first non-zero code becomes the return value, while the abort below follows from the
      // presence of an error, whatever its code.
      if (error->GetCode() != 0) {
        code = static_cast<int16_t>(error->GetCode());
        break;
      }
    }
    // The error pointers lead into the result, so they are dropped before the result is released.
    errors.clear();
    result.Reset();
    GCountedPtr abort(new GJobAbort(0));
    // The abort goes straight to the chain, past the hook, and its answer is not searched for
    // errors. That way the hook cannot veto it and a failing abort cannot start another one.
    root->Submit(abort);
    jobState_ = kFailed;
    aborted = true;
  }
  // The job is over: what its nodes kept for it goes once the last command of the job is gone.
  if (ends || aborted) {
    result.Reset();
    held.Reset();
    ReleaseJobResources();
  }
  return code;
}

int16_t GJobController::SubmitChecked(GCommand* command) {
  // The command is held while the check and the page start run, so a failure there releases it.
  // Detach then passes the ownership on to SubmitCommand, which would otherwise release it a
  // second time.
  GCountedPtr held(command);
  if (const int16_t check = CheckJob(); check != 0) return check;
  if (const int16_t pending = SubmitPendingPageStart(); pending != 0) return pending;
  return SubmitCommand(static_cast<GCommand*>(held.Detach()));
}

int16_t GJobController::SubmitNoCommand() {
  if (chainPageScaling_ == 0) return 0;
  // The scale of the present page is already known: after the start of page 2 both numbers are 2
  // and nothing is sent. Otherwise the empty command goes through SubmitChecked, which sends a
  // pending page start first and so asks the chain for the scale.
  if (lastScalePage_ != 0 && lastScalePage_ == pageCount_) return 0;
  return SubmitChecked(new GNoCommand(0));
}

int16_t GJobController::SendPassThrough(const uint8_t* bytes, uint16_t length, int16_t targetClass, int withBundle,
                                        int suspendHook, int checked) {
  auto* command = new GPassThroughCommand(bytes, length, targetClass, 0);
  command->MakeSelfContained();
  if (withBundle != 0) {
    auto* bundle = new GGraphicBundle();
    bundle->AddChild(new GValueAttribute(1, attrid::kPassThroughBundle));
    command->SetState(bundle);
  }
  // The hook is suspended before the submission because SubmitChecked may send a page start first,
  // and that has to pass the hook as well.
  if (suspendHook != 0) hook_.Suspend(command);
  // Only PostScript data sent with checked at 0 goes directly, without the job check and without
  // starting a pending page.
  if (postScript_ == 0 || checked != 0) return SubmitChecked(command);
  return SubmitCommand(command);
}

// ---- copies ---------------------------------------------------------------------------------------------

void GJobController::ApplyCopies(GObject* printingDocument, GObject* printing, GObject* printingPage,
                                 GObject* physical) {
  int16_t copies = 0;
  // Without a document copy count the shares of printer and driver stay as they are.
  if (!ReadValue(printingDocument, attrid::kCopies, copies)) return;
  jobutil::SetOrAddValue(printing, attrid::kCopies, copies);
  // Uncollated copies are the page's own copies, which the printer prints one after the other; on
  // two-sided sheets (the duplex unit, manual duplex, a booklet) a page's copy would land on its own back,
  // so such a job prints collated sets.
  const bool twoSided =
      jobutil::ValueOr(printing, attrid::kDuplex, 0) != 0 || jobutil::ValueOr(printing, attrid::kBooklet, 0) != 0;
  const bool printerCopies =
      ValueIs(physical, attrid::kPrinterCollates, 1) &&
      (ValueIs(printingDocument, attrid::kCollate, 1) || ValueIs(physical, attrid::kPrinterMakesCopies, 1) ||
       twoSided);
  // One of the two counts is 1 and the other the full number, so their product is the requested
  // count. For 3 collated copies on a printer that collates, the printer gets 3 and the driver 1;
  // if the printer does not collate, the printer gets 1 and the driver 3.
  jobutil::SetOrAddValue(printing, attrid::kPrinterCopies, printerCopies ? copies : 1);
  jobutil::SetOrAddValue(printingPage, attrid::kDriverCopies, printerCopies ? 1 : copies);
}

int16_t GJobController::SetCopies(int32_t requested, int16_t& out) {
  // At least one copy, at most the range's maximum: a count of 0 would leave the job with no copies.
  int32_t copies = std::max<int32_t>(requested, 1);
  if (GRangeAttribute* range = FindKind<GRangeAttribute>(RootConfiguration(), attrid::kCopiesRange))
    copies = std::min<int32_t>(copies, range->GetMax());
  // The second lower bound matters when the range's maximum is below 1, and the upper one keeps
  // the cast below from wrapping. A request of 0 gives 1, 500 with a maximum of 99 gives 99, and
  // 40000 without a range gives 32767.
  copies = std::clamp<int32_t>(copies, 1, INT16_MAX);
  out = static_cast<int16_t>(copies);
  GObject* document = Subtree(attrid::kPrintingDocument);
  // The old count is read before it is overwritten, because it is the return value; 0 stands for a
  // document that had none.
  const int16_t previous = jobutil::ValueOr(document, attrid::kCopies, 0);
  jobutil::SetOrAddValue(document, attrid::kCopies, out);
  // The split between printer and driver copies is derived from the document's count, so it has to
  // be worked out again after each change.
  ApplyCopies(document, Subtree(attrid::kPrinting), Subtree(attrid::kPrintingPage), Subtree(attrid::kPhysicalSettings));
  return previous;
}

void GJobController::RefreshJobSettings() {
  GAttributeComposite* root = SettingsRoot();
  if (root == nullptr) return;
  // The old subtrees go first, duplicates included, so that a later search by id cannot meet a
  // stale one ahead of the new one.
  for (int32_t id : {attrid::kPrinting, attrid::kPrintingPage, attrid::kPrintingDocument}) RemoveAllById(root, id);
  GCountedPtr fresh(CreateJobSettings());
  if (fresh) {
    for (int32_t id : {attrid::kPrinting, attrid::kPrintingPage, attrid::kPrintingDocument}) {
      // The new settings are released at the end of this method, so the tree receives deep copies
      // instead of the parts themselves.
      if (GObject* part = fresh->FindById(id)) root->AddChild(part->DeepCopy());
    }
  }
  ApplyCopies(Subtree(attrid::kPrintingDocument), Subtree(attrid::kPrinting), Subtree(attrid::kPrintingPage),
              Subtree(attrid::kPhysicalSettings));
}

// ---- watermark ------------------------------------------------------------------------------------------

GObject* GJobController::FindWatermark() {
  GObject* entry = FindKind<GAttributeComposite>(Subtree(attrid::kPrintingDocument), attrid::kWatermark);
  int16_t pages = 0;
  // A pages value of 2 means that the watermark is off, the same value GetWatermarkAttribute
  // writes for none.
  if (entry == nullptr || !ReadValue(entry, attrid::kWatermarkPages, pages) || pages == 2) return nullptr;
  // The job's watermark is the list's record that it names (381 = 0, 383 the record's name).
  std::string name;
  if (!ValueIs(entry, attrid::kWatermarkSource, 0) || !jobutil::ReadString(entry, attrid::kWatermarkChosenName, name))
    return nullptr;
  GObject* shared = Subtree(attrid::kSharedUIData);
  GObject* record = wmrecord::FindRecord(shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr, name);
  if (record == nullptr) return nullptr;
  // A copy within bounds, holding its watermark itself (381 = 0) for the pages the job chose.
  GObject* copy = record->DeepCopy();
  // Bounding changes the object it is given, so it works on the copy and the shared list's record
  // stays as the user saved it.
  wmrecord::Bound(copy, FindKind<GRangeAttribute>(RootConfiguration(), attrid::kWatermarkSizeRange));
  for (int32_t id : {attrid::kWatermarkPages, attrid::kWatermarkSource}) {
    while (GObject* old = copy->RemoveById(id)) DropObject(old);
    // The removal above runs until no value with the id is left, so the one added here is the one
    // a search finds. A job that chose pages 1 gets a copy with pages 1 and source 0, owned by the
    // caller.
    copy->AddChild(new GValueAttribute(id == attrid::kWatermarkPages ? pages : int16_t{0}, id));
  }
  return copy;
}

GObject* GJobController::GetWatermarkAttribute() {
  if (GObject* found = FindWatermark()) {
    // The record gives up its own id for the watermark's, so the caller finds the attribute under
    // one id whether or not there is a watermark. Either way the caller owns the result.
    found->SetId(attrid::kWatermark);
    return found;
  }
  auto* none = new GAttributeComposite(attrid::kWatermark);
  none->AddChild(new GValueAttribute(2, attrid::kWatermarkPages));
  return none;
}

int GJobController::IsWatermarkOn() {
  GObject* entry = FindKind<GAttributeComposite>(Subtree(attrid::kPrintingDocument), attrid::kWatermark);
  int16_t pages = 0;
  // This looks only at the job's pages value, not at whether the named record exists, so it can
  // answer 1 where FindWatermark finds none.
  return ReadValue(entry, attrid::kWatermarkPages, pages) && pages != 2 ? 1 : 0;
}

// ---- the context view -----------------------------------------------------------------------------------

void GJobController::ResetForNewJob() {
  // The controller attaches to the printer's present identity before the chain root is looked up
  // below; without an identity the attachment stays as it is.
  if (std::unique_ptr<GPrinterIdentity> identity = GetIdentity()) Reattach(*identity);
  if (rootUsed_ != 0) {
    if (GPeripheral* root = GetChainRoot()) root->Reset();
    // The chain has just been reset, so the flag is cleared and the next StartJob does not reset
    // it again.
    rootUsed_ = 0;
  }
  startPending_ = 0;
  jobStarted_ = 0;
  pageStartPending_ = 0;
  pageStarted_ = 0;
  letterheadPage_ = 0;
  documentName_.clear();
  portName_.clear();
  jobName_.clear();
  outputJobName_.clear();
  pageScale_ = GPageScale{};
  pageScaled_ = 0;
  lastScalePage_ = 0;
  ReleaseGraphicState();
  ReleaseJobResources();
  // The font database comes last because its maker receives this controller, which by now holds
  // nothing of the previous job.
  MakeFontDatabase();
}

void GJobController::MakeFontDatabase() {
  // The old database is gone before the maker runs, so two never exist side by side here. Without
  // an installed maker the controller has none, which the other methods allow for.
  fontDatabase_.reset();
  if (GFontDatabaseMaker maker = gFontDatabaseMaker.load()) fontDatabase_ = maker(*this);
}

void GJobController::ReleaseFonts() {
  // This releases what the database holds but keeps the object itself, unlike ReleaseJob.
  if (fontDatabase_) fontDatabase_->Release();
}

void GJobController::ReleaseJob() {
  ReleaseJobResources();
  scalePageSettings_.Reset();
  // The fonts are released while the database still exists; destroying it first would turn this
  // call into a no-op.
  ReleaseFonts();
  fontDatabase_.reset();
  ReleaseGraphicState();
  bundle_.Reset();
}
