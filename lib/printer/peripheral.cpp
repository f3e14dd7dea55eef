/*
 * Takes a command through one node of the printing chain. Submit expands a command list through
 * ProcessComposite, which feeds each element back into Submit; a single command first has its
 * state merged into the node's current state and flushed to the hooks, then Process plays it and
 * turns a non-zero code into an error command. The three sub-states are cached as plain pointers
 * into the current state, so code that replaces that state must call ForgetSubStates. Listener
 * links are kept on both sides, in listeners_ and sources_, and must change together.
 */
#include "printer/peripheral.h"

#include <algorithm>
#include <utility>

#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/command.h"
#include "graphics/outstrm.h"

namespace {

// Re-keys a state for a node's current or default state; a missing one becomes a new empty state.
GState* NodeState(GState* state) {
  if (state == nullptr) state = new GState(attrid::kNodeState);
  // The key is set on the object passed in, not on a copy, so another holder of that state sees
  // the new key too.
  state->SetId(attrid::kNodeState);
  return state;
}

// Takes out one entry only: a node registered twice has two entries, and each removal undoes one
// registration.
void EraseFirst(std::vector<GPeripheral*>& v, GPeripheral* node) {
  auto it = std::find(v.begin(), v.end(), node);
  if (it != v.end()) v.erase(it);
}

}  // namespace

// An empty list does not count as a list, so Submit plays it like a single command.
bool HasCommandChildren(GObject* command) {
  return command != nullptr && command->AsComposite() != nullptr && command->GetCount() > 0;
}

// ---- construction -----------------------------------------------------------------------------------------

GPeripheral::GPeripheral() : GPeripheral(0) {}

GPeripheral::GPeripheral(const int32_t& id)
    : GAttribute(id),
      current_(new GState(attrid::kNodeState)),
      default_(new GState(attrid::kNodeState)),
      configuration_(new GConfiguration(attrid::kConfiguration)) {}

GPeripheral::GPeripheral(std::string name, GState* default_state, GObject* configuration, const int32_t& id,
                         int32_t addon_list_id, int32_t addon_kind, int32_t addon_mode)
    : GAttribute(id),
      name_(std::move(name)),
      addon_list_id_(addon_list_id),
      addon_kind_(addon_kind),
      addon_mode_(addon_mode) {
  configuration_.Reset(configuration != nullptr ? configuration : new GConfiguration(attrid::kConfiguration));
  // The node has no listeners yet, and inside a constructor a virtual call stays in this class, so
  // no override runs here.
  OnConfigurationChanged(this);
  default_.Reset(NodeState(default_state));
  current_.Reset(new GState(attrid::kNodeState));
  // Replaces the empty current state from the line above with a deep copy of the default state, so
  // the default must already be in place.
  GPeripheral::Reset();
}

GPeripheral::GPeripheral(const GPeripheral& other) : GAttribute(other), MPeripheralHooks() { CopyFrom(other); }

GPeripheral& GPeripheral::operator=(const GPeripheral& other) {
  // A node that already equals the other keeps everything it has, its output stream included,
  // because Equals does not compare streams.
  if (this == &other || Equals(&other)) return *this;
  GAttribute::operator=(other);
  // The old listeners must drop this node before CopyFrom overwrites the list, or their sources_
  // would keep entries with no counterpart here.
  for (GPeripheral* l : listeners_) l->StopListening(this);
  listeners_.clear();
  DeleteOutputStream();
  CopyFrom(other);
  return *this;
}

void GPeripheral::CopyFrom(const GPeripheral& other) {
  name_ = other.name_;
  listeners_ = other.listeners_;
  // Each copied listener records this node as a source, so that its destructor can also take
  // itself out of this node's list.
  for (GPeripheral* l : listeners_) l->Listen(this);
  addon_list_id_ = other.addon_list_id_;
  addon_kind_ = other.addon_kind_;
  addon_mode_ = other.addon_mode_;
  active_ = other.active_;
  // Both nodes now hold the same state object: a merge into one shows in the other until one of
  // them gets a new state. Clone separates them with deep copies.
  current_ = other.current_;
  default_ = other.default_;
  configuration_ = other.configuration_;
  ForgetSubStates();
  phase_ = kIdle;
}

GPeripheral::~GPeripheral() {
  DeleteOutputStream();
  DetachFromAll();
}

void GPeripheral::StopListening(GPeripheral* source) { EraseFirst(sources_, source); }

void GPeripheral::DetachFromAll() {
  for (GPeripheral* l : listeners_) l->StopListening(this);
  listeners_.clear();
  for (GPeripheral* s : sources_) {
    auto& theirs = s->listeners_;
    // Edits the source's list directly, because RemoveListener would call back into StopListening
    // and change sources_ during this loop. All entries go at once: for a node registered twice,
    // the first pass erases both and the second finds none.
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
  }
  sources_.clear();
}

GPeripheral* GPeripheral::Clone() const {
  auto* copy = static_cast<GPeripheral*>(Copy());
  copy->current_.Reset(current_ ? current_->DeepCopy() : nullptr);
  copy->default_.Reset(default_ ? default_->DeepCopy() : nullptr);
  copy->configuration_.Reset(configuration_ ? configuration_->DeepCopy() : nullptr);
  // Cached pointers must not outlive the state that was just replaced in the copy.
  copy->ForgetSubStates();
  return copy;
}

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPeripheral::StoreSize() const {
  GSizeScope scope;
  // The first 4 is the version, the second 4 the listener count and the 12 the three add-on values
  // of 4 bytes each. The sum has to follow what Store writes.
  return GAttribute::StoreSize() + 4 + default_.StoreSize() + current_.StoreSize() + configuration_.StoreSize() +
         4 + NarrowStringSize(name_.size()) + 12;
}

// Restore reads the fields in exactly this order. The active flag, the phase and the stream are
// not written.
void GPeripheral::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  default_.Store(s);
  current_.Store(s);
  configuration_.Store(s);
  // The listeners are not written: a composite listens to its children again when it is read back.
  s.PutULong(0);
  s.PutNarrowString(name_);
  s.PutLong(addon_list_id_);
  s.PutLong(addon_kind_);
  s.PutLong(addon_mode_);
}

void GPeripheral::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // Everything is read into locals first, so the early returns below leave this class's own
  // members as they were.
  GCountedPtr def = ReadObjectAs<GState>(s);
  GCountedPtr cur = ReadObjectAs<GState>(s);
  GCountedPtr config = ReadObject(s);
  uint32_t listeners = 0;
  std::string name;
  int32_t list_id = 0, kind = 0, mode = 0;
  if (!s.GetULong(listeners)) return;
  if (listeners != 0) {
    s.SetError("[TYPE] Stored chain node with listener references");
    return;
  }
  if (!s.GetNarrowString(name) || !s.GetLong(list_id) || !s.GetLong(kind) || !s.GetLong(mode)) return;
  if (def) def->SetId(attrid::kNodeState);
  if (cur) cur->SetId(attrid::kNodeState);
  default_ = def;
  current_ = cur;
  configuration_ = config;
  name_ = std::move(name);
  addon_list_id_ = list_id;
  addon_kind_ = kind;
  addon_mode_ = mode;
  ForgetSubStates();
  phase_ = kIdle;
}

bool GPeripheral::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GPeripheral*>(other);
  if (o == nullptr || !GAttribute::Equals(other)) return false;
  // Two empty holders are equal, one empty and one filled are not; the same object matches without
  // comparing contents.
  auto same = [](const GCountedPtr& a, const GCountedPtr& b) {
    return a.Get() == b.Get() || (a && b && a->Equals(b.Get()));
  };
  return name_ == o->name_ && phase_ == o->phase_ && addon_list_id_ == o->addon_list_id_ &&
         addon_kind_ == o->addon_kind_ && addon_mode_ == o->addon_mode_ && active_ == o->active_ &&
         listeners_ == o->listeners_ && same(default_, o->default_) && same(current_, o->current_) &&
         same(configuration_, o->configuration_);
}

// ---- the chain ------------------------------------------------------------------------------------------

int16_t GPeripheral::Accept(MPeripheralHooks& visitor) {
  GState* state = GetCurrentState();
  if (state == nullptr) return 0;
  int16_t result = 0;
  const GOrderedPtrVector& v = state->Children();
  for (uint32_t i = 0; i < v.Count(); ++i) {
    // Holds the child during its visit, since a hook may take it out of the state. The count is
    // read again on each round for the same reason.
    GCountedPtr hold(v.At(i));
    if (auto* a = dynamic_cast<GAttribute*>(hold.Get())) {
      if (const int16_t r = a->Accept(visitor); r != 0) result = r;
    }
  }
  SetChanged(0);
  return result;
}

GCountedPtr GPeripheral::Submit(const GCountedPtr& command) {
  GCountedPtr hold(command);
  auto* c = hold.As<GCommand>();
  // An inactive node passes the command on untouched: no state is merged and no hook is called.
  if (c == nullptr || !IsActive()) return hold;
  // Starts with a clear mark, so that ProcessComposite can tell afterwards whether this submission
  // changed the element.
  c->SetChanged(0);
  if (HasCommandChildren(c)) hold = ProcessComposite(hold);
  c = hold.As<GCommand>();
  // A list that still has children is finished here: its elements were submitted one by one, and
  // its own state and hook are not used.
  if (c == nullptr || HasCommandChildren(c)) return hold;
  if (c->TypeId() == GNoCommand::kClassId || c->TypeId() == GErrorCommand::kClassId) return hold;
  if (GState* state = c->GetStateBag()) {
    GCountedPtr keep(state);
    MergeStateAttribute(state);
    // Runs before Process, so the hook plays the command with the merged state already applied.
    // Only the sub-state with the key of the carried state is flushed.
    FlushStateChanges(state->GetId());
  }
  return Process(hold);
}

GCountedPtr GPeripheral::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  const int16_t code = c->PlayOn(*this);
  if (code == 0) return command;
  // The signed hook result is stored as unsigned: 5 stays 5, while -1 becomes 65535.
  return GCountedPtr(new GErrorCommand(static_cast<uint16_t>(code), c, 0));
}

GCountedPtr GPeripheral::ProcessComposite(const GCountedPtr& command) {
  GCountedPtr list(command);
  if (!HasCommandChildren(list.Get())) return list;
  auto* owner = list.As<GCommand>();
  std::unique_ptr<GIterator> it = list->CreateIterator();
  bool more = it->Next();
  // A hook may deactivate the node in the middle of a list; the remaining elements then stay in
  // the list as they are.
  while (more && IsActive()) {
    GCountedPtr element(it->Current());
    // A list kept in a record file answers each element as a new object read back from the file; what a
    // node makes of it is not written back.
    const bool readBack = !element;
    if (readBack) element = it->CurrentCounted();
    // An element that does not read back (a damaged or vanished file) fails the list: a held page is
    // played whole or not at all.
    if (readBack && !element) return GCountedPtr(new GErrorCommand(kHeldPageUnreadable, owner, 0));
    // An element that is itself a list comes back into this method through Submit, so nested lists
    // are expanded at any depth.
    GCountedPtr result = Submit(element);
    // A failed element ends the list and its error is the list's answer, so the caller sees it.
    if (result && result->TypeId() == GErrorCommand::kClassId) return result;
    if (readBack) {
      more = it->Next();
      continue;
    }
    auto* rc = result.As<GCommand>();
    // The element is written back if it was replaced by another object, differs, or was marked as
    // changed. If the second of three elements becomes a no-command, it takes that place in the
    // list, and the next node's Submit lets it through unplayed.
    if (result.Get() != element.Get() || (result && result->Differs(element.Get())) ||
        (rc != nullptr && rc->GetChanged() != 0)) {
      // The mark moves from the element to the list, so that an enclosing list sees this one as
      // changed in turn.
      if (rc != nullptr) rc->SetChanged(0);
      it->ReplaceCurrent(result.Get());
      if (owner != nullptr) owner->SetChanged(1);
    }
    more = it->Next();
  }
  return list;
}

GState* GPeripheral::GetSubState(int32_t key) {
  GState** slot = key == attrid::kGraphicState    ? &graphic_
                  : key == attrid::kPageState     ? &page_
                  : key == attrid::kDocumentState ? &document_
                                                  : nullptr;
  GState* current = GetCurrentState();
  // Any other key means the current state itself, which may be null.
  if (slot == nullptr) return current;
  // The cached pointer is answered without checking that it still belongs to the current state.
  if (*slot != nullptr) return *slot;
  if (current == nullptr) return nullptr;
  const GOrderedPtrVector& v = current->Children();
  for (uint32_t i = 0; i < v.Count(); ++i) {
    GObject* child = v.At(i);
    // Both key and kind must match, because the pointer is cast to GState below.
    if (child->GetId() == key && child->IsKindOf(classid::kState)) {
      *slot = static_cast<GState*>(child);
      return *slot;
    }
  }
  auto* made = new GState(key);
  current->AddChild(made);
  if (current->Children().IndexOf(made) < 0) return nullptr;  // refused (and gone)
  *slot = made;
  return made;
}

void GPeripheral::MergeStateAttribute(GState* state) {
  if (state == nullptr) return;
  GState* sub = GetSubState(state->GetId());
  GState* current = GetCurrentState();
  // Assigning into the existing sub-state keeps its object, and so the cached pointer, in place.
  if (sub != nullptr && sub != current) {
    sub->AssignFrom(state);
    return;
  }
  if (current == nullptr) return;
  // A merge into the current state itself may replace a cached sub-state: they are looked up again.
  if (sub == current) {
    current->AssignFrom(state);
  } else {
    // Reached when the sub-state could not be made: the command's state itself is then added as a
    // child.
    current->AddChild(state);
  }
  ForgetSubStates();
}

void GPeripheral::FlushStateChanges(int32_t key) {
  GState* sub = GetSubState(key);
  if (sub == nullptr) return;
  GCountedPtr keep(sub);
  if (key == attrid::kGraphicState) {
    auto* transform = dynamic_cast<GAttribute*>(sub->FindByClassId(classid::kTransformAttribute));
    // A changed transform is visited first, then everything is marked so that the loop below
    // visits it again. Its own mark must be cleared after MarkAllChanged, or it would be visited
    // twice. With four attributes, the transform goes first and the other three follow, changed or
    // not.
    if (transform != nullptr && transform->IsChanged()) {
      GCountedPtr hold(transform);
      transform->Accept(*this);
      sub->MarkAllChanged();
      transform->SetChanged(0);
    }
  }
  const GOrderedPtrVector& v = sub->Children();
  for (uint32_t i = 0; i < v.Count(); ++i) {
    GCountedPtr hold(v.At(i));
    auto* a = dynamic_cast<GAttribute*>(hold.Get());
    if (a != nullptr && a->IsChanged()) a->Accept(*this);
  }
}

// ---- states, configuration, listeners ---------------------------------------------------------------------

void GPeripheral::SetDefaultState(GState* state) {
  // Null is ignored rather than emptying the holder. The current state keeps its values until
  // Reset copies the new default.
  if (state == nullptr) return;
  default_.Reset(NodeState(state));
}

void GPeripheral::SetCurrentState(GState* state) {
  if (state == nullptr) return;
  current_.Reset(NodeState(state));
  ForgetSubStates();
}

void GPeripheral::SetConfiguration(GObject* configuration) {
  configuration_.Reset(configuration);
  OnConfigurationChanged(this);
}

GObject* GPeripheral::Exchange(GCountedPtr& slot, GObject* fresh) {
  GObject* old = slot.Get();
  GObject* answer = nullptr;
  // A count of 0 means that no one else holds the object, so it is detached and handed over.
  // Otherwise the caller gets a deep copy, because the other holders keep the original. An empty
  // slot answers null.
  if (old != nullptr) answer = old->RefCount() == 0 ? slot.Detach() : old->DeepCopy();
  slot.Reset(fresh);
  return answer;
}

GObject* GPeripheral::ResetDefaultState() { return Exchange(default_, new GState(attrid::kNodeState)); }

GObject* GPeripheral::ResetCurrentState() {
  GObject* old = Exchange(current_, new GState(attrid::kNodeState));
  ForgetSubStates();
  return old;
}

GObject* GPeripheral::ResetConfiguration() {
  GObject* old = Exchange(configuration_, new GConfiguration(attrid::kConfiguration));
  // Notifies after the exchange, so a listener that asks for the configuration gets the new one.
  OnConfigurationChanged(this);
  return old;
}

void GPeripheral::Reset() {
  Activate();
  // Deep copying keeps later merges into the current state from altering the default state.
  current_.Reset(default_ ? default_->DeepCopy() : new GState(attrid::kNodeState));
  if (current_) current_->SetId(attrid::kNodeState);
  ForgetSubStates();
  OnConfigurationChanged(this);
  DeleteOutputStream();
}

void GPeripheral::SetName(std::string name) { name_ = std::move(name); }

void GPeripheral::AddListener(GPeripheral* node) {
  if (node == nullptr) return;
  // Duplicates are not filtered: a node added twice is told twice and needs two RemoveListener
  // calls.
  listeners_.push_back(node);
  node->Listen(this);
}

void GPeripheral::RemoveListener(GPeripheral* node) {
  auto it = std::find(listeners_.begin(), listeners_.end(), node);
  if (it == listeners_.end()) return;
  listeners_.erase(it);
  node->StopListening(this);
}

void GPeripheral::OnConfigurationChanged(GPeripheral*) {
  const std::vector<GPeripheral*> listeners = listeners_;  // a listener may change the list
  // Passes this node as the source, not the one it was told by, so each listener hears from the
  // node it registered with.
  for (GPeripheral* l : listeners) l->OnConfigurationChanged(this);
}

GPageScale GPeripheral::GetPageScale(GPageScale& result, const GObject*, GState*, int32_t, int32_t&) {
  result = GPageScale{1.0f, 1.0f};
  return result;
}

// ---- hooks ------------------------------------------------------------------------------------------------

int16_t GPeripheral::OnDocumentStart(GDocumentStart*) {
  EnterDocument();
  return 0;
}

int16_t GPeripheral::OnDocumentEnd(GDocumentEnd*) {
  LeaveDocument();
  return 0;
}

int16_t GPeripheral::OnPageStart(GPageStart*) {
  EnterPage();
  return 0;
}

int16_t GPeripheral::OnPageEnd(GPageEnd*) {
  // The end of a page leads back to the document phase, not to idle, as more pages may follow.
  EnterDocument();
  return 0;
}

int16_t GPeripheral::OnJobAbort(GJobAbort*) {
  LeaveDocument();
  // A stream the node does not own is left alone. A non-zero abort result reaches Process as the
  // hook's code and becomes an error command.
  if (owns_stream_ != 0 && stream_ != nullptr) return stream_->Abort();
  return 0;
}

// ---- output stream ----------------------------------------------------------------------------------------

void GPeripheral::SetOutputStream(GOutputStream* stream, bool owns) {
  // Setting the same stream again only updates the ownership; deleting it here would leave stream_
  // pointing at a freed object.
  if (stream != stream_) DeleteOutputStream();
  stream_ = stream;
  owns_stream_ = stream != nullptr && owns ? 1 : 0;
}

void GPeripheral::DeleteOutputStream() {
  if (owns_stream_ != 0) delete stream_;
  stream_ = nullptr;
  owns_stream_ = 0;
}
