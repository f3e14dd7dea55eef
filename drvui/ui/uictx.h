#pragma once
// GUIContext: the one object that the pages, dialogs, features, wrappers and rules of one property sheet
// share. It hands out views of the trees the sheet works on (the sheet's settings, the UI state inside
// them, the printer model's configuration and the printer's defaults), records every change of a setting
// so that the rules learn which ids changed and a change can be undone, keeps the option rules and runs
// them until the settings are stable, and does what a page asks of the outside world (Update Now, the
// printer-wide settings, the defaults, the environment's forms and paper checks).
//
// Change scopes. The dialog layer opens a scope (BeginChange) around every control message it routes and
// closes it (EndChange) after the rules have run and the wrappers were refreshed. The outermost BeginChange
// forgets the changes of the message before; every write through a settings view that alters a value
// records the value it had before (the change list) and its id (the changed-id list). CommitChanges writes
// the recorded values back: it undoes the current message's changes, which is how a rule rejects the
// user's change. Undo scopes (PushChangeScope / PopChangeScope) keep the oldest value of every setting
// changed while they are open, so that a modal dialog's Cancel restores what the dialog changed, rules'
// corrections included.
//
// Objects that features of a sheet share (and that a 16-bit UI-state value cannot hold) live in the
// context's registry under a key.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "runtime/prnenv.h"
#include "setview.h"
#include "winnt40/uiext.h"

class GMedia;
class GResourceMappingList;
class GRule;

// A path of composite ids from the settings root to the composite that holds an attribute.
using GChangePath = std::vector<int32_t>;

// The value of one setting before a change.
class GSettingChange {
 public:
  // `path`: where the change was addressed (none: found from the root); `home`: the ids of the composites
  // from the root to the attribute's parent when it was recorded, where an undo puts a removed one back.
  GSettingChange(std::unique_ptr<GAttribute> before, std::optional<GChangePath> path, GChangePath home);
  virtual ~GSettingChange();

  // Both hold the same value of the same id and both paths are absent, or both are present and equal
  // entry by entry.
  virtual bool Equals(const GSettingChange& other) const;

  int32_t GetId() const { return before_->GetId(); }
  const GAttribute& GetAttribute() const { return *before_; }
  const std::optional<GChangePath>& GetPath() const { return path_; }
  const GChangePath& GetHome() const { return home_; }

 private:
  std::unique_ptr<GAttribute> before_;
  std::optional<GChangePath> path_;
  GChangePath home_;
};

using GChangeList = std::vector<std::unique_ptr<GSettingChange>>;

// An object that the features of a sheet share, held by the context's registry.
class GUIShared {
 public:
  virtual ~GUIShared();
};

namespace quickset {
// A rename of a Quick Set made on the sheet: its name when the sheet read it, and its new name.
struct Rename {
  std::string from;
  std::string to;
};
}  // namespace quickset

namespace uictx {
// Answer of GetCommonResolution when the resolution list starts with unequal or missing resolutions.
constexpr int16_t kNoCommonResolution = 0x7FFF;
// First and last paper code of the custom sizes.
constexpr int16_t kFirstCustomCode = 0x4000;
constexpr int16_t kLastCustomCode = 17383;
// The configuration agent that Update Now starts from the driver's folder.
inline constexpr char kConfigAgent[] = "cfgagent.exe";
}  // namespace uictx

class GUIContext {
 public:
  // The plug-in's UI_CONFIGTOSETTINGS, which copies the results of a device query into the settings.
  using ConfigToSettingsProc = std::function<int16_t(GUIData* data)>;

  // For the GUIData of a sheet whose context is a printer environment: gives the settings a fresh, empty
  // UI-state composite (an old one is dropped) and builds the printer's defaults.
  explicit GUIContext(GUIData* data);
  GUIContext(const GUIContext&) = delete;
  GUIContext& operator=(const GUIContext&) = delete;
  // Stores the Quick Sets pool when it changed (unless discarded, or a store of it failed last: then the
  // sheet's driver learns the cause instead), then deletes the rules in their order, the change lists and
  // the defaults; the settings and the configuration stay the host's.
  virtual ~GUIContext();

  // ---- rules ---------------------------------------------------------------------------------------------
  // Runs the rules until no setting changes (at most 101 passes). Nothing runs without recorded changes
  // unless `full`; a pass that runs at all starts by initialising every rule. A call while the rules run
  // (from a rule's message box, say) returns at once. A rule that undoes the message's changes
  // (CommitChanges) ends its pass: the resolve starts again from the restored settings, so that no later
  // rule acts on a change that no longer exists.
  virtual void Resolve(bool full);
  // Appends a rule; the context owns it.
  virtual void AddRule(std::unique_ptr<GRule> rule);
  size_t GetRuleCount() const { return rules_.size(); }
  bool IsResolving() const { return resolving_; }

  // ---- change scopes -------------------------------------------------------------------------------------
  // Opens a change scope; the outermost one forgets the changes before it and makes the window active.
  virtual void BeginChange(HWND window);
  // Closes one; the outermost one clears the active window. Answers the nesting left (below 0 when more
  // scopes were closed than opened).
  virtual int16_t EndChange();
  // Writes the recorded values of the list back into the settings, newest first (so that a setting
  // written twice gets its oldest value), and sets the modified flag. A setting removed meanwhile is put
  // back where it was.
  virtual void ApplyChangeList(const GChangeList& list);
  // Undoes every change since the outermost BeginChange and forgets it.
  virtual void CommitChanges();
  // The first page message resolves every rule once; the sheet's OK (PSN_APPLY) puts the administrator's
  // locked settings back to the printer's values; every message goes on to the host's hook.
  virtual void OnPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Replaces the settings by the printer's defaults, keeping the UI state and the objects of the shared
  // user-interface data (366) and the extensions' settings (367).
  virtual void RestoreDefaults();
  // Records the present value of an attribute of the settings before it is written (path: where the write
  // was addressed, none for a search from the root).
  virtual void RecordChange(const GAttribute& attribute, const std::optional<GChangePath>& path);
  // Answers the flag.
  virtual bool SetModified(bool modified);
  // Undo scopes: Push opens one; Pop closes the newest and, with `apply`, restores the oldest value of
  // every setting changed while it was open. Pop without an open scope does nothing.
  virtual void PushChangeScope();
  virtual void PopChangeScope(bool apply);

  // ---- access and outside operations -----------------------------------------------------------------
  virtual bool IsPerUser() const;
  // Update Now: starts the configuration agent hidden and brings the device facts up to date through the
  // outside agent (over the mini installer when the model asks for it); the provider's result (0 success).
  virtual int16_t UpdateNow();
  // Applies the printer-wide settings to the printer model: the environment's answer.
  virtual int SaveSettings();
  // Access code (0 full, 1 none, 2 restricted); the effective one drops bit 1 for a per-user sheet.
  virtual uint16_t GetAccess() const;
  virtual uint16_t GetEffectiveAccess() const;
  virtual bool HasOpenMark() const;
  virtual GResourceMappingList* GetPaperMappings() const;
  virtual GResourceMappingList* GetModelPart84() const;
  // The dialog window of the outermost open change scope, or none.
  virtual HWND GetActiveWindow() const;
  // The modified flag while at most one scope is open; false inside nested scopes.
  virtual bool IsModified() const;
  // The environment's check of a paper code for the settings: 1 or 2 as it answers, anything else 0.
  virtual int16_t QueryEnvironment(int16_t paperCode);

  // ---- views ---------------------------------------------------------------------------------------------
  GSettingsView GetSettingsView();
  GSettingsView GetConfigurationView();
  GSettingsView GetUIStateView();
  GSettingsView GetDefaultsView();

  // ---- what the option classes use ------------------------------------------------------------------
  GPrinterEnvironment* GetEnvironment() const { return environment_; }
  GUIData* GetUIData() const { return data_; }
  GAttributeComposite* GetSettings() const { return settings_; }
  GObject* GetConfiguration() const { return configuration_; }
  GAttributeComposite* GetDefaults() const { return defaults_.get(); }
  int16_t GetPlatformCode() const;
  int EnumPaperSizes(GPrinterEnvironment::FormCallback callback, void* user, int check);
  int EnumForms(GPrinterEnvironment::FormCallback callback, void* user, int check);
  int EnumPrinterForms(GPrinterEnvironment::FormNameCallback callback, void* user);
  int FormExists(const std::u16string& name);
  int AddCustomForm(GObject* mediaList, GCustomMediaSize* media);
  int DeleteCustomForm(GObject* mediaList, GObject* media);
  // The UI-state composite (made again when something removed it).
  GAttributeComposite* GetUIState();
  void AddUIState(std::unique_ptr<GAttribute> attribute);
  std::unique_ptr<GObject> RemoveUIState(int32_t id);
  GObject* FindUIState(int32_t id);
  // The watermark list (378), the bin names (314) and the job's added entries (701) of the settings.
  GObject* GetDefaultSubtree();
  GObject* GetBinNameList();
  GObject* GetMediaNameList();
  // Whether the outside agent's provider is registered (313 of the installed options), 0 when unknown.
  int16_t GetQueryResult();
  // The resolution of the first entry of the resolution list when it is the same both ways, else 0x7FFF.
  int16_t GetCommonResolution();
  // The driver's help file in the folder of the user-interface library.
  std::u16string GetHelpFilePath();
  // The media of the custom size with that paper code at the resolution, kept in the UI state (replacing
  // the one before); none when the settings have no such size or its area cannot be computed.
  GMedia* MakeCustomPaperSize(int16_t code, int16_t xRes, int16_t yRes);
  // Whether the change list holds a change of the id addressed by that path.
  bool IsChangePending(int32_t id, const std::optional<GChangePath>& path) const;

  // The recorded changes and ids since the outermost BeginChange, and the open undo scopes.
  const GChangeList& GetChangeList() const { return changes_; }
  const std::vector<int32_t>& GetChangedIds() const { return changedIds_; }
  size_t GetScopeDepth() const { return scopes_.size(); }
  int16_t GetNesting() const { return nesting_; }

  // Objects that features share, by key (a UI-state id); Set replaces and deletes the one before.
  GUIShared* FindShared(int32_t key) const;
  void SetShared(int32_t key, std::unique_ptr<GUIShared> object);
  void RemoveShared(int32_t key);

  // ---- Quick Sets ----------------------------------------------------------------------------------------
  // The sheet's pool, loaded on first use (`created`: it was made new and empty then).
  GAttributeComposite* GetQuickSetPool(bool* created = nullptr);
  // Stores the pool (merged by name with what is stored meanwhile): 1 on success; 0 without a pool or
  // when the store failed (its cause the last error). After a failed store the sheet's end writes nothing
  // of the pool until a later store succeeds, which stores the whole pool.
  int SaveQuickSets();
  // Whether the pool differs from what was last loaded or stored.
  bool IsQuickSetPoolChanged() const;
  // A set of the pool renamed on the sheet: the next store renames the set as the store then holds it.
  void RecordQuickSetRename(const std::string& from, const std::string& to);
  // A cancelled sheet: its end stores nothing (Save and Delete have stored already).
  void DiscardQuickSetChanges() { quickSetsDiscarded_ = true; }
  // The administrator's Quick Set ("RVXQuickset" of the printer data), loaded once; none when absent.
  GAttributeComposite* LoadAdminQuickSets();

  // The plug-in's UI_CONFIGTOSETTINGS, which Update Now calls after the query (none: not called).
  void SetConfigToSettings(ConfigToSettingsProc proc) { configToSettings_ = std::move(proc); }

 private:
  void ClearChanges();
  // The ids of the composites from the settings root to the parent of that attribute, if it is in them.
  GChangePath HomeOf(const GObject* attribute) const;
  // Writes one recorded value back; puts a removed setting back at its home.
  void ApplyChange(const GSettingChange& change);

  GUIData* data_;
  GPrinterEnvironment* environment_ = nullptr;
  GObject* configuration_ = nullptr;
  GAttributeComposite* settings_ = nullptr;
  // The tree that RestoreDefaults made, held while the context lives.
  GCountedPtr settingsHold_;
  std::unique_ptr<GAttributeComposite> defaults_;
  std::vector<std::unique_ptr<GRule>> rules_;
  GChangeList changes_;
  std::vector<int32_t> changedIds_;
  std::vector<GChangeList> scopes_;
  int16_t nesting_ = 0;
  bool firstMessageDone_ = false;
  bool modified_ = false;
  bool resolving_ = false;
  // Counts CommitChanges calls, so that a resolve notices a rule that undid the message's changes.
  uint32_t undoCount_ = 0;
  HWND activeWindow_ = nullptr;
  GResourceMappingList* paperMappings_ = nullptr;
  GResourceMappingList* modelPart84_ = nullptr;
  GCountedPtr quickSetPool_;
  // The pool as last loaded or stored: what a store compares with to find this sheet's changes.
  GCountedPtr quickSetBase_;
  // The sheet's renames of sets since then, in their order.
  std::vector<quickset::Rename> quickSetRenames_;
  GCountedPtr adminQuickSet_;
  bool adminLoaded_ = false;
  bool quickSetsDiscarded_ = false;
  // The cause of the last store of the pool when it failed; none once a store succeeds.
  DWORD quickSetFailure_ = ERROR_SUCCESS;
  // A rename refused because another sheet renamed or deleted its set: the sheet ends with it even when
  // a later store succeeds.
  DWORD quickSetRefusal_ = ERROR_SUCCESS;
  std::map<int32_t, std::unique_ptr<GUIShared>> shared_;
  ConfigToSettingsProc configToSettings_;
};
