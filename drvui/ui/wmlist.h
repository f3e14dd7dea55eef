#pragma once
// The watermark list of a sheet and its editing model.
//
// The settings hold the list (378) of watermark records and the choice of one (383, 382, 1112). Every
// GWatermarkListFeature of a sheet shares one editing state: what is selected (none, a new record, a
// stored record, changed or not) and the working copy of the selected record, kept in the UI state so
// that a write to one of its fields is recorded under the field's id like any setting. The Effects
// page's "Edit..." button (GWatermarkEditWrapper) and the Watermark Details dialog work on it.
//
// Writes to the list are recorded as changes of the list; the dialog runs without an undo scope, so its
// edits outlast the dialog's Cancel and go with the sheet's.
#include <cstdint>
#include <span>
#include <string>

#include "feature.h"
#include "uictx.h"

class GObject;

namespace wmlist {

// The most records the list holds.
constexpr int16_t kLimit = 31;

// The editing state.
enum EditState : int16_t {
  kNothing = 0,     // the entry " (none)" is selected
  kNewRecord = 1,   // a new record, untouched
  kNewTyped = 2,    // a new record whose message was typed
  kStored = 3,      // a stored record is selected
  kStoredEdited = 4 // a stored record was changed
};

// Where a record comes from (1125).
constexpr int16_t kSharedRecord = 1;
constexpr int16_t kOwnRecord = 2;

// The angle kinds of the dialog.
constexpr int16_t kHorizontal = 0;
constexpr int16_t kDiagonal = 1;
constexpr int16_t kCustomAngle = 4;

// String-table entries of the list and the dialog.
constexpr uint32_t kNoneString = 11060;
constexpr uint32_t kNumberMarkString = 11072;
constexpr uint32_t kUntitledString = 11029;
constexpr uint32_t kListFullString = 11081;
constexpr uint32_t kRegularString = 11061;
constexpr uint32_t kBoldItalicString = 11064;
constexpr uint32_t kGrayString = 11067;
constexpr uint32_t kLightestString = 11089;
constexpr uint32_t kVeryLightString = 11090;
constexpr uint32_t kDarkestString = 11097;

// " (none)" as the resources give it (the driver's own text without them).
std::u16string NoneText();
// The string-table text, or `fallback` when the resources lack it.
std::u16string LoadText(uint32_t id, const char16_t* fallback);

// The value mappings of the dialog's choices: the value a choice writes and the choice that shows a value.
int16_t ShadeOfString(uint32_t stringId);
uint32_t StringOfShade(int16_t shade);
int16_t StyleOfString(uint32_t stringId);
uint32_t StringOfStyle(int16_t style);
struct GColor {
  int16_t red;
  int16_t green;
  int16_t blue;
};
GColor ColorOfString(uint32_t stringId);
uint32_t StringOfColor(const GColor& color);
// The colour items on a colour printer in their order ("Gray" first), and their swatch colours.
std::span<const uint32_t> ColorStrings();
uint32_t SwatchOfString(uint32_t stringId);

}  // namespace wmlist

// The editing state that the list features of a sheet share.
class GWatermarkListState : public GUIShared {
 public:
  int16_t limit = wmlist::kLimit;
  int16_t state = wmlist::kNothing;
  int useCount = 0;
};

class GWatermarkListFeature : public GFeature {
 public:
  explicit GWatermarkListFeature(GUIContext* context);
  ~GWatermarkListFeature() override;

  // Builds the built-in records when the list is empty, in the font of the resources' code page.
  void EnsureDefaults();
  void EnsureDefaults(uint16_t codePage, int32_t platformCategory);
  // Whether the list (with an unsaved new record) is full; publishes the tip of "New".
  bool IsListFull();
  // The list's record of that name (byte for byte), or none.
  GObject* FindByName(const std::string& name);
  // Chooses the name: 383 and its number (1112).
  void SelectByName(const std::string& name);
  // The working copy becomes a copy of the chosen record (of " (none)" when the name is gone).
  void LoadWorkingCopy();
  // Adds a new or changed working copy to the list and chooses it.
  void CommitWorkingCopy();
  // Removes the chosen stored record and chooses none.
  void DeleteSelected();
  void SetMessage(const std::string& text);
  // Names the working copy after its message, unlike every other record of the list.
  void SetUniqueName();
  // On a sheet with the open mark the working copy becomes the user's own.
  void MarkOwn();
  void SetFontName(const std::string& name);
  void SetCharset(int16_t charSet);
  void SetStyle(uint32_t stringId);
  void SetShade(uint32_t stringId);
  void SetColor(uint32_t stringId);
  void SetSize(int16_t points);
  void SetAngleKind(int16_t kind);
  void SetAngle(int16_t degrees);
  // 382 from the chosen name: none for no name, else every page unless the first page only was chosen.
  void SetPagesFromName();
  void SetEditMark(int16_t value);
  bool CanEdit();

  int16_t GetEditState() const { return shared_->state; }
  void SetEditState(int16_t state) { shared_->state = state; }
  // The working copy (in the UI state), or none before the first load.
  GObject* GetWorkingCopy();
  std::string GetWorkingString(int32_t id);
  int16_t GetWorkingValue(int32_t id);
  std::string GetChosenName();
  GObject* GetList();
  // Whether the choice, the list or a field of the working copy changed since the change scope opened.
  bool IsWorkingCopyChanged();

 private:
  // Writes a field of the working copy, recording the change under the working copy's path; `edits`
  // turns a selected stored record into a changed one.
  void SetWorkingValue(int32_t id, int16_t value, bool edits);
  void SetWorkingString(int32_t id, const std::string& text, bool edits);
  void MarkEdited(bool edits);
  void RecordListChange();

  GWatermarkListState* shared_ = nullptr;
};
