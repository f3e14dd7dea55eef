#pragma once
// The chain node: every node that a job's commands pass through (the chain root, the page filters, the
// printer node, the PJL node, the output back-ends and the add-on proxies) derives from GPeripheral.
//
// Submit takes a command in: it merges the state the command carries into the node's current state,
// lets the node visit what changed (a changed transform first, then every graphic attribute again), plays
// the command on the node (PlayOn calls one hook) and answers the command that goes on: the command
// itself, a replacement, a GNoCommand, or a GErrorCommand with the failed hook's code. Error and
// no-commands stop a command at the next composite.
//
// Listeners are nodes told of this node's configuration changes. They are not counted: a node that goes
// away takes itself out of every list it is in, and out of the nodes it listens to.
#include <cstdint>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/object.h"
#include "core/state.h"
#include "runtime/nodecfg.h"

class GCommand;
class GOutputStream;

// Horizontal and vertical page scale factors.
struct GPageScale {
  float x = 1.0f;
  float y = 1.0f;
};

class GPeripheral : public GAttribute, public MPeripheralHooks, public MChainNodeSettings {
  DRV_ABSTRACT_CLASS(GPeripheral, GAttribute, classid::kPeripheral)

 public:
  // The result code of a list kept in a file whose element cannot be read back.
  static constexpr uint16_t kHeldPageUnreadable = 2;
  enum Phase : int32_t { kIdle = 0, kInDocument = 1, kInPage = 2 };
  static constexpr int32_t kDefaultAddOnKind = 6;
  static constexpr int32_t kNoAddOns = 2;

  GPeripheral();
  explicit GPeripheral(const int32_t& id);
  // A missing configuration or default state is made empty; the configuration is set (with the
  // notification), then the default state, then a new current state, then the node is reset.
  GPeripheral(std::string name, GState* default_state, GObject* configuration, const int32_t& id,
              int32_t addon_list_id, int32_t addon_kind, int32_t addon_mode);
  // Shares the states and the configuration; the same listeners; no stream, no cached sub-states, idle.
  GPeripheral(const GPeripheral& other);
  GPeripheral& operator=(const GPeripheral& other);
  ~GPeripheral() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // ---- chain operations -------------------------------------------------------------------------------
  // A copy whose states and configuration are deep copies; owned by the caller.
  virtual GPeripheral* Clone() const;
  // Every attribute of the current state accepts the visitor; the last non-zero result, else 0.
  int16_t Accept(MPeripheralHooks& visitor) override;
  // The one entry through which a command reaches a node; answers the command that goes on.
  virtual GCountedPtr Submit(const GCountedPtr& command);

  virtual void SetDefaultState(GState* state);
  virtual void SetCurrentState(GState* state);
  virtual void SetConfiguration(GObject* configuration);
  // Install a new empty state (configuration) and answer the previous one, owned by the caller (the
  // object itself when this node was its only holder, else a copy).
  virtual GObject* ResetDefaultState();
  virtual GObject* ResetCurrentState();
  virtual GObject* ResetConfiguration();
  virtual void Reset();
  virtual void SetName(std::string name);

  // Plays the command on this node; a non-zero hook result answers a new GErrorCommand instead.
  virtual GCountedPtr Process(const GCountedPtr& command);
  // Submits the elements of a command list to this node one by one; answers the list, or the error of
  // the first element that fails.
  virtual GCountedPtr ProcessComposite(const GCountedPtr& command);
  virtual void MergeStateAttribute(GState* state);
  virtual void FlushStateChanges(int32_t key);
  virtual void AddListener(GPeripheral* node);
  virtual void RemoveListener(GPeripheral* node);
  virtual void OnConfigurationChanged(GPeripheral* source);
  // The cached sub-state for 244, 246 and 256 (found or made in the current state); the current state
  // itself for any other key.
  virtual GState* GetSubState(int32_t key);

  virtual void EnterDocument() { phase_ = kInDocument; }
  virtual void EnterPage() { phase_ = kInPage; }
  virtual void LeaveDocument() { phase_ = kIdle; }
  virtual GState* GetCurrentState() const { return current_.As<GState>(); }
  GState* GetDefaultState() const override { return default_.As<GState>(); }
  GObject* GetConfiguration() const override { return configuration_.Get(); }
  virtual std::string GetName() const { return name_; }
  virtual bool IsInDocument() const { return phase_ == kInDocument; }
  virtual bool IsInPage() const { return phase_ == kInPage; }

  virtual int SupportsPageScaling() { return 1; }
  virtual GPageScale GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state,
                                  int32_t page_number, int32_t& mode);
  // The page transformations the node applies; every concrete node says.
  virtual uint32_t GetTransformFlags() = 0;

  // ---- hooks that move the phase ----------------------------------------------------------------------
  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  // Aborts an owned stream (the node keeps it) and answers the abort's result.
  int16_t OnJobAbort(GJobAbort* command) override;

  // ---- fields -----------------------------------------------------------------------------------------
  bool IsActive() const { return active_ != 0; }
  void Activate() { active_ = 1; }
  void Deactivate() { active_ = 0; }
  int32_t GetPhase() const { return phase_; }
  int32_t GetAddOnListId() const { return addon_list_id_; }
  int32_t GetAddOnKind() const { return addon_kind_; }
  int32_t GetAddOnMode() const { return addon_mode_; }
  const std::vector<GPeripheral*>& GetListeners() const { return listeners_; }

  // The job's output stream; an owned one is closed and deleted by this node (DeleteOutputStream).
  GOutputStream* GetOutputStream() const { return stream_; }
  int32_t OwnsOutputStream() const { return owns_stream_; }
  // Replaces the stream (an owned one held before is deleted without closing).
  void SetOutputStream(GOutputStream* stream, bool owns);
  // Deletes an owned stream without closing it, and forgets the stream.
  void DeleteOutputStream();

 protected:
  // The holders, for composites that install their own objects too.
  GCountedPtr& CurrentSlot() { return current_; }
  GCountedPtr& DefaultSlot() { return default_; }
  GCountedPtr& ConfigurationSlot() { return configuration_; }
  void ForgetSubStates() { graphic_ = page_ = document_ = nullptr; }
  // Answers the previous object for a reset: the object itself when `slot` was its only holder, else a
  // copy; then installs `fresh`.
  static GObject* Exchange(GCountedPtr& slot, GObject* fresh);

 private:
  void CopyFrom(const GPeripheral& other);
  void Listen(GPeripheral* source) { sources_.push_back(source); }
  void StopListening(GPeripheral* source);
  void DetachFromAll();

  std::string name_;
  GOutputStream* stream_ = nullptr;
  int32_t owns_stream_ = 0;
  std::vector<GPeripheral*> listeners_;
  std::vector<GPeripheral*> sources_;  // nodes whose listener list holds this node
  GState* graphic_ = nullptr;
  GState* page_ = nullptr;
  GState* document_ = nullptr;
  int32_t phase_ = kIdle;
  int32_t addon_list_id_ = attrid::kAddOnList;
  int32_t addon_kind_ = kDefaultAddOnKind;
  int32_t addon_mode_ = kNoAddOns;
  GCountedPtr current_;
  GCountedPtr default_;
  GCountedPtr configuration_;
  int32_t active_ = 1;
};

// Whether a command is a list (or holds drawing commands) that a node expands element by element.
bool HasCommandChildren(GObject* command);
