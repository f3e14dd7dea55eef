#pragma once
// Quick Sets: named presets of the document settings, kept in a pool that the property sheet loads once
// from the printer's data (and, for a per-user sheet, from the user's own registry store) and stores again
// after each Save and Delete and at the sheet's end when it changed.
//
// The pool is a composite 0x40000047 of entries: composites with id 0 holding copies of the settings that
// the template 375 names and the last sheet's type, the name 376, optionally the user mark 1124 and a custom
// size 0x40000018 for each saved size among the paper and the fit target paper (its name and size, by which
// the size is found again where a form deleted in front of it moved its code). Names
// are unique; a new entry replaces one of the same name. The default entry " Default Print Settings" is
// made from the template; its leading blank sorts it first.
//
// Stored pools are outside input: anything but a composite 0x40000047 of composites loads as an empty pool.
// A store re-reads what is stored and applies this sheet's renames, additions and deletions by name on top,
// so that two sheets of one printer keep each other's presets: a rename renames the set as the store holds
// it then, and is refused when another sheet renamed or deleted that set meanwhile.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "runtime/liststore.h"
#include "feature.h"
#include "uictx.h"

class GPrinterEnvironment;

namespace quickset {
// A new name is refused when the pool already holds more than this many entries.
constexpr uint32_t kLimit = 25;
// The longest name the combo takes.
constexpr size_t kMaxNameLength = 40;
inline constexpr char kDefaultName[] = " Default Print Settings";
inline constexpr const char16_t* kSharedStore = liststore::kQuickSetPool;
inline constexpr char16_t kAdminStore[] = u"RVXQuickset";
// Output bins, sources and units the entries use.
constexpr int16_t kBinPrinterChoice = 1;
constexpr int16_t kSourcePrinterChoice = 19;
constexpr int16_t kSourceEnvelopeFeeder = 5;
constexpr int16_t kSourceTray1 = 1;
constexpr int16_t kUnitInches = 1;
constexpr int16_t kUnitMillimetres = 2;
// Texts of the resource module.
constexpr uint32_t kTooManyText = 11012;
constexpr uint32_t kDefaultNameText = 11052;
constexpr uint32_t kReplaceText = 11053;
constexpr uint32_t kCannotReplaceText = 11054;
constexpr uint32_t kTooLongText = 11055;
constexpr uint32_t kCaptionText = 11056;
constexpr uint32_t kNotSavedText = 11961;
constexpr uint32_t kNotRenamedText = 11965;
// The cause of a store refused because a set this sheet renamed is no longer stored under the name it had.
constexpr DWORD kRenamedSetGone = ERROR_NOT_FOUND;
constexpr uint32_t kNamePromptText = 11057;
constexpr uint32_t kDeleteText = 13600;
constexpr uint32_t kDeleteCaptionText = 13601;
constexpr uint32_t kTypeNameText = 14130;

// The entry's name (376), empty without one.
std::string EntryName(GObject* entry);
// Whether the entry belongs to the user's own pool (1124 = 1).
bool IsUserEntry(GObject* entry);
// The entry of the pool with that name, or none.
GAttributeComposite* FindEntry(GAttributeComposite* pool, const std::string& name);
// Takes the entry with that name out of the pool and deletes it; true when there was one.
bool RemoveEntry(GAttributeComposite* pool, const std::string& name);
// Whether two entries hold the same values, leaving out their names and user marks.
bool SameSettings(GObject* a, GObject* b);
// Puts the user's entries into the shared pool: each marked as the user's, replacing a shared entry of the
// same name.
void MergeUserPool(GAttributeComposite* shared, GAttributeComposite* user);
// A new pool of copies of the user's entries.
GCountedPtr SelectUserQuickSets(GAttributeComposite* pool);
// Whether the sheet keeps the user's own entries (per user, on an OS of major version 5 or more).
bool UsesUserStore(bool perUser);
// The stored pool of the printer, merged with the user's in per-user mode; a new empty pool (`created`)
// when nothing usable is stored.
GCountedPtr LoadPool(GPrinterEnvironment* environment, bool perUser, bool* created);
// Stores the pool, in one transaction under the lock: the store is read again, the sheet's renames since
// `base` (in their order) are applied to the sets as it holds them, then the changes from `base` (the pool
// as last loaded or stored; none: everything is new) to `pool` by name. Per user, only the user's entries
// go to the user's store. 1 on success, 0 otherwise (the cause the last error). A rename whose set the
// store no longer holds under its name (another sheet renamed or deleted it) refuses the whole store with
// kRenamedSetGone, and the pool is then the store's as it stands.
int SaveQuickSetPool(GAttributeComposite* pool, GAttributeComposite* base, bool perUser,
                     GPrinterEnvironment* environment, const std::vector<Rename>& renames = {});

// Why a name typed for a new Quick Set is refused.
enum class NameCheck { kGood, kEmpty, kTooLong, kDefault };
// Trims blanks from both ends of the name and checks it; the default name is refused in any case.
NameCheck CheckName(std::string& name);
}  // namespace quickset

// What the Quick Sets groups of all pages of a sheet show: which entry (or typing) the group is in, the
// name being typed, the default entry's name and the prompt shown in the combo.
struct GQuickSetWrapperState {
  int16_t state = 0;  // quickset::WrapperState
  bool firstTime = true;
  std::string typed;
  std::string defaultName = quickset::kDefaultName;
  std::string prompt;
  // The scanner mark (918) the default entry was made for.
  int16_t scanner = 0;
  int useCount = 0;
};

// The state the Quick Sets features of all pages of a sheet share, kept in the context's registry.
class GQuickSetState : public GUIShared {
 public:
  int useCount = 0;
  std::string lastName;
  uint32_t limit = quickset::kLimit;
  GQuickSetWrapperState wrapper;
};

class GQuickSetFeature : public GFeature {
 public:
  explicit GQuickSetFeature(GUIContext* context);
  ~GQuickSetFeature() override;

  int16_t GetState() override { return 0; }
  uint16_t GetAccess() override;

  // The sheet's pool (loaded on first use; a new pool gets the predefined sets once).
  GAttributeComposite* GetPool();
  GAttributeComposite* FindQuickSet(const std::string& name);
  // A new entry of the current settings.
  std::unique_ptr<GAttributeComposite> SnapshotSettings();
  bool MatchesCurrentSettings(const std::string& name);
  // The default entry under that name, from the template, the locale and the administrator's set.
  void StoreDefaultEntry(const std::string& name);
  // The current settings under the name; false (after message 11012) when the pool is full.
  bool AddQuickSet(const std::string& name);
  // Writes the entry into the settings; false when there is none of that name.
  bool ApplyQuickSet(const std::string& name);
  void DeleteQuickSet(const std::string& name);
  void RenameQuickSet(const std::string& newName);
  // Whether the entry fits the printer as configured.
  bool IsApplicable(const std::string& name);
  bool IsApplicable(GObject* entry);
  bool CanEdit();
  // Save's check of a typed name (trimmed in place): an empty one or one of blanks asks for nothing (the
  // caller prompts); one too long is refused with kTooLongText and the default name with
  // kCannotReplaceText; an existing name, a shared one in per-user mode too, is replaced only when the user
  // answers Yes to kReplaceText. True when the name may be saved.
  bool ConfirmSaveName(std::string& name);
  // The output-bin rule on an entry that holds 248.
  void ApplyOutputBinRule(GObject* entry);

  // An entry's unit of sizes (285) when it is 0: inches or millimetres by the user's locale.
  void SetUnitFromLocale(GObject* entry);
  // The name of the administrator's default Quick Set (string id 1224 of the settings); empty without one.
  std::u16string AdminDefaultName();
  // The current Quick Set's name (376) and edit mark (377).
  std::string CurrentName();
  void SetCurrentName(const std::string& name);
  void SetEdited(bool edited);

  GQuickSetState* GetShared() const { return state_; }

 private:
  void AddPredefinedQuickSets(GAttributeComposite* pool);
  // Puts into the entry (0x40000018) the saved size that each of its size codes (the paper, the fit target
  // paper) stands for, in place of those it holds.
  void AddSizeObjects(GObject* entry);
  // A copy of the entry with its saved sizes found again on the printer by the names and sizes it keeps.
  GCountedPtr ResolvedEntry(GObject* entry);
  int16_t Setting(int32_t id, bool* present = nullptr);

  GQuickSetState* state_ = nullptr;
};
