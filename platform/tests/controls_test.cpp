// The standard controls on a window of a test class that records what its children tell it: radio
// groups, sorted insertion, which changes notify and which do not, up-down steps and their limits,
// list-box keys, owner-drawn items, scroll bars under a subclass, and the window geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/commctrl.h"
#include "winplat/dialogcontrol.h"
#include "winplat/unicode.h"

namespace {

using winplat::control::Action;

// What the parent heard, one line a message: "command <id> <code>", "deltapos <pos> <delta>",
// "vscroll <code> <pos>", "hscroll <code> <pos>", "vkey <key>", "measure <item>", "draw <item> <state>".
std::vector<std::string> g_heard;
// What the parent answers to UDN_DELTAPOS: 0 lets the step happen, anything else stops it.
LRESULT g_deltaAnswer = 0;
// What the parent answers to WM_VKEYTOITEM: -1 leaves the key to the list, -2 means the owner
// dealt with it, and 0 or more names the item to select.
LRESULT g_vkeyAnswer = -1;
// The check state of each button when its BN_CLICKED arrives.
std::vector<UINT> g_checkAtClick;

// Keeps its log in globals, so the order of the lines is the order in which the controls sent
// their messages. The tests compare whole lists, so a message too many fails them as surely as a
// missing one.
LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      g_heard.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
      // Asks the button while its notification is still being handled. This shows whether the
      // state changed before the parent was told, which a look after the click could not.
      if (HIWORD(wParam) == BN_CLICKED)
        g_checkAtClick.push_back(static_cast<UINT>(SendMessageW(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0, 0)));
      return 0;
    case WM_NOTIFY: {
      // Every WM_NOTIFY structure starts with an NMHDR, so hdr.code may be read through this type;
      // iPos and iDelta may be read only once the code is UDN_DELTAPOS.
      const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
      if (step->hdr.code == UDN_DELTAPOS) {
        g_heard.push_back("deltapos " + std::to_string(step->iPos) + " " + std::to_string(step->iDelta));
        // This is a window procedure, not a dialog procedure, so the answer is simply returned and
        // needs no DWLP_MSGRESULT.
        return g_deltaAnswer;
      }
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The low word is the scroll code and the high word the position, for the codes that carry
      // one.
      g_heard.push_back(std::string(message == WM_VSCROLL ? "vscroll " : "hscroll ") + std::to_string(LOWORD(wParam)) +
                        " " + std::to_string(HIWORD(wParam)));
      return 0;
    case WM_VKEYTOITEM:
      g_heard.push_back("vkey " + std::to_string(LOWORD(wParam)));
      return g_vkeyAnswer;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      g_heard.push_back("measure " + std::to_string(measure->itemID));
      // Differs from the default height of 13 in the window table, so a test can tell that the
      // list took the owner's answer.
      measure->itemHeight = 15;
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      g_heard.push_back("draw " + std::to_string(draw->itemID) + " " + std::to_string(draw->itemState) + " " +
                        std::to_string(draw->rcItem.top));
      return TRUE;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Gives each test a fresh visible parent of 400 by 300 at (100, 50) on the screen. The geometry
// test counts on these numbers.
class Controls : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ParentProc;
    windowClass.lpszClassName = u"ControlsTestParent";
    // The result is not looked at here; a class that is missing shows itself when the window below
    // comes back null.
    RegisterClassW(&windowClass);
    parent_ = CreateWindowExW(0, u"ControlsTestParent", u"Parent", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // Cleared after the parent is made, so a test starts with an empty log and the default answers
    // whatever the test before it left.
    g_heard.clear();
    g_checkAtClick.clear();
    g_deltaAnswer = 0;
    g_vkeyAnswer = -1;
  }
  // Takes the edges of the rectangle and passes on width and height. For a child window the menu
  // parameter carries the control id, hence the cast of id to HMENU.
  HWND Make(const char16_t* className, int id, DWORD style, const char16_t* text = u"", RECT r = {0, 0, 10, 10}) {
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                           nullptr);
  }
  // Reads the items back through messages, as a program would; the combo box and the list box have
  // message numbers of their own. The get-text messages are not told the size of the buffer, so a
  // test's items must stay below 64 characters.
  std::vector<std::u16string> Items(HWND box, bool combo) {
    std::vector<std::u16string> out;
    const auto count = SendMessageW(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char16_t text[64];
      SendMessageW(box, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  HWND parent_ = nullptr;
};

TEST_F(Controls, RadioGroupsCheckOneButtonEach) {
  // Group A: 1..3 (an auto radio, a plain radio, an auto radio), group B: 4..5.
  Make(u"Button", 1, BS_AUTORADIOBUTTON | WS_GROUP);
  Make(u"Button", 2, BS_RADIOBUTTON);
  Make(u"Button", 3, BS_AUTORADIOBUTTON);
  Make(u"Button", 4, BS_AUTORADIOBUTTON | WS_GROUP);
  Make(u"Button", 5, BS_AUTORADIOBUTTON);
  // WS_GROUP here also ends group B, which otherwise would run on to this button.
  Make(u"Button", 6, BS_AUTOCHECKBOX | WS_GROUP);
  // The steps build on each other. Clicking 3 clears 1 but leaves 4 in the other group alone;
  // clicking the plain radio 2 changes nothing; 6 goes on and off again; the last click on 1
  // clears 3. The two zeros expected in g_checkAtClick are the plain radio and the second click on
  // 6.
  const struct {
    int click;
    const char* checks;  // buttons 1..6 after the click
  } steps[] = {{1, "100000"}, {4, "100100"}, {3, "001100"}, {2, "001100"}, {5, "001010"}, {6, "001011"}, {6, "001010"},
               {1, "100010"}};
  for (const auto& step : steps) {
    SendMessageW(GetDlgItem(parent_, step.click), BM_CLICK, 0, 0);
    std::string checks;
    for (int id = 1; id <= 6; ++id) checks += IsDlgButtonChecked(parent_, id) == BST_CHECKED ? '1' : '0';
    EXPECT_EQ(checks, step.checks) << "click " << step.click;
    EXPECT_EQ(GetFocus(), GetDlgItem(parent_, step.click));
  }
  // Auto buttons change state before their BN_CLICKED; a plain radio only notifies.
  EXPECT_EQ(g_checkAtClick, (std::vector<UINT>{1, 1, 1, 0, 1, 1, 0, 1}));
  // CheckRadioButton sets a range by id without notifying.
  g_heard.clear();
  // Works on the ids 1 to 3 and not on the styles, so it can check the plain radio that a click
  // left alone.
  CheckRadioButton(parent_, 1, 3, 2);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 1), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 2), BST_CHECKED);
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(Controls, SortedBoxesInsertInOrderWithoutCase) {
  const struct {
    const char16_t* className;
    DWORD style;
    bool combo;
  } boxes[] = {{u"ComboBox", CBS_DROPDOWNLIST | CBS_SORT, true}, {u"ListBox", LBS_SORT, false}};
  for (const auto& box : boxes) {
    HWND control = Make(box.className, 10, box.style);
    const UINT add = box.combo ? CB_ADDSTRING : LB_ADDSTRING;
    // The list grows from "Letter" to a4, Letter, then a4, Legal, Letter, then a4, B5, Legal,
    // Letter. "A4" equals "a4" without case and goes behind it, at 1, and "zeta" ends up at 5.
    const struct {
      const char16_t* text;
      LRESULT index;
    } adds[] = {{u"Letter", 0}, {u"a4", 0}, {u"Legal", 1}, {u"B5", 1}, {u"A4", 1}, {u"zeta", 5}};
    for (const auto& a : adds)
      EXPECT_EQ(SendMessageW(control, add, 0, reinterpret_cast<LPARAM>(a.text)), a.index) << winplat::Utf16ToUtf8(a.text);
    // Inserting at a place does not sort.
    SendMessageW(control, box.combo ? CB_INSERTSTRING : LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Zoo"));
    EXPECT_EQ(Items(control, box.combo),
              (std::vector<std::u16string>{u"Zoo", u"a4", u"A4", u"B5", u"Legal", u"Letter", u"zeta"}));
    // A start of -1 searches from the first item. Zoo at the front has moved Legal from 3 to 4.
    EXPECT_EQ(SendMessageW(control, box.combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"LEGAL")),
              4);
    // The search begins after the item given, so from 4 it passes over Legal itself and finds
    // Letter, the next item that starts with "le".
    EXPECT_EQ(SendMessageW(control, box.combo ? CB_FINDSTRING : LB_FINDSTRING, 4, reinterpret_cast<LPARAM>(u"le")), 5);
    DestroyWindow(control);
  }
}

TEST_F(Controls, WhichChangesNotify) {
  // The three controls are made in the order in which Tab visits them: combo 20, edit 21, list 22.
  // The expected focus messages depend on it.
  HWND combo = Make(u"ComboBox", 20, CBS_DROPDOWNLIST | WS_TABSTOP);
  HWND edit = Make(u"Edit", 21, WS_TABSTOP);
  // Without LBS_NOTIFY a list box does not tell its parent about selection changes.
  HWND list = Make(u"ListBox", 22, LBS_NOTIFY | WS_TABSTOP);
  for (const char16_t* text : {u"One", u"Two", u"Three"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // The same number means different things from different controls. From the edit 768 is
  // EN_CHANGE, 1281 EN_MAXTEXT, 256 EN_SETFOCUS and 512 EN_KILLFOCUS; 4 is CBN_KILLFOCUS from
  // combo 20 but LBN_SETFOCUS from list 22.
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> heard;
  } cases[] = {
      {"CB_SETCURSEL", [&] { SendMessageW(combo, CB_SETCURSEL, 1, 0); }, {}},
      {"LB_SETCURSEL", [&] { SendMessageW(list, LB_SETCURSEL, 1, 0); }, {}},
      {"CB_SELECTSTRING", [&] { SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"th")); }, {}},
      {"WM_SETTEXT on an edit", [&] { SetWindowTextW(edit, u"12"); }, {"command 21 768"}},
      {"typing", [&] { SendMessageW(edit, WM_CHAR, u'3', 0); }, {"command 21 768"}},
      {"EM_LIMITTEXT reached", [&] {
         // The edit holds "123" by now, so with a limit of 3 the next character is refused and
         // EN_MAXTEXT comes instead of EN_CHANGE.
         SendMessageW(edit, EM_LIMITTEXT, 3, 0);
         SendMessageW(edit, WM_CHAR, u'4', 0);
       }, {"command 21 1281"}},
      {"choosing in the combo", [&] { winplat::control::RunActions(parent_, {Action::Pick(u"20", u"one")}); },
       {"command 20 3", "command 20 1"}},
      {"typing into the edit and tabbing out", [&] { winplat::control::RunActions(parent_, {Action::Enter(u"21", u"9")}); },
       {"command 20 4", "command 21 256", "command 21 768", "command 21 512", "command 22 4"}},
      {"choosing in the list", [&] { winplat::control::RunActions(parent_, {Action::Pick(u"22", u"Two")}); },
       {"command 22 1"}},
  };
  // The order of the cases matters, as text and focus carry over. Choosing in the combo gives it
  // the focus, so the typing case starts with the combo losing it; tabbing out puts the focus on
  // the list, so the last case hears a selection and no focus change.
  for (const auto& c : cases) {
    g_heard.clear();
    c.act();
    EXPECT_EQ(g_heard, c.heard) << c.what;
  }
  char16_t text[16];
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"9");  // the tab into the edit selected its text, the typing replaced it
  // A rich edit is an edit with a background colour of its own.
  HWND rich = Make(RICHEDIT_CLASSW, 23, 0);
  // The message returns the colour it replaces, here the white a window starts with.
  EXPECT_EQ(SendMessageW(rich, EM_SETBKGNDCOLOR, 0, RGB(0xF0, 0xF0, 0xF0)), RGB(0xFF, 0xFF, 0xFF));
  winplat::control::WindowView view;
  ASSERT_TRUE(winplat::control::ViewWindow(rich, view));
  EXPECT_EQ(view.background, RGB(0xF0, 0xF0, 0xF0));
  g_heard.clear();
  SetWindowTextW(rich, u"x");
  EXPECT_EQ(g_heard, std::vector<std::string>{"command 23 768"});
  EXPECT_EQ(SendMessageW(edit, EM_SETBKGNDCOLOR, 0, 0), 0);  // a plain edit has none
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  GetWindowTextW(combo, text, 16);
  EXPECT_EQ(std::u16string(text), u"One");
  // An index past the end is an error and also clears the selection, so the item chosen before is
  // not kept.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
}

TEST_F(Controls, UpDownStepsAskFirstAndStayInRange) {
  // UDS_AUTOBUDDY takes the window made just before the up-down, so the edit has to come first.
  HWND edit = Make(u"Edit", 30, 0);
  HWND updown = Make(UPDOWN_CLASSW, 31, UDS_AUTOBUDDY | UDS_SETBUDDYINT);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0)), edit);
  // In the 10 to 0 row the parent is told a delta of +1 although the position falls from 5 to 4:
  // the delta gives the arrow, the range its direction. The last row shows that the buddy's text
  // gets a thousands separator.
  const struct {
    int lower, upper, start, delta;
    LRESULT answer;  // of UDN_DELTAPOS
    int end;
    const char* buddy;
  } steps[] = {
      {0, 3, 2, 1, 0, 3, "3"},         {0, 3, 3, 1, 0, 3, "3"},  // clamped at the top
      {0, 3, 0, -1, 0, 0, "0"},        {0, 3, 1, 1, 1, 1, "1"},  // refused by the parent
      {10, 0, 5, 1, 0, 4, "4"},                                  // a range that runs down: up lowers
      {-5, 5000, 999, 1, 0, 1000, "1,000"},
  };
  for (const auto& s : steps) {
    // The range is set before the position, because a position is held within the range in force:
    // 999 would not fit the 10 to 0 of the row before.
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(s.lower), s.upper);
    SendMessageW(updown, UDM_SETPOS32, 0, s.start);
    // Setting the position also writes the buddy's text, which makes the edit send EN_CHANGE; that
    // line must not count as part of the step.
    g_heard.clear();
    g_deltaAnswer = s.answer;
    winplat::control::RunActions(parent_, {Action::Step(u"31", s.delta)});
    const std::string delta = "deltapos " + std::to_string(s.start) + " " + std::to_string(s.delta);
    std::vector<std::string> expected{delta};
    // A refused step ends with the question: no new text in the buddy and no scroll message. A
    // clamped step from 3 to 3 still sends them all. Code 4 is SB_THUMBPOSITION and 8 is
    // SB_ENDSCROLL, both with the new position.
    if (s.answer == 0) {
      expected.push_back("command 30 768");  // the buddy shows the new position
      expected.push_back("vscroll 4 " + std::to_string(s.end));
      expected.push_back("vscroll 8 " + std::to_string(s.end));
    }
    EXPECT_EQ(g_heard, expected) << s.start << " " << s.delta;
    EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), s.end);
    char16_t text[16];
    GetWindowTextW(edit, text, 16);
    EXPECT_EQ(winplat::Utf16ToUtf8(text), s.buddy);
  }
  // What the buddy shows counts: a typed 2 steps to 3.
  SendMessageW(updown, UDM_SETRANGE, 0, MAKELPARAM(9, 1));
  SetWindowTextW(edit, u"2");
  g_deltaAnswer = 0;
  winplat::control::RunActions(parent_, {Action::Step(u"31", 1)});
  EXPECT_EQ(LOWORD(SendMessageW(updown, UDM_GETPOS, 0, 0)), 3);
  // UDM_GETRANGE has the upper bound in the low word, so MAKELONG(9, 1) stands for 1 to 9.
  EXPECT_EQ(SendMessageW(updown, UDM_GETRANGE, 0, 0), MAKELONG(9, 1));
  SetWindowTextW(edit, u"x");
  // The high word of UDM_GETPOS reports an error, here because "x" in the buddy is no number.
  EXPECT_NE(HIWORD(SendMessageW(updown, UDM_GETPOS, 0, 0)), 0);
}

TEST_F(Controls, TrackbarsAndScrollBarsTellTheirParentWhereTheThumbWent) {
  HWND trackbar = Make(TRACKBAR_CLASSW, 40, 0);
  SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(1, 10));
  // Beyond the range of 1 to 10, so the thumb stops at 10.
  SendMessageW(trackbar, TBM_SETPOS, TRUE, 40);
  EXPECT_EQ(SendMessageW(trackbar, TBM_GETPOS, 0, 0), 10);
  g_heard.clear();
  winplat::control::RunActions(parent_, {Action::Slide(u"40", 4)});
  // A drag is heard as 5 while the thumb moves, 4 when it is let go and 8 at the end; the last one
  // carries no position.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"hscroll 5 4", "hscroll 4 4", "hscroll 8 0"}));
  EXPECT_EQ(SendMessageW(trackbar, TBM_GETPOS, 0, 0), 4);
  SendMessageW(trackbar, TBM_SETTIC, 0, 3);
  // The count includes the tics at both ends, so one tic at 3 makes three, and clearing leaves
  // two.
  EXPECT_EQ(SendMessageW(trackbar, TBM_GETNUMTICS, 0, 0), 3);
  SendMessageW(trackbar, TBM_CLEARTICS, TRUE, 0);
  EXPECT_EQ(SendMessageW(trackbar, TBM_GETNUMTICS, 0, 0), 2);

  HWND bar = Make(u"ScrollBar", 41, SBS_HORZ);
  // Minimum 10, maximum 200, page 10 and position 500. The last position at which a page still
  // fits is 200 - 10 + 1 = 191.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 10, 200, 10, 500, 0};
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, FALSE), 191);  // kept where the last page still fits
  SCROLLINFO back{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_TRUE(GetScrollInfo(bar, SB_CTL, &back));
  EXPECT_EQ(back.nMin, 10);
  EXPECT_EQ(back.nMax, 200);
  EXPECT_EQ(back.nPage, 10u);
  EXPECT_EQ(back.nPos, 191);
  g_heard.clear();
  winplat::control::RunActions(parent_, {Action::Step(u"41", -1), Action::Slide(u"41", 50)});
  // The line step (code 0) comes without a position; only the two thumb messages of the slide
  // carry the 50.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"hscroll 0 0", "hscroll 8 0", "hscroll 5 50", "hscroll 4 50", "hscroll 8 0"}));
}

// A subclass that sees every message of the control first.
WNDPROC g_before = nullptr;
std::vector<UINT> g_subclassSaw;
// Passes messages on to the one procedure in g_before, which must therefore belong to the control
// being exercised; the test changes it when it turns to the scroll bar.
LRESULT NoDigitsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_subclassSaw.push_back(message);
  if (message == WM_CHAR && wParam >= u'0' && wParam <= u'9') return 0;  // digits stop here
  return CallWindowProcW(g_before, window, message, wParam, lParam);
}

TEST_F(Controls, ASubclassSeesTheKeysFirstAndPassesTheRestOn) {
  HWND edit = Make(u"Edit", 50, WS_TABSTOP);
  HWND bar = Make(u"ScrollBar", 51, SBS_VERT);
  // SetWindowLongPtrW returns the procedure it replaces, and NoDigitsProc needs that one to hand
  // messages on.
  g_before = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NoDigitsProc)));
  ASSERT_NE(g_before, nullptr);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC)), &NoDigitsProc);
  g_subclassSaw.clear();
  EXPECT_EQ(winplat::control::RunActions(parent_, {Action::Enter(u"50", u"a1b2")}), "");
  char16_t text[16];
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"ab");
  // All four characters reach the subclass, although the two digits go no further and the edit
  // ends with "ab".
  EXPECT_EQ(std::count(g_subclassSaw.begin(), g_subclassSaw.end(), WM_CHAR), 4);
  EXPECT_EQ(std::count(g_subclassSaw.begin(), g_subclassSaw.end(), WM_KILLFOCUS), 1);
  // A scroll bar under a subclass still takes its information through the procedure before it.
  WNDPROC scrollBefore =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NoDigitsProc)));
  g_before = scrollBefore;
  g_subclassSaw.clear();
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_POS, 1, 30, 0, 7, 0};
  SetScrollInfo(bar, SB_CTL, &info, FALSE);
  // Checked before GetScrollPos, so the list holds just what SetScrollInfo caused: a single
  // message to the bar.
  EXPECT_EQ(g_subclassSaw, std::vector<UINT>{SBM_SETSCROLLINFO});
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 7);
}

TEST_F(Controls, ListBoxKeysAskTheOwnerFirst) {
  // LBS_WANTKEYBOARDINPUT is what makes the list send WM_VKEYTOITEM before it acts on a key.
  HWND list = Make(u"ListBox", 60, LBS_NOTIFY | LBS_WANTKEYBOARDINPUT);
  for (const char16_t* text : {u"a", u"b", u"c"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  // Each row starts from the selection the row before left: 0, 0, 1, 2. In the third row the
  // answer 2 beats the up key, which would have moved to 0. In the last row End finds the
  // selection already on the last item, so nothing changes and no command is sent.
  const struct {
    LRESULT answer;
    UINT key;
    int selection;
    std::vector<std::string> heard;
  } keys[] = {{-2, VK_DOWN, 0, {"vkey 40"}},                      // the owner did it all
              {-1, VK_DOWN, 1, {"vkey 40", "command 60 1"}},      // the list's own move
              {2, VK_UP, 2, {"vkey 38", "command 60 1"}},         // the owner names the item
              {-1, VK_END, 2, {"vkey 35"}}};
  for (const auto& k : keys) {
    g_heard.clear();
    g_vkeyAnswer = k.answer;
    SendMessageW(list, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), k.selection) << k.key;
    EXPECT_EQ(g_heard, k.heard) << k.key;
  }
}

TEST_F(Controls, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  HWND list = Make(u"ListBox", 70, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
  // SetUp emptied the log, so this line comes from creating the list: with a fixed height the
  // owner is asked once, before there are items.
  EXPECT_EQ(g_heard, std::vector<std::string>{"measure 0"});
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 15);
  for (const char16_t* text : {u"x", u"y"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  g_heard.clear();
  winplat::control::DrawControl(list, nullptr);
  // Each line gives the item, its state and the top of its rectangle. Item 1 is selected (state 1)
  // and starts at 15, one item height down.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"draw 0 0 0", "draw 1 1 15"}));
  HWND variable = Make(u"ListBox", 71, LBS_OWNERDRAWVARIABLE);
  g_heard.clear();
  // Without LBS_HASSTRINGS the lParam is stored as the item's data and not read as text, so any
  // number will do. With a variable height the owner is asked as each item is added.
  SendMessageW(variable, LB_ADDSTRING, 0, 5150);
  EXPECT_EQ(g_heard, std::vector<std::string>{"measure 0"});
  EXPECT_EQ(SendMessageW(variable, LB_GETITEMDATA, 0, 0), 5150);
}

TEST_F(Controls, WindowsHaveAPlaceOnTheScreen) {
  HWND button = Make(u"Button", 80, BS_PUSHBUTTON, u"Go", RECT{20, 30, 80, 50});
  HWND hidden = Make(u"Static", 81, 0, u"", RECT{100, 30, 150, 50});
  ShowWindow(hidden, SW_HIDE);
  // Dialog units are turned into pixels with a base of 6 by 13: x is multiplied by 6/4, so 4 and 8
  // become 6 and 12, and y by 13/8, so 8 and 16 become 13 and 26.
  RECT r{4, 8, 8, 16};
  EXPECT_TRUE(MapDialogRect(parent_, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{6, 13, 12, 26}));
  // A hidden child is still found. A point on no child gives the parent itself, and x = 500 lies
  // outside its width of 400, so the answer is null.
  const struct {
    POINT at;
    HWND found;
  } points[] = {{{25, 35}, button}, {{120, 40}, hidden}, {{5, 5}, parent_}, {{500, 5}, nullptr}};
  for (const auto& p : points) EXPECT_EQ(ChildWindowFromPoint(parent_, p.at), p.found) << p.at.x;
  // The button's corner is at 100 + 20 and 50 + 30 on the screen, so (130, 90) is (10, 10) inside
  // it.
  POINT point{130, 90};
  EXPECT_TRUE(ScreenToClient(button, &point));
  EXPECT_EQ(point.x, 10);
  EXPECT_EQ(point.y, 10);
  EXPECT_TRUE(MoveWindow(button, 40, 60, 30, 20, FALSE));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  EXPECT_TRUE(GetWindowPlacement(button, &placement));
  EXPECT_EQ(placement.rcNormalPosition.left, 40);
  // The placement holds edges in the parent's coordinates: 60 plus the height of 20 gives 80. On
  // the screen the parent's corner is added, so left is 140 and top 110.
  EXPECT_EQ(placement.rcNormalPosition.bottom, 80);
  RECT screen{};
  GetWindowRect(button, &screen);
  EXPECT_EQ(screen.left, 140);
  EXPECT_EQ(screen.top, 110);
  EXPECT_EQ(GetTopWindow(GetDesktopWindow()), parent_);
  EXPECT_EQ(GetTopWindow(parent_), button);
  EXPECT_FALSE(IsWindowVisible(hidden));
  // EnableWindow returns whether the window was disabled before, not whether the call worked. The
  // second call also leaves the button enabled for the click below.
  EXPECT_FALSE(EnableWindow(button, FALSE));
  EXPECT_TRUE(EnableWindow(button, TRUE));
  // A click at a point of the parent: on the button it is the button's click; elsewhere the parent gets
  // the mouse, and the cursor moved there.
  g_heard.clear();
  EXPECT_EQ(winplat::control::RunActions(parent_, {Action::At(45, 65), Action::At(300, 200)}), "");
  EXPECT_EQ(g_heard, std::vector<std::string>{"command 80 0"});
  POINT cursor{};
  GetCursorPos(&cursor);
  // The second point is in the parent's coordinates: 100 + 300 and 50 + 200.
  EXPECT_EQ(cursor.x, 400);
  EXPECT_EQ(cursor.y, 250);
  EXPECT_EQ(winplat::control::RunActions(parent_, {Action::At(900, 5)}), "point 900,5 is outside the dialog \"Parent\"");
}

TEST_F(Controls, CursorsOfTheSystemAndOfClasses) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), arrow);
  // No system cursor has the number 5, and without a module there is no other place to look.
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
  HWND button = Make(u"Button", 90, 0);
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  // This changes the cursor of the whole Button class, not of this window alone, which is why the
  // last line of the test puts the arrow back.
  const DWORD before = SetClassLongW(button, GCL_HCURSOR, static_cast<LONG>(reinterpret_cast<ULONG_PTR>(wait)));
  EXPECT_EQ(before, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(arrow)));
  // On WM_SETCURSOR for the client area the control takes its class cursor, so GetCursor then
  // shows the new one.
  SendMessageW(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(arrow), wait);
  SetClassLongW(button, GCL_HCURSOR, static_cast<LONG>(reinterpret_cast<ULONG_PTR>(arrow)));
}

}  // namespace
