/*
 * Runs a chain of peripheral nodes as one node, where a child's answer normally becomes the next
 * child's input. A document start attaches the add-on proxies and fills the active list with the
 * children still active after it; later commands go to that list until a document end or job abort
 * takes the proxies off. Beside its own states and configuration the node keeps a merged
 * configuration, which Rebuild makes from its own part and the children's. It registers as
 * listener on its children, so that their configuration changes reach it and lead to a new merge.
 */
#include "printer/periphcomp.h"

#include <utility>
#include <vector>

#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/proxy.h"

namespace {

// Whether the command is, or as a list holds, a command of that class.
bool IsOrHolds(GObject* command, ClassId id) {
  if (command == nullptr) return false;
  if (command->TypeId() == id) return true;
  return command->AsComposite() != nullptr && command->FindByClassId(id) != nullptr;
}

// A null answer does not stop the chain; a no-command or an error command does.
bool StopsChain(const GCountedPtr& c) {
  return c && (c->TypeId() == GNoCommand::kClassId || c->TypeId() == GErrorCommand::kClassId);
}

}  // namespace

GPeripheralComposite::GPeripheralComposite() : GPeripheralComposite(0) {}

GPeripheralComposite::GPeripheralComposite(const int32_t& id)
    : GPeripheral(id),
      own_current_(new GState(attrid::kNodeState)),
      own_default_(new GState(attrid::kNodeState)),
      own_configuration_(new GState(attrid::kConfiguration)) {
  Rebuild();
}

GPeripheralComposite::GPeripheralComposite(std::string name, GState* default_state, GObject* configuration,
                                           const int32_t& id, int32_t addon_list_id, int32_t addon_kind,
                                           int32_t addon_mode)
    : GPeripheral(std::move(name), default_state, nullptr, id, addon_list_id, addon_kind, addon_mode),
      own_current_(new GState(attrid::kNodeState)),
      own_default_(new GState(attrid::kNodeState)),
      own_configuration_(configuration != nullptr ? configuration : new GState(attrid::kConfiguration)) {
  // When the base class has a default state, it replaces the fresh one, so both levels refer to
  // the same object.
  if (GState* d = GetDefaultState()) own_default_.Reset(d);
  Rebuild();
}

GPeripheralComposite::GPeripheralComposite(const GPeripheralComposite& other)
    : GPeripheral(other),
      own_current_(other.own_current_),
      own_default_(other.own_default_),
      own_configuration_(other.own_configuration_),
      children_(other.children_),
      active_(other.active_) {}

GPeripheralComposite::~GPeripheralComposite() {
  // The children are counted and may outlive this node, so they must not keep a pointer to it as
  // listener.
  for (uint32_t i = 0; i < children_.GetCount(); ++i) ChildAt(i)->RemoveListener(this);
}

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPeripheralComposite::StoreSize() const {
  GSizeScope scope;
  // The sum has to follow Store part by part; the 4 bytes are the version number. The active list
  // belongs to a running job and is neither counted nor written.
  return GPeripheral::StoreSize() + 4 + NestedStoreSize(&children_) + own_current_.StoreSize() +
         own_default_.StoreSize() + own_configuration_.StoreSize();
}

void GPeripheralComposite::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
  WriteObject(s, &children_);
  own_current_.Store(s);
  own_default_.Store(s);
  own_configuration_.Store(s);
}

void GPeripheralComposite::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  RemoveAll();
  active_.RemoveAll();
  if (!ReadObjectInto(s, children_)) return;
  for (uint32_t i = 0; i < children_.GetCount(); ++i) {
    // Other methods cast children to GPeripheral without a check, so the types are verified here,
    // before the first such cast. On a mismatch the list is emptied directly, as this node does
    // not listen to the new children yet.
    if (children_.ChildAt(i) == nullptr || !children_.ChildAt(i)->IsKindOf(classid::kPeripheral)) {
      children_.RemoveAll();
      s.SetError("[TYPE] Chain node with a child that is no chain node");
      return;
    }
  }
  for (uint32_t i = 0; i < children_.GetCount(); ++i) ChildAt(i)->AddListener(this);
  GCountedPtr current = ReadObjectAs<GState>(s);
  GCountedPtr def = ReadObjectAs<GState>(s);
  GCountedPtr config = ReadObject(s);
  // The three objects are read into locals first, so a stream that fails here leaves the node's
  // own states and configuration as they were.
  if (!s.IsGood()) return;
  own_current_ = current;
  own_default_ = def;
  own_configuration_ = config;
  Rebuild();
}

bool GPeripheralComposite::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GPeripheralComposite*>(other);
  // The active list takes part, so two nodes with the same setup differ while just one of them is
  // in a job.
  return o != nullptr && o->TypeId() == TypeId() && GPeripheral::Equals(other) &&
         own_current_ == o->own_current_ && own_default_ == o->own_default_ &&
         own_configuration_ == o->own_configuration_ && children_.Equals(&o->children_) &&
         active_.Equals(&o->active_);
}

GPeripheral* GPeripheralComposite::Clone() const {
  auto* copy = static_cast<GPeripheralComposite*>(GPeripheral::Clone());
  copy->own_current_.Reset(own_current_ ? own_current_->DeepCopy() : nullptr);
  copy->own_default_.Reset(own_default_ ? own_default_->DeepCopy() : nullptr);
  copy->own_configuration_.Reset(own_configuration_ ? own_configuration_->DeepCopy() : nullptr);
  // The lists are emptied directly, without removing listeners, because the copy has not
  // registered with the children it took over. Cloned children then come in through AddChild,
  // which does register it, and the empty active list means the copy starts outside a job.
  copy->children_.RemoveAll();
  copy->active_.RemoveAll();
  for (uint32_t i = 0; i < children_.GetCount(); ++i) copy->AddChild(ChildAt(i)->Clone());
  copy->Rebuild();
  return copy;
}

// ---- children ---------------------------------------------------------------------------------------------

void GPeripheralComposite::AddChild(GObject* child) {
  if (child == nullptr) return;
  if (!child->IsKindOf(classid::kPeripheral) || child == this) {
    DropObject(child);
    return;
  }
  const uint32_t before = children_.GetCount();
  children_.AddChild(child);
  // An unchanged count means the list did not take the child, so there is nothing to listen to and
  // no change to report.
  if (children_.GetCount() == before) return;
  static_cast<GPeripheral*>(child)->AddListener(this);
  OnConfigurationChanged(this);
}

GObject* GPeripheralComposite::RemoveChildAt(uint32_t index) {
  // The index must name an existing child. The counted pointer keeps that child alive while the
  // listener and the list let go of it. The active list is not touched, so a node removed during a
  // job still gets the rest of that job's commands.
  GCountedPtr child(children_.ChildAt(index));
  static_cast<GPeripheral*>(child.Get())->RemoveListener(this);
  GObject* removed = children_.RemoveChild(child.Get());
  child.Reset();
  OnConfigurationChanged(this);
  return removed;
}

GObject* GPeripheralComposite::RemoveChild(GObject* child) {
  const int32_t at = children_.Children().IndexOf(child);
  return at < 0 ? nullptr : RemoveChildAt(static_cast<uint32_t>(at));
}

GObject* GPeripheralComposite::RemoveById(const int32_t& id) {
  for (uint32_t i = 0; i < children_.GetCount(); ++i)
    if (children_.ChildAt(i)->GetId() == id) return RemoveChildAt(i);
  return nullptr;
}

GObject* GPeripheralComposite::RemoveByClassId(const ClassId& id) {
  for (uint32_t i = 0; i < children_.GetCount(); ++i)
    if (children_.ChildAt(i)->GetClassId() == id) return RemoveChildAt(i);
  return nullptr;
}

// Unlike RemoveChildAt, this neither rebuilds the merged configuration nor reports a change;
// Restore, which calls it, rebuilds at its end.
void GPeripheralComposite::RemoveAll() {
  for (uint32_t i = 0; i < children_.GetCount(); ++i) ChildAt(i)->RemoveListener(this);
  children_.RemoveAll();
}

// ---- the chain ------------------------------------------------------------------------------------------

GCountedPtr GPeripheralComposite::Submit(const GCountedPtr& command) {
  GCountedPtr hold(command);
  if (!hold || !IsActive()) return hold;
  if (IsOrHolds(hold.Get(), GDocumentStart::kClassId)) {
    // The add-ons must be attached before the snapshot below, or they would miss the document
    // start and not enter the active list.
    AttachAddOns();
    active_.RemoveAll();
    // A snapshot: a child may change the configured list.
    std::vector<GCountedPtr> children;
    for (uint32_t i = 0; i < children_.GetCount(); ++i) children.emplace_back(children_.ChildAt(i));
    // Every child sets up its job: a child that answers with an error does not keep the document start
    // from the children after it, and the first such answer is returned. A child that holds the document
    // answers with a no-command, which the children after it see instead (they meet the document start
    // when the holder releases the document).
    GCountedPtr stopped;
    for (const GCountedPtr& c : children) {
      auto* child = static_cast<GPeripheral*>(c.Get());
      if (child->IsActive()) {
        GCountedPtr answer = child->Submit(hold);
        if (StopsChain(answer)) {
          if (!stopped) stopped = answer;
          if (answer->TypeId() == GNoCommand::kClassId) hold = answer;
        } else {
          hold = answer;
        }
      }
      // Asked again after Submit, because handling the document start may switch the child on or
      // off; only children active now see the rest of the job.
      if (child->IsActive()) active_.AddChild(child);
    }
    // If the first of three children answers with an error, the second still gets the document
    // start. If the second then answers with a no-command, the third gets that no-command, and the
    // first child's error is returned.
    return stopped ? stopped : hold;
  }
  // Decided before the loop, since hold is overwritten by the children's answers and may no longer
  // show that the job was ending.
  const bool ends = IsOrHolds(hold.Get(), GDocumentEnd::kClassId) || IsOrHolds(hold.Get(), GJobAbort::kClassId);
  // Counted copies keep the nodes alive and the order fixed, even if a child changes the active
  // list while it handles the command.
  std::vector<GCountedPtr> chain;
  for (uint32_t i = 0; i < active_.GetCount(); ++i) chain.emplace_back(active_.ChildAt(i));
  for (const GCountedPtr& c : chain) {
    auto* child = static_cast<GPeripheral*>(c.Get());
    if (!child->IsActive()) continue;
    hold = child->Submit(hold);
    if (StopsChain(hold)) {
      if (ends) {
        // The job is over even when its end failed: its add-ons go with it.
        DetachAddOns();
        RemoveProxies(active_);
      }
      return hold;
    }
  }
  if (ends) {
    DetachAddOns();
    RemoveProxies(active_);
    active_.RemoveAll();
  }
  return hold;
}

void GPeripheralComposite::RemoveProxies(MPersistentComposite& list) {
  // Runs backwards so that removing an entry does not shift those still to be visited.
  for (uint32_t i = list.GetCount(); i-- > 0;) {
    if (list.ChildAt(i)->TypeId() == GPeripheralProxy::kClassId) {
      GCountedPtr gone = list.Children().RemoveAt(i);
    }
  }
}

void GPeripheralComposite::AttachAddOns() {
  if (GetAddOnMode() == kNoAddOns) return;
  GObject* config = GetConfiguration();
  GObject* entry = config != nullptr ? config->FindById(GetAddOnListId()) : nullptr;
  if (entry == nullptr) return;
  // The name list comes from the configuration, so it is held for as long as the iterator walks
  // it.
  GCountedPtr keep(entry);
  // The children go aside and come back after the add-ons.
  std::vector<GCountedPtr> aside;
  for (uint32_t i = 0; i < children_.GetCount(); ++i) aside.emplace_back(children_.ChildAt(i));
  // The list is emptied directly instead of through RemoveAll, so this node stays registered as
  // listener on the children that come back below.
  children_.RemoveAll();
  std::unique_ptr<GIterator> it = entry->CreateIterator();
  while (it->Next()) {
    const auto* name = dynamic_cast<const GStringAttribute*>(it->Current());
    if (name == nullptr) continue;
    std::u16string library(name->GetString().begin(), name->GetString().end());
    auto* proxy = new GPeripheralProxy(library, GetAddOnKind(), GetAddOnMode());
    if (proxy->HasAddOn() != 0) {
      children_.AddChild(proxy);
      proxy->AddListener(this);
    } else {
      // A proxy without an add-on was not put in the list, so it has no other owner and is deleted
      // here.
      delete proxy;
    }
  }
  // With the proxies in front, the add-ons see a command before the configured children do.
  for (const GCountedPtr& c : aside) children_.AddChild(c.Get());
  OnConfigurationChanged(this);
}

void GPeripheralComposite::DetachAddOns() {
  if (GetAddOnMode() == kNoAddOns) return;
  bool removed = false;
  for (uint32_t i = children_.GetCount(); i-- > 0;) {
    if (children_.ChildAt(i)->TypeId() != GPeripheralProxy::kClassId) continue;
    ChildAt(i)->RemoveListener(this);
    // The counted pointer takes the proxy from the list and releases it at the end of the pass;
    // the active list may still hold it, which is why Submit also calls RemoveProxies.
    GCountedPtr gone = children_.Children().RemoveAt(i);
    removed = true;
  }
  // One report after the loop is enough, however many proxies went, and a node that had none
  // causes no rebuild.
  if (removed) OnConfigurationChanged(this);
}

// ---- states and configuration -----------------------------------------------------------------------------

void GPeripheralComposite::SetDefaultState(GState* state) {
  if (state == nullptr) return;
  GPeripheral::SetDefaultState(state);
  own_default_.Reset(state);
}

void GPeripheralComposite::SetCurrentState(GState* state) {
  if (state == nullptr) return;
  GPeripheral::SetCurrentState(state);
  own_current_.Reset(state);
}

void GPeripheralComposite::SetConfiguration(GObject* configuration) {
  // Just the node's own part is replaced; the children's parts come back in with the rebuild. A
  // null configuration leaves the merged one with the children's parts alone.
  own_configuration_.Reset(configuration);
  OnConfigurationChanged(this);
}

GObject* GPeripheralComposite::ResetConfiguration() {
  GObject* old = Exchange(own_configuration_, new GConfiguration(attrid::kConfiguration));
  OnConfigurationChanged(this);
  return old;
}

void GPeripheralComposite::Reset() {
  for (uint32_t i = 0; i < children_.GetCount(); ++i) ChildAt(i)->Reset();
  if (own_default_) DefaultSlot() = own_default_;
  // The current state starts as a deep copy, so that later changes to it do not alter the default.
  own_current_.Reset(own_default_ ? own_default_->DeepCopy() : new GState(attrid::kNodeState));
  GPeripheral::Reset();
}

void GPeripheralComposite::Rebuild() {
  GCountedPtr& merged = ConfigurationSlot();
  // An existing GConfiguration is emptied and refilled instead of replaced; a new one is made only
  // when the slot is empty or holds another class. The node's own part goes in first, then the
  // children's in chain order.
  if (!merged || merged->TypeId() != GConfiguration::kClassId) merged.Reset(new GConfiguration(attrid::kConfiguration));
  merged->RemoveAll();
  if (own_configuration_) merged->AddChild(own_configuration_.Get());
  for (uint32_t i = 0; i < children_.GetCount(); ++i) {
    if (GObject* c = ChildAt(i)->GetConfiguration()) merged->AddChild(c);
  }
}

void GPeripheralComposite::OnConfigurationChanged(GPeripheral*) {
  // The merge comes before the base class call, so that a listener reading this node's
  // configuration gets the new one. The call names this node as the source, whichever child the
  // change began in.
  Rebuild();
  GPeripheral::OnConfigurationChanged(this);
}

int GPeripheralComposite::SupportsPageScaling() {
  // One child without support is enough for 0, even when it is inactive; a node without children
  // answers 1.
  for (uint32_t i = 0; i < children_.GetCount(); ++i)
    if (ChildAt(i)->SupportsPageScaling() == 0) return 0;
  return 1;
}

GPageScale GPeripheralComposite::GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state,
                                              int32_t page_number, int32_t& mode) {
  result = GPageScale{1.0f, 1.0f};
  for (uint32_t i = 0; i < children_.GetCount(); ++i) {
    // Once both factors are zero, further products cannot change the result. Otherwise the scales
    // multiply: two active children answering 0.5 give 0.25.
    if (result.x == 0.0f && result.y == 0.0f) break;
    GPeripheral* child = ChildAt(i);
    if (!child->IsActive()) continue;
    GPageScale answer;
    child->GetPageScale(answer, page_settings, page_state, page_number, mode);
    result.x *= answer.x;
    result.y *= answer.y;
    // A node that scales the page for every later one (a booklet's sheets) sets mode 3: the nodes after
    // it scale no more, and their answer for that mode, (0, 0), would wipe out its scale.
    if (mode == 3) break;
  }
  return result;
}

uint32_t GPeripheralComposite::GetTransformFlags() {
  uint32_t flags = 0;
  for (uint32_t i = 0; i < children_.GetCount(); ++i) {
    // Inactive children add no flags, so the result can change during a job as children switch on
    // or off.
    if (ChildAt(i)->IsActive()) flags |= ChildAt(i)->GetTransformFlags();
  }
  return flags;
}
