#pragma once
// GRule: the base of the option rules, small objects that each own one constraint between options. The
// GUIContext runs them after every change (GUIContext::Resolve): a rule reads the settings through a
// settings view, may correct them, and publishes its verdict as UI-state values that the features read
// (the state of an option's controls, the state and message of a feature tip).
//
// RegisterOptionRules creates the option rules of a sheet in their fixed order, the order of every pass:
// later rules see the corrections of earlier ones, and the lock rule comes last so that its messages stand.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "winplat/types.h"

class GObject;
class GUIContext;

namespace uirule {
// Caption of the conflict messages: "Incompatible Options".
constexpr uint32_t kConflictCaption = 5100;
// The tip message that greys an option without showing a tip.
constexpr uint16_t kGreyWithoutTip = 11902;
// Tip messages that several rules show.
constexpr int16_t kSetScaleTo100 = 5108;        // "% of Normal Size" back to 100
constexpr int16_t kSetOnePagePerSheet = 5109;   // "Pages Per Sheet" back to 1
constexpr int16_t kTurnBookletOff = 5115;
constexpr int16_t kTurnFitToPageOff = 5135;
constexpr int16_t kLockedByAdministrator = 5200;
constexpr int16_t kTurnDuplexOff = 5408;
}  // namespace uirule

class GRule {
 public:
  explicit GRule(GUIContext* context) : context_(context) {}
  GRule(const GRule&) = delete;
  GRule& operator=(const GRule&) = delete;
  virtual ~GRule();

  // Brings the rule's UI-state values to their neutral state (every resolve that runs starts with it).
  virtual void Initialize();
  // Checks the constraint: `changed` holds the ids written since the last pass, in order, duplicates
  // allowed; `full` asks for a check whatever changed.
  virtual void Evaluate(const std::vector<int32_t>& changed, bool full) = 0;
  // Raises the UI-state value to n when n is greater (signed 16 bits), creating it with n when missing.
  virtual void RaiseValue(int32_t id, int16_t n);
  // Sets the UI-state value to 0, creating it when missing.
  virtual void ClearValue(int32_t id);
  // Whether the administrator locked the setting of that id (the locked list 1102 anywhere in the
  // settings holds a value equal to the id).
  virtual bool IsValueInList(int32_t id);

  // A message box through the UI's message-box routine.
  int ShowMessage(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);
  GUIContext* GetContext() const { return context_; }

 protected:
  // The conflict procedure of a rule that would correct the setting `settingId` after the user's change:
  // when that setting is locked, the locked text is shown (OK only) and the change is undone; otherwise
  // the text asks OK or Cancel, and Cancel undoes the change. True when the rule may apply its correction.
  // Texts and the caption ("Incompatible Options") are strings of the resource module; the owner is the
  // window of the open change scope.
  bool ConfirmCorrection(uint32_t textId, uint32_t lockedTextId, int32_t settingId);
  // Shows the text with OK only and undoes the change (a rule that refuses a change of its own setting).
  void RefuseChange(uint32_t textId);

 private:
  int ShowConflict(uint32_t textId, UINT buttons);

  GUIContext* context_;
};

// Creates the option rules of the sheet and adds them to the context in their order; the rendering-mode
// rule only for a PCL 5e output device (the printer model's output-language object).
void RegisterOptionRules(GUIContext& context, GObject* outputDevice);
