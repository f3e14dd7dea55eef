#pragma once
// The chain node that owns an ordered list of child nodes; the root of the printing chain is one. At
// document start every configured child sees the command and the children that stay active form the
// job's active chain; every later command runs through the active chain in order until a child answers
// with a no-command or an error command. The composite merges its children's configurations, answers
// page-scale questions for the whole chain and attaches add-on nodes as its first children for a job.
#include <cstdint>
#include <memory>
#include <string>

#include "core/compos.h"
#include "printer/peripheral.h"

class GPeripheralComposite : public GPeripheral {
  DRV_PERSISTENT_CLASS(GPeripheralComposite, GPeripheral, classid::kPeripheralComposite)

 public:
  GPeripheralComposite();
  explicit GPeripheralComposite(const int32_t& id);
  GPeripheralComposite(std::string name, GState* default_state, GObject* configuration, const int32_t& id,
                       int32_t addon_list_id, int32_t addon_kind, int32_t addon_mode);
  // Shares the children and the own objects; the copy does not listen to the children.
  GPeripheralComposite(const GPeripheralComposite& other);
  GPeripheralComposite& operator=(const GPeripheralComposite&) = delete;
  ~GPeripheralComposite() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  GPeripheral* Clone() const override;
  GObject* DeepCopy() const override { return Clone(); }

  // Chain nodes only (anything else is deleted): appended, listened to, configuration rebuilt.
  void AddChild(GObject* child) override;
  GObject* RemoveChild(GObject* child) override;
  GObject* RemoveById(const int32_t& id) override;
  GObject* RemoveByClassId(const ClassId& id) override;
  void RemoveAll() override;
  GObject* FindById(const int32_t& id) override { return children_.FindById(id); }
  GObject* FindByClassId(const ClassId& id) override { return children_.FindByClassId(id); }
  GObject* FindIsA(const ClassId& id) override { return children_.FindIsA(id); }
  MPersistentComposite* AsComposite() override { return &children_; }
  uint32_t GetCount() const override { return children_.GetCount(); }
  std::unique_ptr<GIterator> CreateIterator() override { return children_.CreateIterator(); }

  GCountedPtr Submit(const GCountedPtr& command) override;
  void SetDefaultState(GState* state) override;
  void SetCurrentState(GState* state) override;
  void SetConfiguration(GObject* configuration) override;
  GObject* ResetConfiguration() override;
  void Reset() override;
  void OnConfigurationChanged(GPeripheral* source) override;
  int SupportsPageScaling() override;
  GPageScale GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state,
                          int32_t page_number, int32_t& mode) override;
  uint32_t GetTransformFlags() override;

  // Puts an add-on proxy for each library of this node's add-on list in front of the children (when
  // the node takes add-ons at all); DetachAddOns takes every proxy out again.
  virtual void AttachAddOns();
  virtual void DetachAddOns();

  const MPersistentComposite& ConfiguredChildren() const { return children_; }
  const MPersistentComposite& ActiveChildren() const { return active_; }
  GObject* GetOwnConfiguration() const { return own_configuration_.Get(); }
  GState* GetOwnCurrentState() const { return own_current_.As<GState>(); }
  GState* GetOwnDefaultState() const { return own_default_.As<GState>(); }

 private:
  GPeripheral* ChildAt(uint32_t i) const { return static_cast<GPeripheral*>(children_.ChildAt(i)); }
  // Removes the configured child at the index, which stops being listened to; answers it (or a copy).
  GObject* RemoveChildAt(uint32_t index);
  void RemoveProxies(MPersistentComposite& list);
  void Rebuild();

  GCountedPtr own_current_;
  GCountedPtr own_default_;
  GCountedPtr own_configuration_;
  MPersistentComposite children_;
  MPersistentComposite active_;
};
