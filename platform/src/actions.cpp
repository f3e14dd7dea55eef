// The control interface of the headless windows: the read-only view of the window tree, Describe, the
// naming rule, and the actions a person does on a dialog.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "headless.h"
#include "winplat/dialogcontrol.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "wintable.h"

namespace winplat::control {

// Each factory fills only the fields that its kind needs; Runner::Run switches on the kind and
// reads text, number, y or call accordingly.
Action Action::Set(std::u16string control, std::u16string value) {
  Action a;
  a.kind = Kind::SetValue;
  a.control = std::move(control);
  a.text = std::move(value);
  return a;
}
// Shares the fields of Set and changes only the kind, which Runner passes on as itemOnly: a combo
// box one can type in then refuses a value missing from its list.
Action Action::SetItem(std::u16string control, std::u16string value) {
  Action a = Set(std::move(control), std::move(value));
  a.kind = Kind::SetItem;
  return a;
}
Action Action::Press(std::u16string control) {
  Action a;
  a.kind = Kind::Click;
  a.control = std::move(control);
  return a;
}
Action Action::Pick(std::u16string control, std::u16string item) {
  Action a;
  a.kind = Kind::Choose;
  a.control = std::move(control);
  a.text = std::move(item);
  return a;
}
Action Action::Enter(std::u16string control, std::u16string text) {
  Action a;
  a.kind = Kind::Type;
  a.control = std::move(control);
  a.text = std::move(text);
  return a;
}
// The sign gives the direction and the magnitude the number of presses: -3 becomes three presses
// with delta -1, and 0 presses nothing.
Action Action::Step(std::u16string control, int steps) {
  Action a;
  a.kind = Kind::Arrow;
  a.control = std::move(control);
  a.number = steps;
  return a;
}
Action Action::Slide(std::u16string control, int position) {
  Action a;
  a.kind = Kind::Drag;
  a.control = std::move(control);
  a.number = position;
  return a;
}
// The point is in client coordinates of the dialog, with x kept in number and y in its own field.
// ClickAt makes the screen position from it.
Action Action::At(int x, int y) {
  Action a;
  a.kind = Kind::ClickAt;
  a.number = x;
  a.y = y;
  return a;
}
Action Action::Answer(int answer) {
  Action a;
  a.kind = Kind::AnswerMessageBox;
  a.number = answer;
  return a;
}
// The function receives the dialog's handle and cannot report a failure: Runner answers success
// after the call, and also when the function is empty.
Action Action::Run(std::function<void(HWND dialog)> call) {
  Action a;
  a.kind = Kind::Call;
  a.call = std::move(call);
  return a;
}
// A page belongs to a sheet, so Runner refuses this kind on a plain dialog with a message, as it
// does the kind of PressHelp.
Action Action::Page(std::u16string page) {
  Action a;
  a.kind = Kind::ShowPage;
  a.text = std::move(page);
  return a;
}
Action Action::PressHelp() {
  Action a;
  a.kind = Kind::Help;
  return a;
}

}  // namespace winplat::control

namespace {

using winplat::control::Action;
using winplat::detail::FindQuiet;
using winplat::detail::Kind;
using winplat::detail::LockWindows;
using winplat::detail::Window;

// Upper-cases a-z and the Latin-1 letters, which lie 32 above their capitals: 0xE9 becomes 0xC9.
// 0xF7 is the division sign, whose partner 0xD7 is no letter, and 0xFF is left out because its
// capital lies outside Latin-1. Other characters compare as they are.
char16_t Fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// A name as the naming rule compares it: '&' dropped ("&&" is one '&'), blanks and a trailing ':'
// dropped, case folded.
std::u16string Normal(std::u16string_view text) {
  // For example, "&File name : " loses the '&', then the trailing blank, the colon and the blank
  // before it, and ends as "FILE NAME".
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // The extra step of i consumes the second '&' of a pair, so "A && B" gives "A & B" and the
      // second one is not taken for a new mnemonic mark.
      if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += Fold(text[i]);
  }
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!out.empty() && blank(out.back())) out.pop_back();
  // Just one colon goes, so "Name::" keeps one. Blanks are stripped both before and after this
  // step because they may stand on either side of the colon.
  if (!out.empty() && out.back() == u':') out.pop_back();
  while (!out.empty() && blank(out.back())) out.pop_back();
  size_t start = 0;
  while (start < out.size() && blank(out[start])) ++start;
  return out.substr(start);
}

std::string Utf8(std::u16string_view text) { return winplat::Utf16ToUtf8(text); }

std::string Quote(std::u16string_view text) { return "\"" + Utf8(text) + "\""; }

// Statics showing an icon, a bitmap or owner-drawn content do not count as labels, so FindControl
// answers them themselves and not the control that follows.
bool IsLabel(const Window& w) {
  const DWORD type = w.style & SS_TYPEMASK;
  return w.kind == Kind::Static && type != SS_ICON && type != SS_BITMAP && type != SS_OWNERDRAW;
}

// A copy of what name lookup needs, taken under the lock so that it can be searched after the lock
// is released. The window may be gone by then, so users of the handle look it up again.
struct Control {
  HWND window;
  Kind kind;
  DWORD style;
  int id;
  std::u16string text;
  bool label;
};

// Keeps the order of the dialog's children, on which FindControl relies to pair a label with the
// control after it. A dialog that no longer exists gives an empty list.
std::vector<Control> ControlsOf(HWND dialog) {
  std::vector<Control> out;
  auto lock = LockWindows();
  Window* w = FindQuiet(dialog);
  if (w == nullptr) return out;
  for (HWND child : w->children) {
    if (Window* c = FindQuiet(child)) out.push_back({child, c->kind, c->style, c->id, c->text, IsLabel(*c)});
  }
  return out;
}

std::u16string DialogName(HWND dialog) {
  auto lock = LockWindows();
  Window* w = FindQuiet(dialog);
  return w != nullptr ? w->text : std::u16string();
}

// Answers the index of the first item whose name matches under the naming rule, so a later
// duplicate cannot be reached by text. -1 stands both for no match and for a window that is gone.
int FindItem(HWND control, const std::u16string& text) {
  auto lock = LockWindows();
  Window* w = FindQuiet(control);
  if (w == nullptr) return -1;
  const std::u16string wanted = Normal(text);
  for (size_t i = 0; i < w->items.size(); ++i) {
    if (Normal(w->items[i].text) == wanted) return static_cast<int>(i);
  }
  return -1;
}

// The whole text must be a decimal number that fits an int: "12x" fails because parsing stops at
// the 'x'. strtol itself accepts leading blanks and a sign. On failure value is left untouched.
bool ParseInt(std::u16string_view text, int& value) {
  std::string digits = Utf8(text);
  if (digits.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(digits.c_str(), &end, 10);
  if (end == nullptr || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// The button state a value names ("1", "checked", "off", ...); none for a value that names no state.
std::optional<UINT> ButtonState(const std::u16string& value) {
  // Normal folds to upper case, hence the capitals below: "on", "On" and "&On" all name the
  // checked state.
  const std::u16string v = Normal(value);
  if (v == u"1" || v == u"CHECKED" || v == u"TRUE" || v == u"YES" || v == u"ON") return BST_CHECKED;
  if (v == u"2" || v == u"INDETERMINATE") return BST_INDETERMINATE;
  if (v == u"0" || v == u"UNCHECKED" || v == u"FALSE" || v == u"NO" || v == u"OFF") return BST_UNCHECKED;
  // An empty result keeps a meaningless value apart from BST_UNCHECKED, which is 0.
  return std::nullopt;
}

// Whether the control shows the value as SetValue sets it: a button's state, a list's chosen item, an
// edit's text.
bool ShowsValue(HWND control, const std::u16string& value) {
  // A control without items gives -1 here; the edit and button cases below do not look at it.
  const int item = FindItem(control, value);
  auto lock = LockWindows();
  Window* w = FindQuiet(control);
  if (w == nullptr) return false;
  switch (w->kind) {
    case Kind::Edit:
    case Kind::RichEdit:
      // An edit's text must match exactly, case and '&' included, whereas items match by the
      // naming rule.
      return w->text == value;
    case Kind::ComboBox:
      // The low two style bits hold the combo box type. One that can be typed in may show text
      // that is not on its list, so the text is compared; if the value is an item, the selection
      // decides as for a list box.
      if ((w->style & 0x3) != CBS_DROPDOWNLIST && item < 0) return w->text == value;
      [[fallthrough]];
    case Kind::ListBox:
      return item >= 0 && w->selection == item;
    case Kind::Button:
      // A value that names no state gives an empty optional, which equals no actual state, so the
      // answer is false.
      return ButtonState(value) == std::optional<UINT>(w->check);
    default:
      return false;
  }
}

// Carries out one action on one dialog. Its methods answer an empty string for success and
// otherwise a message saying what failed. Only the dialog's handle is kept; the state of the
// windows is read afresh for each action.
class Runner {
 public:
  explicit Runner(HWND dialog) : dialog_(dialog) {}

  std::string Run(const Action& action) {
    using K = Action::Kind;
    // These kinds name no control, so they must be dealt with before the lookup below, which would
    // fail on their empty name.
    switch (action.kind) {
      case K::AnswerMessageBox:
        winplat::control::QueueMessageBoxAnswer(action.number);
        return {};
      case K::Call:
        if (action.call) action.call(dialog_);
        return {};
      case K::ClickAt:
        return ClickAt(action.number, action.y);
      case K::ShowPage:
      case K::Help:
        return "a page or Help of a sheet is not on a dialog";
      default:
        break;
    }
    HWND control = winplat::control::FindControl(dialog_, action.control);
    if (control == nullptr) return "no control " + Quote(action.control) + " on " + Where();
    // A greyed or hidden control that shows the value already is set to it: there is nothing to change.
    const bool live = IsWindowVisible(control) && IsWindowEnabled(control);
    // A disabled check box that is already checked accepts "on" here, while "off" goes on to the
    // refusal below.
    if (!live && (action.kind == K::SetValue || action.kind == K::SetItem) && ShowsValue(control, action.text)) return {};
    if (!IsWindowVisible(control)) return "control " + Quote(action.control) + " is hidden";
    if (!IsWindowEnabled(control)) return "control " + Quote(action.control) + " is disabled";
    // Only the four fields copied here are filled in. The lock's scope ends before any message is
    // sent to the control, so the code below works from this copy and not from the window itself.
    Window view;
    {
      auto lock = LockWindows();
      Window* w = FindQuiet(control);
      if (w == nullptr) return "control " + Quote(action.control) + " is gone";
      view.kind = w->kind;
      view.style = w->style;
      view.pos = w->pos;
      view.check = w->check;
    }
    const std::string name = Quote(action.control);
    switch (action.kind) {
      case K::Click:
        // A button gets a real click message. A static reports a click only if it has SS_NOTIFY;
        // without it nothing happens and the action still succeeds. Controls of other kinds just
        // take the focus.
        if (view.kind == Kind::Button) SendMessageW(control, BM_CLICK, 0, 0);
        else if (view.kind == Kind::Static && (view.style & SS_NOTIFY) != 0) winplat::detail::NotifyParent(control, STN_CLICKED);
        else if (view.kind != Kind::Static) SetFocus(control);
        return {};
      case K::Choose: {
        if (view.kind != Kind::ListBox && view.kind != Kind::ComboBox) return "control " + name + " has no items";
        const int index = FindItem(control, action.text);
        if (index < 0) return "no item " + Quote(action.text) + " in " + name;
        winplat::detail::ChooseItem(control, index);
        return {};
      }
      case K::Type:
        return Type(control, view, name, action.text);
      case K::Arrow:
        for (int i = 0; i < std::abs(action.number); ++i) {
          const int delta = action.number > 0 ? 1 : -1;
          if (view.kind == Kind::UpDown) winplat::detail::PressUpDownArrow(control, delta);
          else if (view.kind == Kind::ScrollBar || view.kind == Kind::Trackbar) winplat::detail::PressScrollArrow(control, delta);
          else return "control " + name + " has no arrows";
          // A press can make the dialog end itself. The remaining presses are then dropped and the
          // action counts as done.
          if (winplat::detail::DialogEnded(dialog_)) break;
        }
        return {};
      case K::Drag:
        if (view.kind != Kind::Trackbar && view.kind != Kind::ScrollBar) return "control " + name + " has no thumb";
        winplat::detail::DragThumb(control, action.number);
        return {};
      case K::SetValue:
      case K::SetItem:
        return SetValue(control, view, name, action.text, action.kind == K::SetItem);
      default:
        return {};
    }
  }

 private:
  std::string Where() const { return "the dialog " + Quote(DialogName(dialog_)); }

  std::string Type(HWND control, const Window& view, const std::string& name, const std::u16string& text) {
    // A drop-down list has no edit field, so typing into it means choosing the item with that
    // text.
    if (view.kind == Kind::ComboBox && (view.style & 0x3) == CBS_DROPDOWNLIST) {
      const int index = FindItem(control, text);
      if (index < 0) return "no item " + Quote(text) + " in " + name;
      winplat::detail::ChooseItem(control, index);
    } else if (view.kind == Kind::Edit || view.kind == Kind::RichEdit || view.kind == Kind::ComboBox) {
      SetFocus(control);
      // The whole old text is selected first so that the typed text replaces it. The combo box
      // message packs start 0 and end 0xFFFF into one parameter; the edit message takes 0 and -1
      // for the same selection.
      if (view.kind == Kind::ComboBox) SendMessageW(control, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
      else SendMessageW(control, EM_SETSEL, 0, -1);
      winplat::detail::TypeText(control, text);
    } else {
      return "control " + name + " takes no typing";
    }
    // Tabs out to finish the entry, but only while the control still has the focus: handlers run
    // by the typing may have moved it elsewhere.
    if (GetFocus() == control) winplat::detail::TabFrom(control);
    return {};
  }

  // `itemOnly`: a combo box one can type in takes the value only as an item it offers.
  std::string SetValue(HWND control, const Window& view, const std::string& name, const std::u16string& value,
                       bool itemOnly) {
    switch (view.kind) {
      case Kind::Edit:
      case Kind::RichEdit:
        SetFocus(control);
        SetWindowTextW(control, value.c_str());
        // Marks the text as changed, which setting it from code does not do; it has to follow
        // SetWindowTextW, since setting the text can clear the mark. Code that asks EM_GETMODIFY
        // then sees an edited field.
        SendMessageW(control, EM_SETMODIFY, TRUE, 0);
        return {};
      case Kind::ComboBox:
        // Free text is taken only if the combo box can be typed in, the caller allows it and no
        // item matches. Otherwise the value is chosen as an item, so that the selection changes
        // with it.
        if (!itemOnly && (view.style & 0x3) != CBS_DROPDOWNLIST && FindItem(control, value) < 0) {
          SetFocus(control);
          SetWindowTextW(control, value.c_str());
          // Setting the text from code does not tell the parent, so the two notifications that
          // typing causes are sent here, update before change.
          winplat::detail::NotifyParent(control, CBN_EDITUPDATE);
          winplat::detail::NotifyParent(control, CBN_EDITCHANGE);
          return {};
        }
        [[fallthrough]];
      case Kind::ListBox: {
        const int index = FindItem(control, value);
        if (index < 0) return "no item " + Quote(value) + " in " + name;
        winplat::detail::ChooseItem(control, index);
        return {};
      }
      // The state is reached by clicking and not by setting it, so the dialog's own click handlers
      // run as they would for a person.
      case Kind::Button: {
        const std::optional<UINT> state = ButtonState(value);
        if (!state) return "value " + Quote(value) + " is no state of " + name;
        const UINT wanted = *state;
        // Three clicks cover the full cycle of a three-state box: from checked to unchecked it
        // takes two, by way of indeterminate. A button already in the wanted state is not clicked
        // at all.
        for (int i = 0; i < 3 && SendMessageW(control, BM_GETCHECK, 0, 0) != static_cast<LRESULT>(wanted); ++i) {
          SendMessageW(control, BM_CLICK, 0, 0);
          if (winplat::detail::DialogEnded(dialog_)) return {};
        }
        // Reached without success by, for example, a two-state box asked for "indeterminate": its
        // clicks go only between checked and unchecked.
        if (SendMessageW(control, BM_GETCHECK, 0, 0) != static_cast<LRESULT>(wanted))
          return "control " + name + " cannot be set to " + Quote(value);
        return {};
      }
      case Kind::UpDown: {
        int target = 0;
        if (!ParseInt(value, target)) return "value " + Quote(value) + " is no number for " + name;
        int lower = 0, upper = 0;
        // This message returns the lower limit through the first pointer and the upper limit
        // through the second. Lower may exceed upper, which reverses the arrows.
        SendMessageW(control, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
        // Enough presses to cross the whole range in steps of one: 0 to 10 allows 11 rounds.
        const int steps = std::abs(upper - lower) + 1;
        for (int i = 0; i < steps; ++i) {
          const auto pos = static_cast<int>(SendMessageW(control, UDM_GETPOS32, 0, 0));
          if (pos == target) return {};
          // The up arrow moves towards upper, whichever limit is larger. With lower 10 and upper
          // 0, going from 3 to 7 gives true == false, so the down arrow is pressed and the number
          // rises.
          const bool up = (pos < target) == (upper >= lower);
          winplat::detail::PressUpDownArrow(control, up ? 1 : -1);
          if (winplat::detail::DialogEnded(dialog_)) return {};
          // A press that leaves the position unchanged means that further presses would not help
          // either, so the loop stops early.
          if (static_cast<int>(SendMessageW(control, UDM_GETPOS32, 0, 0)) == pos) break;
        }
        // Catches a target outside the range as well as one that the control's step jumps over.
        if (static_cast<int>(SendMessageW(control, UDM_GETPOS32, 0, 0)) != target)
          return "control " + name + " does not reach " + Quote(value);
        return {};
      }
      case Kind::Trackbar:
      case Kind::ScrollBar: {
        int target = 0;
        if (!ParseInt(value, target)) return "value " + Quote(value) + " is no number for " + name;
        winplat::detail::DragThumb(control, target);
        return {};
      }
      default:
        return "control " + name + " takes no value";
    }
  }

  std::string ClickAt(int x, int y) {
    POINT screen{x, y};
    ClientToScreen(dialog_, &screen);
    // The cursor is moved before any message goes out, so a handler that asks for the cursor
    // position finds the clicked point.
    SetCursorPos(screen.x, screen.y);
    // Answers the dialog itself for a point inside it that no child covers, and null for a point
    // outside it; hence the comparison with dialog_ further down.
    HWND child = ChildWindowFromPoint(dialog_, POINT{x, y});
    if (child == nullptr) return "point " + std::to_string(x) + "," + std::to_string(y) + " is outside " + Where();
    Kind kind = Kind::Plain;
    DWORD style = 0;
    RECT rect{};
    UINT itemHeight = 13;
    {
      auto lock = LockWindows();
      if (Window* c = FindQuiet(child)) {
        kind = c->kind;
        style = c->style;
        rect = c->rect;
        // Never below 1, because the height divides the click position in a list box.
        itemHeight = std::max<UINT>(c->itemHeight, 1);
      }
    }
    const bool live = child != dialog_ && IsWindowVisible(child) && IsWindowEnabled(child);
    // A click on a group box, or on a static without SS_NOTIFY, passes through to the dialog. The
    // same happens for a hidden or disabled child, which is not live.
    const bool transparent = (kind == Kind::Static && (style & SS_NOTIFY) == 0) ||
                             (kind == Kind::Button && (style & BS_TYPEMASK) == BS_GROUPBOX);
    if (live && !transparent) {
      SendMessageW(child, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
      if (kind == Kind::Button) {
        SendMessageW(child, BM_CLICK, 0, 0);
      } else if (kind == Kind::Static) {
        winplat::detail::NotifyParent(child, STN_CLICKED);
      } else if (kind == Kind::ListBox) {
        // The row under the point: with the list's top at 10 and items 13 high, y = 40 gives 30 /
        // 13 = 2, the third item. A click below the last item only sets the focus.
        const int index = static_cast<int>((y - rect.top) / static_cast<int>(itemHeight));
        const auto count = static_cast<int>(SendMessageW(child, LB_GETCOUNT, 0, 0));
        if (index >= 0 && index < count) winplat::detail::ChooseItem(child, index);
        else SetFocus(child);
      } else {
        SetFocus(child);
      }
      return {};
    }
    const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    // The dialog sees the order a mouse produces: cursor query, move, button down, button up.
    // MK_LBUTTON goes only with the press, since the button is no longer held at the release.
    SendMessageW(dialog_, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    SendMessageW(dialog_, WM_MOUSEMOVE, 0, at);
    SendMessageW(dialog_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(dialog_, WM_LBUTTONUP, 0, at);
    return {};
  }

  HWND dialog_;
};

std::string Rect(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

}  // namespace

namespace winplat::detail {

std::string RunAction(HWND dialog, const Action& action) { return Runner(dialog).Run(action); }

// Makes the naming rule available outside this unit, so that names elsewhere can be compared the
// same way as controls and items.
bool SameName(std::u16string_view a, std::u16string_view b) { return Normal(a) == Normal(b); }

}  // namespace winplat::detail

namespace winplat::control {

// Looks by text first and by id second, so a button captioned "5" wins over a control with id 5.
// Among equal texts the first child wins; the others can be reached by a unique id.
HWND FindControl(HWND dialog, const std::u16string& name) {
  const std::vector<Control> controls = ControlsOf(dialog);
  const std::u16string wanted = Normal(name);
  // A name such as "&" or ":" becomes empty under the naming rule and would otherwise match the
  // first control without text.
  if (!wanted.empty()) {
    for (size_t i = 0; i < controls.size(); ++i) {
      if (Normal(controls[i].text) != wanted) continue;
      // A label stands for the control after it: "name" finds the edit that follows the static
      // "&Name:". A label that comes last or is followed by another label is answered itself.
      if (controls[i].label && i + 1 < controls.size() && !controls[i + 1].label) return controls[i + 1].window;
      return controls[i].window;
    }
  }
  int id = 0;
  // The digit test is stricter than ParseInt, which would let a sign or leading blanks through; a
  // negative id therefore cannot be used as a name.
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) &&
      ParseInt(name, id)) {
    for (const Control& c : controls) {
      if (c.id == id) return c.window;
    }
  }
  return nullptr;
}

std::string RunActions(HWND dialog, const std::vector<Action>& actions) {
  for (size_t i = 0; i < actions.size(); ++i) {
    // Tested before each action, so a dialog ended by the last action is a success. If the second
    // of three ends it, the answer names action 3 of 3.
    if (winplat::detail::DialogEnded(dialog))
      return "the dialog ended before action " + std::to_string(i + 1) + " of " + std::to_string(actions.size());
    std::string failure = winplat::detail::RunAction(dialog, actions[i]);
    if (!failure.empty()) return failure;
  }
  return {};
}

bool ViewWindow(HWND window, WindowView& view) {
  auto lock = LockWindows();
  Window* w = FindQuiet(window);
  if (w == nullptr) return false;
  // Clears what an earlier call left in the view, above all the items, which are appended below.
  // If the window is gone, the caller's view stays as it was.
  view = WindowView{};
  view.window = window;
  view.parent = w->parent;
  view.className = w->className;
  view.id = w->id;
  view.style = w->style;
  view.exStyle = w->exStyle;
  view.rect = w->rect;
  view.text = w->text;
  // Takes the window's own style bit, so a child of a hidden dialog still counts as visible here.
  view.visible = (w->style & WS_VISIBLE) != 0;
  view.enabled = (w->style & WS_DISABLED) == 0;
  view.focused = GetFocus() == window;
  view.checked = w->check;
  for (const auto& item : w->items) view.items.push_back(item.text);
  view.selection = w->selection;
  view.position = w->pos;
  if (w->kind == Kind::UpDown && (w->style & UDS_SETBUDDYINT) != 0) {
    // What the buddy shows is the position a person sees (and the one the control takes up next).
    Window* buddy = FindQuiet(w->buddy);
    int shown = 0;
    std::u16string digits;
    if (buddy != nullptr)
      for (char16_t c : buddy->text)
        if (c != u',') digits += c;
    // Thousands separators were dropped above, so "1,234" reads as 1234. Text that is empty, no
    // number or outside the range leaves the stored position in place.
    if (!digits.empty() && ParseInt(digits, shown) && shown >= std::min(w->lower, w->upper) &&
        shown <= std::max(w->lower, w->upper))
      view.position = shown;
  }
  // An up-down range may run backwards, so the limits are put in order: lower 100 and upper 0 give
  // 0..100.
  view.minimum = std::min(w->lower, w->upper);
  view.maximum = std::max(w->lower, w->upper);
  view.buddy = w->buddy;
  view.background = w->background;
  view.repaints = w->repaints;
  view.children = w->children;
  if (w->kind == Kind::Button) {
    Window* parent = FindQuiet(w->parent);
    const DWORD type = w->style & BS_TYPEMASK;
    // The dialog's current default id decides when it is set; the button's own style counts only
    // when that id is 0.
    view.isDefault = parent != nullptr && (parent->defaultId != 0 ? parent->defaultId == w->id : type == BS_DEFPUSHBUTTON);
  }
  return true;
}

// Gives one line per child in child order, after a first line with the dialog's title; a dialog
// that is gone gives an empty string. Text that compares these lines depends on the order of the
// words added below.
std::string Describe(HWND dialog) {
  WindowView self;
  if (!ViewWindow(dialog, self)) return {};
  std::string out = "dialog " + Quote(self.text) + "\n";
  for (HWND child : self.children) {
    WindowView v;
    if (!ViewWindow(child, v)) continue;
    Kind kind = Kind::Plain;
    {
      auto lock = LockWindows();
      // A second lookup under its own lock: a child gone since ViewWindow stays Plain and gets
      // neither items nor a position.
      if (Window* w = FindQuiet(child)) kind = w->kind;
    }
    std::string line = Utf8(v.className) + " " + std::to_string(v.id) + " " + Quote(v.text);
    if (!v.visible) line += " hidden";
    if (!v.enabled) line += " disabled";
    if (v.checked == BST_CHECKED) line += " checked";
    if (v.checked == BST_INDETERMINATE) line += " indeterminate";
    if (v.isDefault) line += " default";
    if (v.focused) line += " focus";
    if (kind == Kind::ListBox || kind == Kind::ComboBox) {
      // The chosen item has a star before its quotes, as in: items "Red", *"Blue" for selection 1.
      line += " items";
      for (size_t i = 0; i < v.items.size(); ++i)
        line += std::string(i == 0 ? " " : ", ") + (static_cast<int>(i) == v.selection ? "*" : "") + Quote(v.items[i]);
      if (v.items.empty()) line += " none";
    }
    if (kind == Kind::UpDown || kind == Kind::Trackbar || kind == Kind::ScrollBar)
      line += " position " + std::to_string(v.position) + " of " + std::to_string(v.minimum) + ".." + std::to_string(v.maximum);
    if (v.buddy != nullptr) line += " buddy " + std::to_string(GetDlgCtrlID(v.buddy));
    out += line + " " + Rect(v.rect) + "\n";
  }
  return out;
}

// Asks the parent to paint an owner-drawn control into dc by sending it WM_DRAWITEM. A control of
// another style sends nothing.
void DrawControl(HWND control, HDC dc) {
  WindowView v;
  if (!ViewWindow(control, v)) return;
  Kind kind = Kind::Plain;
  UINT height = 13;
  // The item data is copied under the lock, which is released before the parent's drawing code
  // runs.
  std::vector<LPARAM> data;
  {
    auto lock = LockWindows();
    if (Window* w = FindQuiet(control)) {
      kind = w->kind;
      height = w->itemHeight;
      for (const auto& item : w->items) data.push_back(item.data);
    }
  }
  // Drawing uses the control's own coordinates, so the rectangle is moved to start at 0,0.
  const RECT client{0, 0, v.rect.right - v.rect.left, v.rect.bottom - v.rect.top};
  UINT state = (v.enabled ? 0 : ODS_DISABLED) | (v.focused ? ODS_FOCUS : 0);
  const auto send = [&](UINT type, UINT item, UINT itemState, RECT rect, LPARAM itemData) {
    // The structure lives only until this call returns, so a handler must not keep the pointer.
    DRAWITEMSTRUCT draw{type, static_cast<UINT>(v.id), item, ODA_DRAWENTIRE, itemState, control, dc, rect,
                        static_cast<ULONG_PTR>(itemData)};
    winplat::detail::SendToParent(control, WM_DRAWITEM, static_cast<WPARAM>(v.id), reinterpret_cast<LPARAM>(&draw));
  };
  if (kind == Kind::Button && (v.style & BS_TYPEMASK) == BS_OWNERDRAW) {
    send(ODT_BUTTON, 0, state | (v.checked != 0 ? ODS_SELECTED : 0), client, 0);
  } else if (kind == Kind::Static && (v.style & SS_TYPEMASK) == SS_OWNERDRAW) {
    send(ODT_STATIC, 0, state, client, 0);
  } else if ((kind == Kind::ListBox && (v.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0) ||
             (kind == Kind::ComboBox && (v.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0)) {
    const UINT type = kind == Kind::ListBox ? ODT_LISTBOX : ODT_COMBOBOX;
    for (size_t i = 0; i < data.size(); ++i) {
      // Rows are stacked at one height, also for the variable-height styles: with height 13, item
      // 2 covers 26 to 39. Items beyond the client area are sent too.
      const auto top = static_cast<LONG>(i * height);
      const bool selected = static_cast<int>(i) == v.selection;
      // Focus is shown only on the selected row, while the disabled state applies to each row.
      // With no selection, -1 matches no index.
      send(type, static_cast<UINT>(i), (selected ? ODS_SELECTED | (state & ODS_FOCUS) : 0) | (state & ODS_DISABLED),
           RECT{0, top, client.right, top + static_cast<LONG>(height)}, data[i]);
    }
  }
}

}  // namespace winplat::control
