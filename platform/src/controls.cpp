// The standard controls of the headless windows: buttons, statics, edits (rich edits alike), combo boxes,
// list boxes, scroll bars, up-downs and trackbars, with the messages programs send them and the
// notifications they send their parents. State changes happen under the table's lock; notifications are
// sent after it is let go.
#include <algorithm>
#include <cstring>
#include <string>

#include "winplat/commctrl.h"
#include "winplat/errors.h"
#include "wintable.h"

namespace winplat::detail {
namespace {

// Case folding covers ASCII letters and the Latin-1 range 0xE0 to 0xFE, where the capital sits 32
// below: 0xE9 becomes 0xC9. 0xF7 is the division sign, not a letter, so it is left out. Other
// characters come back unchanged, 0xFF among them, since its capital lies outside Latin-1.
char16_t Fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Orders by folded UTF-16 units, not by any language's rules. When one text is the beginning of
// the other, the shorter sorts first. Letters fold upwards, so an underscore (0x5F) sorts after
// them.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The length test comes first so that a text shorter than the prefix is refused. An empty prefix
// matches every text.
bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Takes a copy up to the terminator, so the caller's buffer need not outlive the message. A null
// pointer reads as an empty text.
std::u16string TextOf(LPARAM lParam) {
  const auto* text = reinterpret_cast<LPCWSTR>(lParam);
  return text != nullptr ? std::u16string(text) : std::u16string();
}

// The message carries no buffer size, so the caller must provide room for the text and its
// terminator, having asked for the length first. The answer leaves the terminator out; -1 for a
// null buffer has the same value as CB_ERR and LB_ERR.
LRESULT CopyOut(const std::u16string& text, LPARAM buffer) {
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (out == nullptr) return -1;
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  out[text.size()] = 0;
  return static_cast<LRESULT>(text.size());
}

// Replaces the selection of an edit field with the text, within the limit. Answers false when the text
// would pass the limit (nothing changes then).
bool ReplaceSelection(Window& w, std::u16string_view insert) {
  // The offsets are clamped before use because they can outlast the text they were set for:
  // CB_RESETCONTENT clears a combo's text but leaves its selection alone.
  const size_t start = std::min(w.selStart, w.text.size()), end = std::min(std::max(w.selEnd, start), w.text.size());
  // The limit is tested against the length after the selection is gone. With a limit of 5, five
  // characters and two of them selected, inserting two gives 5 - 2 + 2 = 5 and passes; inserting
  // three is refused.
  if (w.text.size() - (end - start) + insert.size() > w.limit) return false;
  w.text.replace(start, end - start, insert);
  w.selStart = w.selEnd = start + insert.size();
  w.modified = true;
  return true;
}

// Typing into an edit field: a character replaces the selection, backspace removes the selection or the
// character before the caret. Answers the notification to send: 0 none, 1 changed, 2 limit reached.
int TypeChar(Window& w, char16_t c, bool numberOnly) {
  // Backspace is itself a control character, so it must be tested before the filter for those
  // below. Coming first also lets it work in number-only fields.
  if (c == VK_BACK) {
    size_t start = std::min(w.selStart, w.text.size()), end = std::min(std::max(w.selEnd, start), w.text.size());
    if (start == end) {
      // With the caret at the very start there is nothing to remove, so neither the modified flag
      // nor the parent hears of it.
      if (start == 0) return 0;
      --start;
    }
    w.text.erase(start, end - start);
    w.selStart = w.selEnd = start;
    w.modified = true;
    return 1;
  }
  if (c < 0x20) return 0;
  if (numberOnly && (c < u'0' || c > u'9')) return 0;
  return ReplaceSelection(w, std::u16string_view(&c, 1)) ? 1 : 2;
}

// Follows the conventions of EM_SETSEL: a start of -1 collapses the selection to its end, and a
// negative end means the end of the text. In a text of five characters, (0, -1) selects 0 to 5 and
// (4, 2) is turned round to 2 to 4. Offsets past the text are cut back to its length.
void SetSelection(Window& w, WPARAM wParam, LPARAM lParam) {
  const auto start = static_cast<int>(static_cast<INT_PTR>(wParam)), end = static_cast<int>(lParam);
  if (start == -1) {
    w.selStart = w.selEnd;
    return;
  }
  size_t s = static_cast<size_t>(std::max(start, 0)), e = end < 0 ? w.text.size() : static_cast<size_t>(end);
  s = std::min(s, w.text.size());
  e = std::min(e, w.text.size());
  if (s > e) std::swap(s, e);
  w.selStart = s;
  w.selEnd = e;
}

// The button type is a number in the low style bits, not a set of flags, so it has to be masked
// out and compared whole.
bool IsRadio(const Window& w) {
  const DWORD type = w.style & BS_TYPEMASK;
  return w.kind == Kind::Button && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// Unchecks the other radio buttons of the button's group: from the control with WS_GROUP at or before it
// to the control before the next one with WS_GROUP.
void UncheckGroup(HWND button) {
  // The table's lock must already be held, as it is in BM_CLICK: the children are walked here
  // without taking it.
  Window* self = FindQuiet(button);
  Window* parent = self != nullptr ? FindQuiet(self->parent) : nullptr;
  if (parent == nullptr) return;
  const auto& children = parent->children;
  const auto at = std::find(children.begin(), children.end(), button);
  if (at == children.end()) return;
  auto first = at;
  // Walks back until a child with WS_GROUP or the first child of the parent, so a dialog that sets
  // the style nowhere counts as one group.
  while (first != children.begin()) {
    Window* c = FindQuiet(*first);
    if (c != nullptr && (c->style & WS_GROUP) != 0) break;
    --first;
  }
  for (auto it = first; it != children.end(); ++it) {
    Window* c = FindQuiet(*it);
    if (c == nullptr) continue;
    // The first control normally carries WS_GROUP itself, so the test for the next group has to
    // skip it or the walk would end at once.
    if (it != first && (c->style & WS_GROUP) != 0) break;
    if (*it != button && IsRadio(*c)) c->check = BST_UNCHECKED;
  }
}

// Works in three steps: the id is read under the lock, the parent is asked with the lock released
// so its handler can call back into the controls, and the height is stored after a fresh lookup,
// because the handler may have destroyed the control. The 13 put in beforehand stands when the
// parent does not fill in a height. One height is kept per control, so the item measured last
// decides it.
void MeasureItem(HWND control, UINT type, UINT item, LPARAM data) {
  int id = 0;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(control);
    if (w == nullptr) return;
    id = w->id;
  }
  MEASUREITEMSTRUCT measure{type, static_cast<UINT>(id), item, 0, 13, static_cast<ULONG_PTR>(data)};
  SendToParent(control, WM_MEASUREITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&measure));
  auto lock = LockWindows();
  if (Window* w = FindQuiet(control)) w->itemHeight = measure.itemHeight;
}

}  // namespace

// ---- buttons ----------------------------------------------------------------------------------------------

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      return w != nullptr ? w->check : 0;
    }
    // Two-state buttons take any nonzero value as checked, while three-state ones cap it at
    // BST_INDETERMINATE, so 5 becomes 2. Other types ignore the message. Checking a radio button
    // this way leaves its neighbours as they are; clearing the group belongs to BM_CLICK.
    case BM_SETCHECK: {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      if (w == nullptr) return 0;
      const DWORD type = w->style & BS_TYPEMASK;
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || IsRadio(*w))
        w->check = wParam == BST_UNCHECKED ? BST_UNCHECKED : BST_CHECKED;
      else if (type == BS_3STATE || type == BS_AUTO3STATE)
        w->check = static_cast<UINT>(std::min<WPARAM>(wParam, BST_INDETERMINATE));
      return 0;
    }
    case BM_GETSTATE: {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      return w != nullptr ? w->check : 0;
    }
    case BM_SETSTYLE: {
      auto lock = LockWindows();
      // Just the low 16 bits, where the BS_ values live, are replaced. Window styles such as
      // WS_VISIBLE and WS_GROUP sit in the high half and must survive the change.
      if (Window* w = FindQuiet(window)) w->style = (w->style & ~0xFFFFu) | LOWORD(wParam);
      return 0;
    }
    case BM_SETIMAGE:
    case BM_GETIMAGE: {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      if (w == nullptr) return 0;
      // Both messages answer the image held before the call. A replaced image is handed back to
      // the sender and not freed here.
      const LONG_PTR before = w->image;
      if (message == BM_SETIMAGE) w->image = lParam;
      return before;
    }
    // A click runs in a fixed order: test that the window is enabled, move the focus, change the
    // check state, then tell the parent. The parent's handler for BN_CLICKED therefore already
    // reads the new state.
    case BM_CLICK: {
      if (!IsWindowEnabled(window)) return 0;
      DWORD type = 0;
      {
        auto lock = LockWindows();
        Window* w = FindQuiet(window);
        if (w == nullptr) return 0;
        type = w->style & BS_TYPEMASK;
      }
      if (type == BS_GROUPBOX) return 0;
      SetFocus(window);  // the control left gets its kill-focus first
      {
        // Moving the focus can run the program's own handlers, which may destroy this button, so
        // it is looked up again instead of keeping the earlier pointer.
        auto lock = LockWindows();
        Window* w = FindQuiet(window);
        if (w == nullptr) return 0;
        // The automatic types change themselves; BS_CHECKBOX, BS_3STATE and BS_RADIOBUTTON stay as
        // they are and leave it to the program to answer BN_CLICKED with BM_SETCHECK. The
        // automatic three-state button goes 0, 1, 2 and back to 0.
        if (type == BS_AUTOCHECKBOX) w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        else if (type == BS_AUTO3STATE) w->check = (w->check + 1) % 3;
        else if (type == BS_AUTORADIOBUTTON) {
          w->check = BST_CHECKED;
          UncheckGroup(window);
        }
      }
      NotifyParent(window, BN_CLICKED);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      bool notify = false;
      {
        auto lock = LockWindows();
        Window* w = FindQuiet(window);
        // Focus notifications are sent for buttons with BS_NOTIFY, whereas BN_CLICKED goes out
        // without that style.
        notify = w != nullptr && (w->style & BS_NOTIFY) != 0;
      }
      if (notify) NotifyParent(window, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- statics ------------------------------------------------------------------------------------------------

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case STM_SETIMAGE:
    case STM_GETIMAGE: {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      if (w == nullptr) return 0;
      const LONG_PTR before = w->image;
      if (message == STM_SETIMAGE) w->image = lParam;
      return before;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- edits ----------------------------------------------------------------------------------------------------

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WORD notify = 0;
  LRESULT answer = 0;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(window);
    if (w == nullptr) return 0;
    const bool readOnly = (w->style & ES_READONLY) != 0;
    switch (message) {
      // Text set by the program is not held to the limit, which applies to typing and
      // EM_REPLACESEL. It puts the caret at the start, clears the modified flag and reports
      // EN_CHANGE even when the text is the same as before.
      case WM_SETTEXT:
        w->text = TextOf(lParam);
        w->selStart = w->selEnd = 0;
        w->modified = false;
        notify = EN_CHANGE;
        answer = TRUE;
        break;
      case WM_CHAR: {
        // Read-only stops typing and the delete key. WM_SETTEXT and EM_REPLACESEL do not look at
        // the style, so the program itself can still change the text.
        if (readOnly) return 0;
        const int typed = TypeChar(*w, static_cast<char16_t>(wParam), (w->style & ES_NUMBER) != 0);
        notify = typed == 1 ? EN_CHANGE : typed == 2 ? EN_MAXTEXT : 0;
        break;
      }
      case WM_KEYDOWN: {
        // The moving end of the selection serves as the caret. With 2 to 5 selected, VK_LEFT
        // therefore collapses to 4, not to 2.
        const size_t caret = std::min(w->selEnd, w->text.size());
        switch (wParam) {
          case VK_DELETE:
            if (readOnly) return 0;
            // Without a selection, the character after the caret is selected first, so both cases
            // go through the same replacement by an empty text. At the end of the text nothing
            // gets selected and no notification follows.
            if (w->selStart == w->selEnd && caret < w->text.size()) w->selEnd = caret + 1;
            if (w->selStart != w->selEnd) {
              ReplaceSelection(*w, u"");
              notify = EN_CHANGE;
            }
            break;
          case VK_HOME: w->selStart = w->selEnd = 0; break;
          case VK_END: w->selStart = w->selEnd = w->text.size(); break;
          case VK_LEFT: w->selStart = w->selEnd = caret > 0 ? caret - 1 : 0; break;
          case VK_RIGHT: w->selStart = w->selEnd = std::min(caret + 1, w->text.size()); break;
          default: break;
        }
        break;
      }
      case EM_SETSEL: SetSelection(*w, wParam, lParam); break;
      case EM_GETSEL:
        // Either pointer may be null. The two values get the full offsets, while the packed answer
        // has 16 bits for each and stops at 0xFFFF instead of wrapping round.
        if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(w->selStart);
        if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(w->selEnd);
        answer = MAKELONG(static_cast<WORD>(std::min<size_t>(w->selStart, 0xFFFF)),
                          static_cast<WORD>(std::min<size_t>(w->selEnd, 0xFFFF)));
        break;
      // Zero restores the default limit. A limit below the present length does not shorten the
      // text; it makes later insertions fail.
      case EM_LIMITTEXT: w->limit = wParam == 0 ? kDefaultTextLimit : static_cast<size_t>(wParam); break;
      case EM_GETLIMITTEXT: answer = static_cast<LRESULT>(w->limit); break;
      case EM_GETMODIFY: answer = w->modified ? TRUE : FALSE; break;
      case EM_SETMODIFY: w->modified = wParam != 0; break;
      case EM_SETREADONLY:
        if (wParam != 0) w->style |= ES_READONLY;
        else w->style &= ~ES_READONLY;
        answer = TRUE;
        break;
      case EM_REPLACESEL:
        // A text that would pass the limit is dropped whole and without a notification, unlike
        // typing, which reports EN_MAXTEXT.
        if (ReplaceSelection(*w, TextOf(lParam))) notify = EN_CHANGE;
        break;
      case EM_SETBKGNDCOLOR:
        if (w->kind != Kind::RichEdit) return DefWindowProcW(window, message, wParam, lParam);
        answer = static_cast<LRESULT>(w->background);
        w->background = wParam != 0 ? 0x00FFFFFF : static_cast<COLORREF>(lParam);
        break;
      case WM_SETFOCUS: notify = EN_SETFOCUS; break;
      case WM_KILLFOCUS: notify = EN_KILLFOCUS; break;
      default:
        // The lock is released before the message is passed on, so the default handling runs
        // without the table held.
        lock.unlock();
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }
  if (notify != 0) NotifyParent(window, notify);
  return answer;
}

// ---- combo boxes and list boxes -------------------------------------------------------------------------------

namespace {

// An owner-drawn list without the HASSTRINGS style keeps the caller's LPARAM for each item in
// place of a text. Insertion, search, reading and sorting all depend on this answer.
bool HasStrings(const Window& w) {
  if (w.kind == Kind::ComboBox)
    return (w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) == 0 || (w.style & CBS_HASSTRINGS) != 0;
  return (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) == 0 || (w.style & LBS_HASSTRINGS) != 0;
}

// The sort style has no effect on items without strings, since there is nothing to compare.
bool Sorted(const Window& w) {
  return HasStrings(w) && (w.style & (w.kind == Kind::ComboBox ? CBS_SORT : LBS_SORT)) != 0;
}

// The position is -2 for an added item, -1 for the end, or an index from 0 to the count; other
// values answer -1 and change nothing. A given position is obeyed even in a sorted list. The lock
// must be held by the caller.
int Insert(Window& w, LPARAM lParam, int at) {
  ListItem item;
  if (HasStrings(w)) item.text = TextOf(lParam);
  else item.data = lParam;
  const int count = static_cast<int>(w.items.size());
  if (at == -2) {  // an added item: sorted in, else at the end
    at = count;
    if (Sorted(w)) {
      // The new item goes behind those that compare equal, so equal items keep the order in which
      // they were added. Adding "B" to "a", "b", "c" lands at index 2.
      at = 0;
      while (at < count && CompareNoCase(w.items[static_cast<size_t>(at)].text, item.text) <= 0) ++at;
    }
  } else if (at < 0 || at > count) {
    if (at != -1) return -1;
    at = count;
  }
  w.items.insert(w.items.begin() + at, std::move(item));
  // Keeps the selection on the same item when something is put at or before it: with item 2
  // selected, an insertion at 1 makes it 3. No selection (-1) is below any position and stays.
  if (w.selection >= at) ++w.selection;
  return at;
}

// The search begins after the start item, wraps round, and tries the start item last: with five
// items and a start of 3 the order is 4, 0, 1, 2, 3. A start of -1 or outside the list begins at
// item 0. Lists without strings find nothing.
int FindItem(const Window& w, WPARAM start, LPARAM lParam, bool exact) {
  const int count = static_cast<int>(w.items.size());
  if (count == 0 || !HasStrings(w)) return -1;
  const std::u16string wanted = TextOf(lParam);
  int first = static_cast<int>(static_cast<INT_PTR>(start));
  first = first < 0 || first >= count ? 0 : first + 1;
  for (int k = 0; k < count; ++k) {
    const int i = (first + k) % count;
    const std::u16string& text = w.items[static_cast<size_t>(i)].text;
    if (exact ? CompareNoCase(text, wanted) == 0 : StartsNoCase(text, wanted)) return i;
  }
  return -1;
}

// The selection, and the combo's edit field showing the selected item.
void Select(Window& w, int index) {
  // An index outside the list means no selection, which also empties a combo's edit field. No
  // notification comes from here; ChooseItem sends one itself because it stands for a person's
  // choice.
  w.selection = index >= 0 && index < static_cast<int>(w.items.size()) ? index : -1;
  if (w.kind == Kind::ComboBox) {
    w.text = w.selection >= 0 ? w.items[static_cast<size_t>(w.selection)].text : std::u16string();
    w.selStart = 0;
    w.selEnd = w.text.size();
  }
}

// The messages list and combo boxes share; answers true when it handled the message.
bool ListMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer, int& measure) {
  const bool combo = w.kind == Kind::ComboBox;
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  const auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
  const bool valid = index >= 0 && index < static_cast<int>(w.items.size());
  // Combo and list boxes use different numbers for the same request. Choosing by kind means that
  // an LB_ message sent to a combo box is not mistaken for one of its own.
  auto is = [&](UINT cb, UINT lb) { return message == (combo ? cb : lb); };
  if (is(CB_ADDSTRING, LB_ADDSTRING) || is(CB_INSERTSTRING, LB_INSERTSTRING)) {
    const int at = Insert(w, lParam, is(CB_ADDSTRING, LB_ADDSTRING) ? -2 : index);
    answer = at < 0 ? err : at;
    // Lists with items of variable height have every new item measured. Those of fixed height are
    // measured once, at WM_CREATE.
    if (at >= 0 && (w.style & (combo ? CBS_OWNERDRAWVARIABLE : LBS_OWNERDRAWVARIABLE)) != 0) measure = at;
  } else if (is(CB_DELETESTRING, LB_DELETESTRING)) {
    if (!valid) {
      answer = err;
    } else {
      w.items.erase(w.items.begin() + index);
      // Deleting the selected item leaves nothing selected, and a combo's edit field is emptied
      // with it. Deleting an earlier one shifts the selection down so that it stays on its item.
      if (w.selection == index) Select(w, -1);
      else if (w.selection > index) --w.selection;
      answer = static_cast<LRESULT>(w.items.size());
    }
  } else if (is(CB_RESETCONTENT, LB_RESETCONTENT)) {
    w.items.clear();
    w.selection = -1;
    if (combo) w.text.clear();
    answer = combo ? CB_OKAY : LB_OKAY;
  } else if (is(CB_GETCOUNT, LB_GETCOUNT)) {
    answer = static_cast<LRESULT>(w.items.size());
  } else if (is(CB_GETCURSEL, LB_GETCURSEL)) {
    answer = w.selection;
  } else if (is(CB_SETCURSEL, LB_SETCURSEL)) {
    // An invalid index, -1 included, removes the selection and still answers the error value, so
    // an error here does not mean that nothing changed.
    Select(w, valid ? index : -1);
    answer = valid ? index : err;
  } else if (is(CB_GETLBTEXT, LB_GETTEXT)) {
    if (!valid) answer = err;
    else if (HasStrings(w)) answer = CopyOut(w.items[static_cast<size_t>(index)].text, lParam);
    else {
      // For items without strings the caller receives the stored LPARAM itself, and the buffer
      // must have room for it. The length query answers the same size.
      if (lParam != 0) *reinterpret_cast<LPARAM*>(lParam) = w.items[static_cast<size_t>(index)].data;
      answer = sizeof(LPARAM);
    }
  } else if (is(CB_GETLBTEXTLEN, LB_GETTEXTLEN)) {
    answer = !valid ? err : HasStrings(w) ? static_cast<LRESULT>(w.items[static_cast<size_t>(index)].text.size())
                                          : static_cast<LRESULT>(sizeof(LPARAM));
  } else if (is(CB_GETITEMDATA, LB_GETITEMDATA)) {
    answer = valid ? w.items[static_cast<size_t>(index)].data : err;
  } else if (is(CB_SETITEMDATA, LB_SETITEMDATA)) {
    if (valid) w.items[static_cast<size_t>(index)].data = lParam;
    answer = valid ? TRUE : err;
  } else if (is(CB_FINDSTRING, LB_FINDSTRING) || is(CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT)) {
    const int found = FindItem(w, wParam, lParam, is(CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT));
    answer = found < 0 ? err : found;
  } else if (is(CB_SELECTSTRING, LB_SELECTSTRING)) {
    // Matches by prefix, and when nothing is found the present selection stays.
    const int found = FindItem(w, wParam, lParam, false);
    if (found >= 0) Select(w, found);
    answer = found < 0 ? err : found;
  } else if (is(CB_SETITEMHEIGHT, LB_SETITEMHEIGHT)) {
    w.itemHeight = static_cast<UINT>(LOWORD(static_cast<DWORD>(lParam)));
    answer = 0;
  } else if (is(CB_GETITEMHEIGHT, LB_GETITEMHEIGHT)) {
    answer = static_cast<LRESULT>(w.itemHeight);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Messages shared with list boxes are tried first, then those of the combo itself. Heights to ask
// for and notifications to send are collected under the lock and dealt with after it is released,
// the height first.
LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<WORD> notify;
  LRESULT answer = 0;
  int measure = -1;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(window);
    if (w == nullptr) return 0;
    // The low two bits hold the combo's type as a number. CBS_DROPDOWNLIST is 3, the value that
    // has both bits set, so a test of single bits would take it for an editable one.
    const DWORD type = w->style & 0x3;
    const bool editable = type == CBS_DROPDOWN || type == CBS_SIMPLE;
    if (!ListMessage(*w, message, wParam, lParam, answer, measure)) {
      switch (message) {
        case WM_CREATE:
          // The height is asked for once, before there are any items, so the parent sees item 0
          // with item data 0.
          if ((w->style & CBS_OWNERDRAWFIXED) != 0) measure = 0;
          break;
        case WM_SETTEXT:
          if (editable) {
            w->text = TextOf(lParam);
            w->selStart = w->selEnd = 0;
            answer = TRUE;
          } else {
            // A drop-down list has no free text: setting its text selects the item that equals it
            // apart from case. When there is none, the selection stays and the answer is CB_ERR.
            const int found = FindItem(*w, static_cast<WPARAM>(-1), lParam, true);
            if (found >= 0) Select(*w, found);
            answer = found >= 0 ? TRUE : CB_ERR;
          }
          break;
        case WM_CHAR:
          if (editable) {
            const int typed = TypeChar(*w, static_cast<char16_t>(wParam), false);
            // Programs expect both notifications in this order. A character that is ignored or
            // would pass the limit sends neither.
            if (typed == 1) notify = {CBN_EDITUPDATE, CBN_EDITCHANGE};
          }
          break;
        case CB_LIMITTEXT:
          w->limit = wParam == 0 ? kDefaultTextLimit : static_cast<size_t>(wParam);
          answer = TRUE;
          break;
        case CB_SETEDITSEL:
          // Start and end come as the two halves of lParam and are widened with their sign, so
          // 0xFFFF arrives as -1. MAKELPARAM(0, 0xFFFF) thus becomes (0, -1), the whole text,
          // which is how TabFrom selects it.
          SetSelection(*w, static_cast<WPARAM>(static_cast<INT_PTR>(static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))))),
                       static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam))));
          answer = TRUE;
          break;
        case CB_GETEDITSEL:
          if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(w->selStart);
          if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(w->selEnd);
          answer = MAKELONG(static_cast<WORD>(std::min<size_t>(w->selStart, 0xFFFF)),
                            static_cast<WORD>(std::min<size_t>(w->selEnd, 0xFFFF)));
          break;
        case CB_SHOWDROPDOWN:
          w->dropped = wParam != 0;
          answer = TRUE;
          break;
        case CB_GETDROPPEDSTATE: answer = w->dropped ? TRUE : FALSE; break;
        case CB_SETDROPPEDWIDTH:
          w->droppedWidth = static_cast<int>(wParam);
          answer = w->droppedWidth;
          break;
        case CB_GETDROPPEDWIDTH: answer = w->droppedWidth; break;
        case WM_SETFOCUS:
          notify = {CBN_SETFOCUS};
          break;
        case WM_KILLFOCUS:
          // The list counts as closed before the parent hears of the lost focus, so a handler
          // asking CB_GETDROPPEDSTATE gets FALSE.
          w->dropped = false;
          notify = {CBN_KILLFOCUS};
          break;
        default:
          lock.unlock();
          return DefWindowProcW(window, message, wParam, lParam);
      }
    }
  }
  if (measure >= 0) {
    LPARAM data = 0;
    {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      // The lock was released in between, so the window and the index are checked again. If either
      // is gone, the parent is asked with item data 0.
      if (w != nullptr && static_cast<size_t>(measure) < w->items.size()) data = w->items[static_cast<size_t>(measure)].data;
    }
    MeasureItem(window, ODT_COMBOBOX, static_cast<UINT>(measure), data);
  }
  for (WORD code : notify) NotifyParent(window, code);
  return answer;
}

// Follows the same pattern as the combo box, except that the key and focus cases release the lock
// themselves and return from inside the switch, because they have to talk to the parent midway.
LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  int measure = -1;
  bool notifies = false;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(window);
    if (w == nullptr) return 0;
    notifies = (w->style & LBS_NOTIFY) != 0;
    if (ListMessage(*w, message, wParam, lParam, answer, measure)) {
      // handled
    } else {
      switch (message) {
        case WM_CREATE:
          if ((w->style & LBS_OWNERDRAWFIXED) != 0) measure = 0;
          break;
        case LB_SETHORIZONTALEXTENT: w->extent = static_cast<int>(wParam); break;
        case LB_GETHORIZONTALEXTENT: answer = w->extent; break;
        case LB_SETTOPINDEX:
          if (static_cast<size_t>(wParam) >= w->items.size() && !w->items.empty()) return LB_ERR;
          w->topIndex = static_cast<int>(wParam);
          break;
        case LB_GETTOPINDEX: answer = w->topIndex; break;
        case WM_KEYDOWN: {
          const bool wantsKeys = (w->style & LBS_WANTKEYBOARDINPUT) != 0;
          const int caret = std::max(w->selection, 0), count = static_cast<int>(w->items.size());
          lock.unlock();
          int target = -1;
          if (wantsKeys) {
            // With LBS_WANTKEYBOARDINPUT the parent decides first: -2 means it has dealt with the
            // key, zero or more names the item to select, and -1 leaves the key to the handling
            // below.
            const LRESULT owner = SendToParent(window, WM_VKEYTOITEM,
                                               MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(caret)),
                                               reinterpret_cast<LPARAM>(window));
            if (owner == -2) return 0;
            if (owner >= 0) target = static_cast<int>(owner);
          }
          if (target < 0) {
            int current = -1;
            {
              // The parent's handler may have moved the selection meanwhile, so the keys work from
              // its present value.
              auto relock = LockWindows();
              if (Window* again = FindQuiet(window)) current = again->selection;
            }
            switch (wParam) {
              // The arrows stop at the ends and do not wrap. With nothing selected, either arrow
              // goes to item 0.
              case VK_UP: target = current < 0 ? 0 : std::max(current - 1, 0); break;
              case VK_DOWN: target = current < 0 ? 0 : std::min(current + 1, count - 1); break;
              case VK_HOME: target = 0; break;
              case VK_END: target = count - 1; break;
              default: return 0;
            }
            if (target == current) return 0;
          }
          bool changed = false;
          {
            auto relock = LockWindows();
            Window* again = FindQuiet(window);
            // The target can come from the parent, or from a count read before the lock was
            // released, so it is checked against the list as it is now. This also covers VK_DOWN
            // in an empty list, which asks for item 0.
            if (again != nullptr && target >= 0 && target < static_cast<int>(again->items.size()) &&
                again->selection != target) {
              again->selection = target;
              changed = true;
            }
          }
          // The parent hears of a key just when the selection really moved and the list has
          // LBS_NOTIFY.
          if (changed && notifies) NotifyParent(window, LBN_SELCHANGE);
          return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
          lock.unlock();
          if (notifies) NotifyParent(window, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
          return 0;
        default:
          lock.unlock();
          return DefWindowProcW(window, message, wParam, lParam);
      }
    }
  }
  if (measure >= 0) {
    LPARAM data = 0;
    {
      auto lock = LockWindows();
      Window* w = FindQuiet(window);
      if (w != nullptr && static_cast<size_t>(measure) < w->items.size()) data = w->items[static_cast<size_t>(measure)].data;
    }
    MeasureItem(window, ODT_LISTBOX, static_cast<UINT>(measure), data);
  }
  return answer;
}

// ---- scroll bars, up-downs, trackbars ------------------------------------------------------------------------

namespace {

// The bounds may come in either order, because an up-down can have its lower value above its upper
// one, and std::clamp requires them sorted.
int Clamp(int value, int a, int b) { return std::clamp(value, std::min(a, b), std::max(a, b)); }

// The highest position of a scroll bar with a page: maximum - page + 1.
int ScrollTop(const Window& w) {
  // For 0 to 100 with a page of 10 the highest position is 91, where the page shows 91 to 100. A
  // page as large as the range gives the lower bound, and a page of 0 leaves the whole range open.
  return w.page > 0 ? std::max(w.lower, w.upper - static_cast<int>(w.page) + 1) : w.upper;
}

}  // namespace

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto lock = LockWindows();
  Window* w = FindQuiet(window);
  if (w == nullptr) return 0;
  switch (message) {
    case SBM_SETSCROLLINFO: {
      const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) return 0;
      // Range, page and position have to be taken in this order: the page is cut to the size of
      // the range, and the position is limited by both. For 0 to 9 a page of 50 becomes 10, which
      // leaves 0 as the one possible position.
      if ((info->fMask & SIF_RANGE) != 0) {
        w->lower = info->nMin;
        w->upper = std::max(info->nMin, info->nMax);
      }
      if ((info->fMask & SIF_PAGE) != 0)
        w->page = std::min<UINT>(info->nPage, static_cast<UINT>(w->upper - w->lower + 1));
      if ((info->fMask & SIF_POS) != 0) w->pos = info->nPos;
      // Done even when no position was given, since a new range or page may have left the old one
      // outside.
      w->pos = Clamp(w->pos, w->lower, ScrollTop(*w));
      return w->pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (info == nullptr || info->cbSize != sizeof(SCROLLINFO)) return FALSE;
      if ((info->fMask & SIF_RANGE) != 0) {
        info->nMin = w->lower;
        info->nMax = w->upper;
      }
      if ((info->fMask & SIF_PAGE) != 0) info->nPage = w->page;
      if ((info->fMask & SIF_POS) != 0) info->nPos = w->pos;
      if ((info->fMask & SIF_TRACKPOS) != 0) info->nTrackPos = w->pos;
      return TRUE;
    }
    case SBM_SETPOS: {
      const int before = w->pos;
      w->pos = Clamp(static_cast<int>(wParam), w->lower, ScrollTop(*w));
      return before;
    }
    case SBM_GETPOS: return w->pos;
    case SBM_SETRANGE:
      w->lower = static_cast<int>(wParam);
      w->upper = std::max(w->lower, static_cast<int>(lParam));
      w->pos = Clamp(w->pos, w->lower, ScrollTop(*w));
      return w->pos;
    case SBM_GETRANGE:
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = w->lower;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = w->upper;
      return 0;
    default:
      lock.unlock();
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

namespace {

// The number an up-down's buddy shows; false when it shows none.
bool BuddyNumber(HWND buddy, int& value) {
  // Reads the buddy through GetWindowTextW, which can end in another control's procedure that
  // takes the lock, so callers release it first.
  char16_t text[32] = {};
  const int n = GetWindowTextW(buddy, text, 32);
  std::string digits;
  for (int i = 0; i < n; ++i) {
    // Separators are skipped wherever they stand, so "1,234" reads as 1234, the form that
    // ShowInBuddy writes.
    if (text[i] == u',' || text[i] == u' ') continue;
    if (text[i] > 0x7F) return false;
    digits += static_cast<char>(text[i]);
  }
  // Eleven characters are enough for a sign and ten digits, as in -2147483648.
  if (digits.empty() || digits.size() > 11) return false;
  size_t at = digits[0] == '-' ? 1 : 0;
  if (at == digits.size()) return false;
  long long v = 0;
  for (; at < digits.size(); ++at) {
    if (digits[at] < '0' || digits[at] > '9') return false;
    v = v * 10 + (digits[at] - '0');
  }
  value = static_cast<int>(digits[0] == '-' ? -v : v);
  return true;
}

// The needed values are copied under the lock and the text is set after it is released, because an
// edit field as buddy takes the same lock for WM_SETTEXT. Without UDS_SETBUDDYINT or a buddy
// nothing happens.
void ShowInBuddy(HWND updown) {
  HWND buddy = nullptr;
  int pos = 0;
  bool thousands = false;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(updown);
    if (w == nullptr || (w->style & UDS_SETBUDDYINT) == 0) return;
    buddy = w->buddy;
    pos = w->pos;
    thousands = (w->style & UDS_NOTHOUSANDS) == 0;
  }
  if (buddy == nullptr) return;
  // Widened before the sign is turned, since the lowest int has no positive counterpart in int.
  std::string digits = std::to_string(pos < 0 ? -static_cast<long long>(pos) : pos);
  // Commas go in from the right, so the places still to come do not shift: 1234567 becomes
  // 1234,567 and then 1,234,567. The sign is put in front afterwards and does not count as a
  // digit.
  if (thousands)
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  std::u16string text = pos < 0 ? u"-" : u"";
  for (char c : digits) text += static_cast<char16_t>(c);
  SetWindowTextW(buddy, text.c_str());
}

}  // namespace

LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND buddy = nullptr;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(window);
    if (w == nullptr) return 0;
    buddy = w->buddy;
    const bool buddyInt = (w->style & UDS_SETBUDDYINT) != 0;
    switch (message) {
      case WM_CREATE:
        if ((w->style & UDS_AUTOBUDDY) != 0) {
          if (Window* parent = FindQuiet(w->parent)) {
            auto at = std::find(parent->children.begin(), parent->children.end(), window);
            // The automatic buddy is the sibling just before the up-down in the parent's list of
            // children. An up-down that is the first child gets none.
            if (at != parent->children.end() && at != parent->children.begin()) w->buddy = *(at - 1);
          }
        }
        return 0;
      case UDM_SETRANGE:
        // The upper bound comes in the low word and the lower bound in the high word, both signed.
        // An upper bound below the lower one is kept as given and reverses the direction of the
        // arrows.
        w->upper = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
        w->lower = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
        return 0;
      case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(w->upper), static_cast<WORD>(w->lower));
      case UDM_SETRANGE32:
        w->lower = static_cast<int>(wParam);
        w->upper = static_cast<int>(lParam);
        return 0;
      case UDM_GETRANGE32:
        if (wParam != 0) *reinterpret_cast<int*>(wParam) = w->lower;
        if (lParam != 0) *reinterpret_cast<int*>(lParam) = w->upper;
        return 0;
      case UDM_SETPOS:
      case UDM_SETPOS32: {
        const int before = w->pos;
        const int wanted = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))) : static_cast<int>(lParam);
        w->pos = Clamp(wanted, w->lower, w->upper);
        // ShowInBuddy takes the lock itself and sends text to another window, so it must be
        // released before the call.
        lock.unlock();
        ShowInBuddy(window);
        return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(before)) : before;
      }
      case UDM_GETPOS:
      case UDM_GETPOS32: {
        bool error = false;
        // With UDS_SETBUDDYINT the number in the buddy counts, since a person may have typed over
        // it. It is read with the lock released and taken as the position if it lies in the range;
        // otherwise the old position is answered together with the error mark.
        if (buddyInt && buddy != nullptr) {
          lock.unlock();
          int value = 0;
          const bool shown = BuddyNumber(buddy, value);
          auto relock = LockWindows();
          Window* again = FindQuiet(window);
          if (again == nullptr) return 0;
          if (shown && value >= std::min(again->lower, again->upper) && value <= std::max(again->lower, again->upper))
            again->pos = value;
          else
            error = true;
          if (message == UDM_GETPOS32) {
            if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
            return again->pos;
          }
          // The 16-bit form reports the error in the high word, where UDM_GETPOS32 uses the BOOL
          // behind lParam.
          return MAKELONG(static_cast<WORD>(again->pos), error ? 1 : 0);
        }
        if (message == UDM_GETPOS32) {
          if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = FALSE;
          return w->pos;
        }
        return MAKELONG(static_cast<WORD>(w->pos), 0);
      }
      case UDM_SETBUDDY: {
        const HWND before = w->buddy;
        w->buddy = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(before);
      }
      case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(w->buddy);
      default:
        break;
    }
  }
  // Reached after the block has ended, so the default handling runs with the lock released.
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto lock = LockWindows();
  Window* w = FindQuiet(window);
  if (w == nullptr) return 0;
  switch (message) {
    case TBM_GETPOS: return w->pos;
    case TBM_GETRANGEMIN: return w->lower;
    case TBM_GETRANGEMAX: return w->upper;
    case TBM_SETPOS:
      w->pos = Clamp(static_cast<int>(lParam), w->lower, w->upper);
      return 0;
    case TBM_SETRANGE:
      // Here the low word is the lower bound, the reverse of UDM_SETRANGE.
      w->lower = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      w->upper = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      w->pos = Clamp(w->pos, w->lower, w->upper);
      return 0;
    case TBM_SETRANGEMIN:
      w->lower = static_cast<int>(lParam);
      w->pos = Clamp(w->pos, w->lower, w->upper);
      return 0;
    case TBM_SETRANGEMAX:
      w->upper = static_cast<int>(lParam);
      w->pos = Clamp(w->pos, w->lower, w->upper);
      return 0;
    case TBM_SETTIC:
      // Ticks outside the range are refused. Accepted ones are kept in the order they were set,
      // duplicates included, and TBM_GETTIC counts by that order.
      if (static_cast<int>(lParam) < w->lower || static_cast<int>(lParam) > w->upper) return FALSE;
      w->tics.push_back(static_cast<int>(lParam));
      return TRUE;
    case TBM_GETTIC:
      return static_cast<size_t>(wParam) < w->tics.size() ? w->tics[static_cast<size_t>(wParam)] : -1;
    case TBM_CLEARTICS:
      w->tics.clear();
      return 0;
    case TBM_GETNUMTICS:
      // The ticks at the two ends are not in the list but are counted, so a trackbar without set
      // ticks answers 2, and TBM_CLEARTICS leads back to 2.
      return (w->style & TBS_NOTICKS) != 0 ? 0 : static_cast<LRESULT>(w->tics.size() + 2);
    case TBM_SETPAGESIZE: {
      const int before = static_cast<int>(w->page);
      w->page = static_cast<UINT>(lParam);
      return before;
    }
    case TBM_GETPAGESIZE: return static_cast<LRESULT>(w->page);
    case TBM_SETLINESIZE: {
      const int before = w->line;
      w->line = static_cast<int>(lParam);
      return before;
    }
    case TBM_GETLINESIZE: return w->line;
    default:
      lock.unlock();
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace winplat::detail

// Scroll bars of windows other than scroll bar controls are not kept: the calls fail on them.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (bar != SB_CTL) return 0;
  return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
  if (bar != SB_CTL) return FALSE;
  // A null structure or one with the wrong cbSize is turned down by ScrollBarProc and comes back
  // as FALSE.
  return SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0 ? TRUE : FALSE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
  if (bar != SB_CTL) return 0;
  return static_cast<int>(SendMessageW(window, SBM_SETPOS, static_cast<WPARAM>(position), redraw));
}

int GetScrollPos(HWND window, int bar) {
  if (bar != SB_CTL) return 0;
  return static_cast<int>(SendMessageW(window, SBM_GETPOS, 0, 0));
}

namespace winplat::detail {

// ---- what a person does ------------------------------------------------------------------------------------

void PressUpDownArrow(HWND updown, int delta) {
  HWND buddy = nullptr;
  int id = 0, pos = 0;
  bool buddyInt = false;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(updown);
    if (w == nullptr) return;
    buddy = w->buddy;
    buddyInt = (w->style & UDS_SETBUDDYINT) != 0;
    id = w->id;
  }
  if (buddyInt && buddy != nullptr) SendMessageW(updown, UDM_GETPOS32, 0, 0);  // takes up what the buddy shows
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(updown);
    if (w == nullptr) return;
    pos = w->pos;
  }
  // The parent gets a pointer to this structure. It may change iDelta, which is why the step below
  // is read from here, and any nonzero answer cancels the press.
  NMUPDOWN step{{updown, static_cast<UINT_PTR>(id), UDN_DELTAPOS}, pos, delta};
  if (SendToParent(updown, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&step)) != 0) return;
  bool horizontal = false;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(updown);
    if (w == nullptr) return;
    horizontal = (w->style & UDS_HORZ) != 0;
    const int lo = std::min(w->lower, w->upper), hi = std::max(w->lower, w->upper);
    // A positive step moves towards the upper value, whichever bound is larger. With lower 100 and
    // upper 0, a step of 1 takes 50 to 49.
    int next = w->pos + (w->upper >= w->lower ? step.iDelta : -step.iDelta);
    // Wrapping lands on the opposite end however far the step went past: in 0 to 10, both 9 + 2
    // and 10 + 1 give 0. Without UDS_WRAP the clamp below stops at the end.
    if ((w->style & UDS_WRAP) != 0 && (next < lo || next > hi)) next = next < lo ? hi : lo;
    w->pos = std::clamp(next, lo, hi);
    pos = w->pos;
  }
  // The buddy is updated before the scroll messages, so a handler that reads its text finds the
  // new number.
  ShowInBuddy(updown);
  const UINT scroll = horizontal ? WM_HSCROLL : WM_VSCROLL;
  SendToParent(updown, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(updown));
  SendToParent(updown, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(updown));
}

void PressScrollArrow(HWND control, int delta) {
  UINT scroll = WM_HSCROLL;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(control);
    if (w == nullptr) return;
    if (w->kind == Kind::Trackbar) {
      // A trackbar moves by itself, by its line size for each step. A scroll bar keeps its
      // position and merely reports the press; the program is expected to set the new one in its
      // handler.
      w->pos = Clamp(w->pos + delta * w->line, w->lower, w->upper);
      scroll = (w->style & TBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    } else {
      scroll = (w->style & SBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    }
  }
  const WORD code = delta > 0 ? SB_LINEDOWN : SB_LINEUP;
  SendToParent(control, scroll, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(control));
  SendToParent(control, scroll, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(control));
}

void DragThumb(HWND control, int position) {
  UINT scroll = WM_HSCROLL;
  int pos = position;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(control);
    if (w == nullptr) return;
    if (w->kind == Kind::Trackbar) {
      // As with the arrows, the trackbar stores the new position, while for a scroll bar it
      // travels in the messages and the program has to set it.
      w->pos = pos = Clamp(position, w->lower, w->upper);
      scroll = (w->style & TBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    } else {
      // A drag cannot go past the last full page: with 0 to 100 and a page of 10, a drag to 100
      // reports 91.
      pos = Clamp(position, w->lower, ScrollTop(*w));
      scroll = (w->style & SBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    }
  }
  // The messages have 16 bits for the position, so a larger one arrives cut to its low word.
  const auto word = static_cast<WORD>(pos);
  SendToParent(control, scroll, MAKEWPARAM(SB_THUMBTRACK, word), reinterpret_cast<LPARAM>(control));
  SendToParent(control, scroll, MAKEWPARAM(SB_THUMBPOSITION, word), reinterpret_cast<LPARAM>(control));
  SendToParent(control, scroll, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(control));
}

void ChooseItem(HWND control, int index) {
  // The focus moves first, so the control being left reports its loss before the choice is made.
  // The control is looked up afterwards because handlers may have run.
  SetFocus(control);
  bool notify = false;
  bool combo = false;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(control);
    if (w == nullptr) return;
    combo = w->kind == Kind::ComboBox;
    Select(*w, index);
    // A combo box reports the choice in any case, a list box if it has LBS_NOTIFY. Choosing the
    // item already selected is reported too.
    notify = combo || (w->style & LBS_NOTIFY) != 0;
  }
  if (notify) NotifyParent(control, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
}

void TypeText(HWND control, const std::u16string& text) {
  // Sent as single characters so that the control's own rules for typing apply, such as the limit,
  // number-only and read-only. A character outside the basic plane goes as two messages, one for
  // each surrogate.
  for (char16_t c : text) SendMessageW(control, WM_CHAR, c, 1);
}

void TabFrom(HWND control) {
  std::vector<HWND> order;
  {
    auto lock = LockWindows();
    Window* w = FindQuiet(control);
    Window* parent = w != nullptr ? FindQuiet(w->parent) : nullptr;
    if (parent == nullptr) return;
    const auto& children = parent->children;
    auto at = std::find(children.begin(), children.end(), control);
    if (at == children.end()) return;
    // The siblings after the control come first, then those before it, and the control itself is
    // left out. Among A, B, C, D, a tab from B tries C, D and A.
    order.insert(order.end(), at + 1, children.end());
    order.insert(order.end(), children.begin(), at);
  }
  for (HWND next : order) {
    bool takes = false, edit = false, combo = false;
    {
      // The lock is held for one candidate at a time and is free again when the focus moves, since
      // that runs handlers.
      auto lock = LockWindows();
      Window* c = FindQuiet(next);
      takes = c != nullptr && (c->style & WS_TABSTOP) != 0 && (c->style & WS_VISIBLE) != 0 && (c->style & WS_DISABLED) == 0;
      edit = c != nullptr && (c->kind == Kind::Edit || c->kind == Kind::RichEdit || c->kind == Kind::ComboBox);
      combo = c != nullptr && c->kind == Kind::ComboBox;
    }
    if (!takes) continue;
    SetFocus(next);
    // Tabbing into a field selects its whole text, so that typing replaces it. The two kinds need
    // different messages for this.
    if (edit && combo) SendMessageW(next, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
    else if (edit) SendMessageW(next, EM_SETSEL, 0, -1);
    return;
  }
  // When no sibling can take the focus it is taken away altogether, so the control left still gets
  // its kill-focus.
  SetFocus(nullptr);
}

}  // namespace winplat::detail
