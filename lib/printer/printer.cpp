/*
 * Process sorts commands by class id: document start, document end, page end and abort have
 * routines of their own that involve both children and the matching handler here, and the rest are
 * played on the page-description child alone. The job-language child comes first at document start
 * and last in the other three, so that its output can enclose the pages. The start handler sets up
 * the stream before a child is asked, and the ending handlers run after both children are done
 * with it. A handler's nonzero code turns the command into an error command. The two child
 * pointers are borrowed from the child list and must be looked up again whenever that list
 * changes.
 */
#include "printer/printer.h"

#include <utility>
#include <vector>

#include "core/modelrec.h"
#include "core/provider.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"

namespace {

// The error command carries the command it arose from, so the caller can still tell what failed.
GCountedPtr ErrorFor(int16_t code, const GCountedPtr& command) {
  return GCountedPtr(new GErrorCommand(static_cast<uint16_t>(code), command.As<GCommand>(), 0));
}

// A child is used through a counted hold of its own for the call: a configuration change on the way may
// replace the printer's references.
GCountedPtr Hold(GPeripheral* child) { return GCountedPtr(child); }

// Settles pending state for one child; callers do this just before they submit or play the command
// that depends on it.
void Flush(const GCountedPtr& child, int32_t key) {
  if (child) child.As<GPeripheral>()->FlushStateChanges(key);
}

// With no child the command comes back as it went in, so calls can be chained without testing for
// one.
GCountedPtr SubmitTo(const GCountedPtr& child, const GCountedPtr& command) {
  return child ? child.As<GPeripheral>()->Submit(command) : command;
}

// ProcessDocumentStart calls this for both children; DetachUnder undoes it at document end and at
// job abort.
void AttachUnder(const GCountedPtr& child) {
  if (auto* c = child.As<GPeripheralComposite>()) c->AttachAddOns();
}

void DetachUnder(const GCountedPtr& child) {
  if (auto* c = child.As<GPeripheralComposite>()) c->DetachAddOns();
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------------------

GPrinter::GPrinter() : GPrinter(0) {}

// The call has to sit in this class's constructor: during the base constructor a virtual call
// would not yet reach the override here. It gives a new printer its merged configuration and
// shared states before its first command.
GPrinter::GPrinter(const int32_t& id) : GPeripheralComposite(id) { OnConfigurationChanged(this); }

GPrinter::GPrinter(std::string name, GState* default_state, GObject* configuration, const int32_t& id)
    : GPeripheralComposite(std::move(name), default_state, configuration, id, 0, kDefaultAddOnKind, kNoAddOns) {
  OnConfigurationChanged(this);
}

// No configuration pass runs here. The copied child pointers stay good because the composite copy
// shares the same children.
GPrinter::GPrinter(const GPrinter& other)
    : GPeripheralComposite(other),
      mode_(other.mode_),
      job_language_(other.job_language_),
      page_description_(other.page_description_) {}

// Clears borrowed pointers only; the children themselves are released with the child list in the
// base.
GPrinter::~GPrinter() {
  job_language_ = nullptr;
  page_description_ = nullptr;
}

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPrinter::StoreSize() const { return GPeripheralComposite::StoreSize() + 4 + 4; }

// The version and the mode are the two 4-byte fields StoreSize adds. The child pointers are not
// written, as Restore finds them again by id.
void GPrinter::Store(GValueOutStream& s) const {
  GPeripheralComposite::Store(s);
  s.PutULong(kVersion);
  s.PutLong(mode_);
}

// A bad stream, a refused version or a failed read leaves the mode as it was. The lookup at the
// end runs regardless, since the base may have replaced the children the old pointers named.
void GPrinter::Restore(GValueInStream& s) {
  GPeripheralComposite::Restore(s);
  if (s.IsGood() && RestoreVersion(s, kVersion)) {
    int32_t mode = 0;
    if (s.GetLong(mode)) mode_ = mode;
  }
  FindLanguageChildren();
}

// The type id is compared as well because the cast alone would accept a derived class. The
// comparison goes to GPeripheral and not to the composite.
bool GPrinter::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GPrinter*>(other);
  return o != nullptr && o->TypeId() == TypeId() && GPeripheral::Equals(other) && mode_ == o->mode_;
}

// ---- children and states ----------------------------------------------------------------------------------

void GPrinter::AddChild(GObject* child) {
  // The name has to be in the child's own state before the child joins, because ShareStates later
  // merges that state and hands the child the merged one in its place. Other children, and null,
  // go to the base without it.
  if (child != nullptr && child != this && child->IsKindOf(classid::kPeripheral) &&
      child->IsKindOf(classid::kPdlDevice)) {
    auto* node = static_cast<GPeripheral*>(child);
    if (GState* state = node->GetCurrentState())
      state->SetAttribute(new GStringAttribute(node->GetName(), attrid::kLanguageName));
  }
  GPeripheralComposite::AddChild(child);
}

// An object under the right id that is not a peripheral counts as missing, which keeps the cast
// valid; the pointer is then null and callers skip that child.
void GPrinter::FindLanguageChildren() {
  auto find = [this](int32_t id) -> GPeripheral* {
    GObject* found = FindById(id);
    return found != nullptr && found->IsKindOf(classid::kPeripheral) ? static_cast<GPeripheral*>(found) : nullptr;
  };
  job_language_ = find(attrid::kJobLanguageNode);
  page_description_ = find(attrid::kPageDescriptionNode);
}

void GPrinter::RebuildConfiguration() {
  GCountedPtr& merged = ConfigurationSlot();
  // An existing merged configuration is emptied and refilled in place, so those who already hold
  // it see the new content; only a missing one or one of another class is replaced.
  if (!merged || merged->TypeId() != GConfiguration::kClassId) merged.Reset(new GConfiguration(attrid::kConfiguration));
  merged->RemoveAll();
  if (GObject* own = GetOwnConfiguration()) merged->AddChild(own);
  FindLanguageChildren();
  const MPersistentComposite& children = ConfiguredChildren();
  for (uint32_t i = 0; i < children.GetCount(); ++i) {
    if (GObject* c = static_cast<GPeripheral*>(children.ChildAt(i))->GetConfiguration()) merged->AddChild(c);
  }
}

// New state objects are built each time because after an earlier run the children already hold the
// previous merged pair. All states are merged before the first child receives the result, so none
// is handed a half-filled one.
void GPrinter::ShareStates() {
  GCountedPtr current(new GState(attrid::kNodeState));
  GCountedPtr fallback(new GState(attrid::kNodeState));
  auto* merged_current = current.As<GState>();
  auto* merged_default = fallback.As<GState>();
  if (GState* own = GetOwnCurrentState()) merged_current->AssignFrom(own);
  if (GState* own = GetOwnDefaultState()) merged_default->AssignFrom(own);
  // A snapshot: handing out the states must not meet a list that changes under it.
  std::vector<GCountedPtr> children;
  const MPersistentComposite& configured = ConfiguredChildren();
  for (uint32_t i = 0; i < configured.GetCount(); ++i) children.emplace_back(configured.ChildAt(i));
  for (const GCountedPtr& c : children) {
    auto* child = c.As<GPeripheral>();
    if (GState* d = child->GetDefaultState()) merged_default->AssignFrom(d);
    if (GState* s = child->GetCurrentState()) merged_current->AssignFrom(s);
  }
  CurrentSlot() = current;
  DefaultSlot() = fallback;
  ForgetSubStates();
  for (const GCountedPtr& c : children) {
    auto* child = c.As<GPeripheral>();
    child->SetDefaultState(merged_default);
    child->SetCurrentState(merged_current);
  }
}

// The order matters: sharing reads the children's states, and listeners are told last, when both
// steps are complete. The source passed on is the printer itself, whichever node reported the
// change.
void GPrinter::OnConfigurationChanged(GPeripheral*) {
  RebuildConfiguration();
  ShareStates();
  GPeripheral::OnConfigurationChanged(this);
}

int16_t GPrinter::ReplaceLanguageChild(const GPeripheral& visited, int32_t id) {
  // The copy is made first: the visited node may be the very child that goes.
  GObject* copy = visited.Copy();
  // The id is cleared from the state and from the child list before the copy goes in, so a later
  // lookup by id cannot meet the old node. AddChild is this class's own, so a back-end copy gets
  // its language name too.
  if (GState* state = GetCurrentState()) {
    if (GObject* gone = state->RemoveById(id)) DropObject(gone);
  }
  if (GObject* gone = RemoveById(id)) DropObject(gone);
  ForgetSubStates();
  AddChild(copy);
  return 0;
}

// This visitor and the two below use the same id, so back-ends take each other's place instead of
// piling up.
int16_t GPrinter::VisitOstrel(GPeripheral* node) {
  return node != nullptr ? ReplaceLanguageChild(*node, attrid::kPageDescriptionNode) : 0;
}

int16_t GPrinter::VisitPcl5e(GPeripheral* node) {
  return node != nullptr ? ReplaceLanguageChild(*node, attrid::kPageDescriptionNode) : 0;
}

int16_t GPrinter::VisitPostScript(GPeripheral* node) {
  return node != nullptr ? ReplaceLanguageChild(*node, attrid::kPageDescriptionNode) : 0;
}

// ---- the chain ------------------------------------------------------------------------------------------

GCountedPtr GPrinter::Submit(const GCountedPtr& command) { return GPeripheral::Submit(command); }

void GPrinter::FlushStateChanges(int32_t) {}

GCountedPtr GPrinter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  GState* state = c->GetStateBag();
  // Key 0 stands for a command without a state bag. Document start flushes with it even so, while
  // page end, document end and the default path test the bag first.
  const int32_t key = state != nullptr ? state->GetId() : 0;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId:
      return ProcessDocumentStart(command, key);
    case GDocumentEnd::kClassId:
      return ProcessDocumentEnd(command, key);
    case GJobAbort::kClassId:
      return ProcessJobAbort(command);
    case GPageEnd::kClassId:
      return ProcessPageEnd(command, key);
    default:
      break;
  }
  // Page starts, drawing, pass-through and the rest play straight on the back-end's hook.
  GCountedPtr back_end = Hold(page_description_);
  // Without a back-end the command is returned unchanged and not as an error. Otherwise the flush
  // comes before the play, so that drawing meets the state it was issued under.
  if (!back_end) return command;
  if (state != nullptr) Flush(back_end, key);
  const int16_t code = c->PlayOn(*back_end.As<GPeripheral>());
  return code == 0 ? command : ErrorFor(code, command);
}

GCountedPtr GPrinter::ProcessDocumentStart(GCountedPtr command, int32_t key) {
  GCountedPtr start(command);
  AttachUnder(Hold(job_language_));
  AttachUnder(Hold(page_description_));
  // A failure does not stop the chain: with code 601, for example, both children are still flushed
  // and are given the error command instead of the document start.
  if (const int16_t code = OnDocumentStart(start.As<GDocumentStart>()); code != 0) command = ErrorFor(code, command);
  GCountedPtr language = Hold(job_language_);
  Flush(language, key);
  command = SubmitTo(language, command);
  GCountedPtr back_end = Hold(page_description_);
  Flush(back_end, key);
  return SubmitTo(back_end, command);
}

GCountedPtr GPrinter::ProcessDocumentEnd(GCountedPtr command, int32_t key) {
  // Keeps the original command, since the children may return a different object and the handler
  // below needs the document end itself.
  GCountedPtr end(command);
  if (end.As<GCommand>()->GetStateBag() != nullptr) {
    GCountedPtr back_end = Hold(page_description_);
    Flush(back_end, key);
    command = SubmitTo(back_end, command);
    GCountedPtr language = Hold(job_language_);
    Flush(language, key);
    command = SubmitTo(language, command);
  }
  // Runs even without a state bag, when the children were not asked, so the stream is closed and
  // the add-ons are detached in either case.
  if (const int16_t code = OnDocumentEnd(end.As<GDocumentEnd>()); code != 0) command = ErrorFor(code, command);
  DetachUnder(Hold(page_description_));
  DetachUnder(Hold(job_language_));
  return command;
}

// Unlike the other endings, an abort reaches both children whether or not it has a state bag, and
// nothing is flushed first. They see it while the stream still exists.
GCountedPtr GPrinter::ProcessJobAbort(GCountedPtr command) {
  GCountedPtr abort(command);
  command = SubmitTo(Hold(page_description_), command);
  command = SubmitTo(Hold(job_language_), command);
  if (const int16_t code = OnJobAbort(abort.As<GJobAbort>()); code != 0) command = ErrorFor(code, command);
  DetachUnder(Hold(page_description_));
  DetachUnder(Hold(job_language_));
  return command;
}

// Follows the path of a document end, but the add-ons stay attached and the stream stays open for
// the next page.
GCountedPtr GPrinter::ProcessPageEnd(GCountedPtr command, int32_t key) {
  GCountedPtr end(command);
  if (end.As<GCommand>()->GetStateBag() != nullptr) {
    GCountedPtr back_end = Hold(page_description_);
    Flush(back_end, key);
    command = SubmitTo(back_end, command);
    GCountedPtr language = Hold(job_language_);
    Flush(language, key);
    command = SubmitTo(language, command);
  }
  if (const int16_t code = OnPageEnd(end.As<GPageEnd>()); code != 0) command = ErrorFor(code, command);
  return command;
}

// ---- the output stream ------------------------------------------------------------------------------------

int16_t GPrinter::OnDocumentStart(GDocumentStart* command) {
  // An owned stream of an earlier job goes; a document start still naming it does not hand it back.
  GOutputStream* earlier = OwnsOutputStream() != 0 ? GetOutputStream() : nullptr;
  DeleteOutputStream();
  if (command == nullptr) return kNoOutputChannel;
  // The earlier stream is already deleted here, so its pointer may be compared but not followed.
  if (earlier != nullptr && command->GetOutputChannel() == earlier) command->SetOutputChannel(nullptr);

  if (GOutputStream* channel = command->GetOutputChannel()) {
    // A channel supplied by the command is borrowed: it is not opened here, nor closed or aborted
    // later.
    SetOutputStream(channel, false);
  } else {
    MJobOriginator* originator = command->GetOriginator();
    GJobController* device = originator != nullptr ? originator->GetJobController() : nullptr;
    GOutputStream* stream = GetProviderRegistry().CreateChannel(device, command->GetPortName(), 0);
    if (stream == nullptr || stream->IsUsable() == 0) {
      delete stream;
      return kNoOutputChannel;
    }
    // Ownership is recorded before the open, so a stream whose open fails is still deleted by the
    // document end, the abort or the next document start.
    SetOutputStream(stream, true);
    command->SetOutputChannel(stream);
    if (const int16_t code = stream->Open(command->GetDocumentName()); code != 0) return code;
  }
  EnterDocument();
  return 0;
}

// Answers 601 without a stream, 0 for a borrowed one and the close result for an owned one.
// Closing must come before the deletion, and the document is left in all three cases.
int16_t GPrinter::OnDocumentEnd(GDocumentEnd*) {
  GOutputStream* stream = GetOutputStream();
  int16_t result = 0;
  if (stream == nullptr) {
    result = kNoOutputChannel;
  } else if (OwnsOutputStream() != 0) {
    result = stream->Close();
  }
  // An owned stream is deleted; a borrowed channel is only forgotten, it stays its owner's.
  DeleteOutputStream();
  LeaveDocument();
  return result;
}

// A missing stream is no error here, unlike at document end.
int16_t GPrinter::OnJobAbort(GJobAbort*) {
  LeaveDocument();
  GOutputStream* stream = GetOutputStream();
  const int16_t result = stream != nullptr && OwnsOutputStream() != 0 ? stream->Abort() : 0;
  DeleteOutputStream();
  return result;
}

// The base's answer is dropped. A nonzero result, 1 when there is no stream, becomes an error
// command in ProcessPageEnd.
int16_t GPrinter::OnPageEnd(GPageEnd* command) {
  GPeripheral::OnPageEnd(command);
  GOutputStream* stream = GetOutputStream();
  return static_cast<int16_t>(stream != nullptr ? stream->IsClosed() : 1);
}
