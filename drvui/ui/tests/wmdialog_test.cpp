// The Watermark Details dialog's wrappers on a dialog of the platform's controls, sharing one working
// copy: the list with New, Delete and the message, the font attributes, the size and the angle.
#include <gtest/gtest.h>

#include <functional>

#include "core/strconv.h"
#include "fakectl.h"
#include "ui/wmdialog.h"
#include "winplat/commctrl.h"
#include "winplat/control.h"
#include "winplat/user.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"
#include "wmtestctx.h"

namespace drvtest {
namespace {

// Each table pairs a control id of the dialog with a second number and ends with a {0, 0} entry.
// The tables also list ids that SetUp does not create, such as 5001 and 5005, so the wrappers must
// attach to a dialog that lacks some of their controls.
constexpr GControlEntry kListControls[] = {{5002, 510}, {5003, 511}, {5004, 512}, {5006, 521},
                                           {5001, -1},  {5005, -1},  {0, 0}};
constexpr GControlEntry kFontControls[] = {{5012, 515}, {5014, 516}, {5019, 517}, {5027, 523}, {5011, 515},
                                           {5013, 516}, {5018, 517}, {5026, 523}, {5010, -1},  {0, 0}};
constexpr GControlEntry kSizeControlsWmdialog[] = {{5016, 518}, {5017, 518}, {5015, 518}, {0, 0}};
constexpr GControlEntry kAngleControls[] = {{5008, 513}, {5009, 514}, {5021, 519}, {5022, 520},
                                            {5028, 520}, {5007, -1},  {0, 0}};

// Drives the four wrappers without a message loop. Each wrapper owns a feature of its own, but the
// features of one context share the working copy and its state, so a change sent to one wrapper
// can be checked through Feature() or through the controls of another.
class WatermarkDialogTest : public WatermarkTest {
 protected:
  // The base class comes first, because it makes the settings tree that gets the two extra
  // attributes. The paper is there for the diagonal angle, which is computed from its sides. The
  // radio buttons are not of the automatic kind, so a test sets their check marks itself before it
  // sends a click.
  void SetUp() override {
    WatermarkTest::SetUp();
    Settings()->AddChild(new GValueAttribute(0, attrid::kWatermarkEditMark));
    Settings()->AddChild(new GValueAttribute(1, attrid::kPaper));
    for (int id : {5002}) dialog.Add(id, u"ListBox");
    for (int id : {5003, 5004}) dialog.Add(id, u"Button");
    for (int id : {5008, 5009, 5021}) AddButton(dialog, id, BS_RADIOBUTTON);
    for (int id : {5006, 5016, 5022}) dialog.Add(id, u"Edit");
    for (int id : {5017, 5028}) dialog.Add(id, u"msctls_updown32");
    for (int id : {5012, 5014, 5019, 5027}) dialog.Add(id);
  }
  // The order matters: the records must exist and the working copy must be loaded before the
  // wrappers fill their controls, and all four are attached before the first is refreshed. A test
  // may call this again; each new wrapper is then made before the old one is destroyed, so the
  // features' shared state does not end in between.
  void Open() {
    GWatermarkListFeature(context.get()).EnsureDefaults(1252, 4);
    list = std::make_unique<GWMListWrapper>(std::make_unique<GWatermarkListFeature>(context.get()), kListControls);
    font = std::make_unique<GWMFontWrapper>(std::make_unique<GWatermarkListFeature>(context.get()), kFontControls);
    size = std::make_unique<GWMSizeWrapper>(std::make_unique<GWatermarkListFeature>(context.get()), kSizeControlsWmdialog);
    angle = std::make_unique<GWMAngleWrapper>(std::make_unique<GWatermarkListFeature>(context.get()), kAngleControls);
    static_cast<GWatermarkListFeature*>(list->GetFeature())->LoadWorkingCopy();
    for (GWrapper* wrapper : Wrappers()) wrapper->Attach(dialog.Window());
    for (GWrapper* wrapper : Wrappers()) wrapper->Refresh(true);
  }
  // The wrappers' features were made on the context, so they have to go before the base class
  // destroys it.
  void TearDown() override {
    list.reset();
    font.reset();
    size.reset();
    angle.reset();
    WatermarkTest::TearDown();
  }
  std::vector<GWrapper*> Wrappers() { return {list.get(), font.get(), size.get(), angle.get()}; }
  // The cast holds because Open gives the list wrapper a GWatermarkListFeature. Valid only between
  // Open and TearDown.
  GWatermarkListFeature& Feature() { return *static_cast<GWatermarkListFeature*>(list->GetFeature()); }

  // A control message routed to the wrapper, then every wrapper refreshed, inside a change scope.
  int16_t Send(GWrapper& wrapper, UINT message, WPARAM wParam, LPARAM lParam = 0) {
    context->BeginChange(dialog.Window());
    const int16_t answer = wrapper.OnMessage(message, wParam, lParam);
    // All the wrappers are refreshed, not just the one that got the message: selecting another
    // record in the list, for example, must also move the selection of the style box.
    for (GWrapper* each : Wrappers()) each->Refresh(false);
    context->EndChange();
    return answer;
  }
  // Packs a WM_COMMAND parameter, the id in the low word and the notification in the high one.
  // Command(5002, LBN_SELCHANGE) is 0x138A | 1 << 16, that is 0x1138A. The cast to 16 bits keeps
  // the id out of the code's half.
  static WPARAM Command(int id, WORD code) { return static_cast<WPARAM>(static_cast<uint16_t>(id) | code << 16); }
  // The notification goes to the list wrapper whatever the id, so this suits only the edit control
  // of that wrapper's table, 5006.
  void Type(int id, const std::u16string& text) {
    SetDlgItemTextW(dialog.Window(), id, text.c_str());
    Send(*list, WM_COMMAND, Command(id, EN_CHANGE));
  }
  std::u16string Text(int id) {
    char16_t buffer[300] = {};
    GetDlgItemTextW(dialog.Window(), id, buffer, 300);
    return buffer;
  }
  // LB_GETTEXT and CB_GETLBTEXT take no buffer size, so an item must fit into 299 characters and
  // the terminator. An error count of -1 gives an empty result.
  std::vector<std::u16string> Items(int id, bool listBox) {
    std::vector<std::u16string> items;
    HWND control = GetDlgItem(dialog.Window(), id);
    const auto count = SendMessageW(control, listBox ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char16_t buffer[300] = {};
      SendMessageW(control, listBox ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(buffer));
      items.push_back(buffer);
    }
    return items;
  }
  // For list boxes only. Without a selection the index is LB_ERR, which is negative, and the
  // result is the empty string.
  std::u16string Selected(int id) {
    HWND control = GetDlgItem(dialog.Window(), id);
    const auto index = SendMessageW(control, LB_GETCURSEL, 0, 0);
    char16_t buffer[300] = {};
    if (index >= 0) SendMessageW(control, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // LB_SELECTSTRING matches the beginning of an item regardless of case, and -1 starts the search
  // at the top. With "Draft" and "Draft #2" listed in this order, "Draft" finds the first. A
  // selection made by message raises no notification, so LBN_SELCHANGE is sent by hand.
  void Select(const std::u16string& name) {
    SendDlgItemMessageW(dialog.Window(), 5002, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(name.c_str()));
    Send(*list, WM_COMMAND, Command(5002, LBN_SELCHANGE));
  }

  // Declared before the wrappers, so it is destroyed after them.
  FakeDialog dialog;
  std::unique_ptr<GWMListWrapper> list;
  std::unique_ptr<GWMFontWrapper> font;
  std::unique_ptr<GWMSizeWrapper> size;
  std::unique_ptr<GWMAngleWrapper> angle;
};

TEST_F(WatermarkDialogTest, NewRecordsAreNamedAfterTheirMessagesAndJoinTheListOnTheNextSelection) {
  Open();
  // The first record has an empty name; the list shows its message, " (none)", instead.
  EXPECT_EQ(Items(5002, true), (std::vector<std::u16string>{u" (none)", u"Confidential", u"SAMPLE", u"Draft"}));
  EXPECT_EQ(Selected(5002), u" (none)");
  EXPECT_FALSE(dialog.At(5004).enabled) << "nothing to delete";
  Send(*list, WM_COMMAND, Command(5003, BN_CLICKED));
  EXPECT_EQ(Feature().GetEditState(), wmlist::kNewRecord);
  EXPECT_EQ(Text(5006), u"Untitled");
  EXPECT_EQ(Selected(5002), u"Untitled");
  // The name follows the message, but "Draft" is taken by a built-in record, so the new one
  // becomes "Draft #2". The list already shows that name although the record is not stored yet.
  Type(5006, u"Draft");
  EXPECT_EQ(Feature().GetEditState(), wmlist::kNewTyped);
  EXPECT_EQ(Selected(5002), u"Draft #2");
  // Leaving the new record stores it, which is why the list has five items afterwards.
  Select(u"SAMPLE");
  EXPECT_EQ(Items(5002, true),
            (std::vector<std::u16string>{u" (none)", u"Confidential", u"SAMPLE", u"Draft", u"Draft #2"}));
  EXPECT_EQ(Chosen(), "SAMPLE");
  EXPECT_EQ(Text(5006), u"SAMPLE");
}

TEST_F(WatermarkDialogTest, AFullListRefusesNewAlsoWithAnUnsavedNewRecord) {
  GWatermarkListFeature(context.get()).EnsureDefaults(1252, 4);
  // The built-in records have to be made first: EnsureDefaults leaves a list that has records as
  // it is, and the total would stay at 26.
  for (int i = 0; i < 26; ++i) AddRecord("W" + std::to_string(i), "W");  // 30 with the built-in ones
  Open();
  EXPECT_TRUE(dialog.At(5003).enabled);
  Send(*list, WM_COMMAND, Command(5003, BN_CLICKED));
  EXPECT_EQ(Feature().GetEditState(), wmlist::kNewRecord);
  EXPECT_FALSE(dialog.At(5003).enabled) << "30 and an unsaved new one";
  EXPECT_EQ(State(attrid::kNewWatermarkTipState), 1);
  EXPECT_EQ(State(attrid::kNewWatermarkTipText), 11081);
  // The button is disabled, but Send goes straight to the wrapper, so the wrapper's own handling
  // of a full list is what gets tested. The pending record becomes the 31st and no further one is
  // started.
  Send(*list, WM_COMMAND, Command(5003, BN_CLICKED));  // committed: 31 records, and no new one
  EXPECT_EQ(List()->GetCount(), 31u);
  EXPECT_EQ(Feature().GetEditState(), wmlist::kStored);
  EXPECT_FALSE(dialog.At(5003).enabled);
}

TEST_F(WatermarkDialogTest, ASharedRecordUnderTheOpenMarkCannotBeDeletedOrRetyped) {
  // The mark is set before Open so that the first refresh of the controls already sees it.
  data.access |= uiext::kOpenMark;
  GWatermarkListFeature(context.get()).EnsureDefaults(1252, 4);
  AddRecord("Mine", "Mine", wmlist::kOwnRecord);
  AddRecord("Office", "Office", wmlist::kSharedRecord);
  Open();
  Select(u"Office");
  EXPECT_FALSE(dialog.At(5004).enabled);
  EXPECT_FALSE(dialog.At(5006).enabled);
  EXPECT_EQ(Value(attrid::kWatermarkEditMark), 0) << "lets the tip show its message";
  // An answer of OK is waiting in case the click asks for confirmation; the record has to stay
  // even then. The click itself reaches the wrapper although the button is disabled.
  winplat::control::QueueMessageBoxAnswer(IDOK);
  Send(*list, WM_COMMAND, Command(5004, BN_CLICKED));
  EXPECT_NE(Feature().FindByName("Office"), nullptr) << "not deleted";
  Select(u"Mine");
  EXPECT_TRUE(dialog.At(5004).enabled);
  EXPECT_EQ(Value(attrid::kWatermarkEditMark), 1);
  winplat::control::QueueMessageBoxAnswer(IDOK);
  Send(*list, WM_COMMAND, Command(5004, BN_CLICKED));
  EXPECT_EQ(Feature().FindByName("Mine"), nullptr);
  // Deleting the chosen record leaves nothing chosen instead of moving to a neighbour.
  EXPECT_EQ(Chosen(), "");
  ASSERT_FALSE(winplat::control::MessageBoxes().empty());
  EXPECT_EQ(winplat::control::MessageBoxes().back().text, u"Are you sure you want to delete the selected item?");
}

TEST_F(WatermarkDialogTest, TypingNoneIsRefusedAndKeepsTheMessage) {
  Open();
  Select(u"Draft");
  // The blanks differ from those of the built-in " (none)", so the reserved name is recognized
  // without regard to the blanks around it. The message box is looked for only after the focus has
  // left the control.
  Type(5006, u"  (none) ");
  Send(*list, WM_COMMAND, Command(5006, EN_KILLFOCUS));
  ASSERT_FALSE(winplat::control::MessageBoxes().empty());
  EXPECT_EQ(winplat::control::MessageBoxes().back().text,
            u"That item can't be added because the name is either reserved, in use or zero-length.");
  EXPECT_EQ(Feature().GetWorkingString(attrid::kWatermarkText), "Draft");
  EXPECT_EQ(Text(5006), u"Draft");
  EXPECT_EQ(Chosen(), "Draft");
}

TEST_F(WatermarkDialogTest, GrayIsTheOnlyColourOfAMonochromePrinter) {
  for (int16_t colour : {0, 1}) {
    GObject* configuration = env->GetPrinterSettings();
    // The old attribute is taken out first, so that the configuration holds a single colour
    // capability in each pass.
    RemoveAll(configuration, attrid::kColorCapability);
    configuration->AddChild(new GValueAttribute(colour, attrid::kColorCapability));
    // The second pass opens on the same dialog, whose boxes are already filled. The exact counts
    // therefore also show that the boxes are emptied before they are filled: otherwise the shades
    // would number 18, not 9.
    Open();
    const std::vector<std::u16string> items = Items(5027, false);
    EXPECT_EQ(items.size(), colour == 1 ? 7u : 1u);
    EXPECT_EQ(items.front(), u"Gray");
    EXPECT_EQ(Items(5014, false).size(), 9u);
    EXPECT_EQ(Items(5019, false), (std::vector<std::u16string>{u"Regular", u"Bold", u"Italic", u"Bold Italic"}));
  }
}

// The colour items are drawn by the wrapper: a framed swatch in the item's left quarter, the text after it,
// the highlight behind the selected item.
TEST_F(WatermarkDialogTest, TheColourItemsShowAFramedSwatchBesideTheirText) {
  GObject* configuration = env->GetPrinterSettings();
  RemoveAll(configuration, attrid::kColorCapability);
  configuration->AddChild(new GValueAttribute(1, attrid::kColorCapability));
  Open();
  Select(u"Draft");
  // Setting the selection by message raises no CBN_SELCHANGE, so the next line sends it.
  SendDlgItemMessageW(dialog.Window(), 5027, CB_SETCURSEL, 1, 0);  // Red
  Send(*font, WM_COMMAND, Command(5027, CBN_SELCHANGE));
  constexpr int kWidth = 160;
  constexpr int kHeight = 20;
  constexpr int kQuarter = kWidth / 4;
  // In the order of the combo box, because the loop below uses one index for both the item and its
  // expected colour.
  const struct {
    const char16_t* text;
    COLORREF swatch;
  } expected[] = {{u"Gray", RGB(0x7F, 0x7F, 0x7F)}, {u"Red", RGB(255, 0, 0)},    {u"Yellow", RGB(255, 255, 0)},
                  {u"Green", RGB(0, 255, 0)},        {u"Cyan", RGB(0, 255, 255)}, {u"Blue", RGB(0, 0, 255)},
                  {u"Magenta", RGB(255, 0, 255)}};
  ASSERT_EQ(Items(5027, false).size(), std::size(expected));
  HWND combo = GetDlgItem(dialog.Window(), 5027);
  const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  ASSERT_EQ(selected, 1);
  HDC screen = GetDC(dialog.Window());
  HDC dc = CreateCompatibleDC(screen);
  // Made from the window's device context, not from the memory one: a new memory context holds a
  // monochrome bitmap, and a bitmap compatible with it would have no colours. The seven items lie
  // below each other, so it measures 160 by 140 pixels.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight * static_cast<int>(std::size(expected)));
  HGDIOBJ before = SelectObject(dc, bitmap);
  ReleaseDC(dialog.Window(), screen);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const int top = kHeight * static_cast<int>(i);
    const bool isSelected = static_cast<LRESULT>(i) == selected;
    // The drawing request that the combo box's owner would get, with the item's rectangle moved
    // down to its own strip: item 2 covers the rows 40 to 59.
    DRAWITEMSTRUCT item{ODT_COMBOBOX, 5027, static_cast<UINT>(i), ODA_DRAWENTIRE,
                        isSelected ? static_cast<UINT>(ODS_SELECTED) : 0u, combo, dc,
                        RECT{0, top, kWidth, top + kHeight},
                        static_cast<ULONG_PTR>(SendMessageW(combo, CB_GETITEMDATA, i, 0))};
    // Called directly and not through Send, since drawing changes no setting and needs neither a
    // change scope nor a refresh.
    font->OnMessage(WM_DRAWITEM, 5027, reinterpret_cast<LPARAM>(&item));
    const COLORREF background = GetSysColor(isSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF ink = GetSysColor(isSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    SCOPED_TRACE(WideToNarrow(expected[i].text));
    EXPECT_EQ(GetPixel(dc, kQuarter / 2, top + kHeight / 2), expected[i].swatch) << "inside the swatch";
    // From the swatch's middle outwards: its colour, one black frame pixel, then the item's background.
    const auto walk = [&](int dx, int dy) {
      int x = kQuarter / 2, y = top + kHeight / 2;
      // The bounds end the walk if no frame was drawn and the swatch's colour runs on. Going left
      // from x = 20, the walk should stop at the frame at x = 2, with the background at x = 1.
      while (GetPixel(dc, x, y) == expected[i].swatch && x > 0 && x < kWidth && y > top && y < top + kHeight) {
        x += dx;
        y += dy;
      }
      EXPECT_EQ(GetPixel(dc, x, y), RGB(0, 0, 0)) << "frame at " << x << "," << y - top;
      EXPECT_EQ(GetPixel(dc, x + dx, y + dy), background) << "beyond the frame";
      return POINT{x, y - top};
    };
    EXPECT_EQ(walk(-1, 0).x, 2) << "inset 2 from the left";
    EXPECT_EQ(walk(0, -1).y, 3) << "inset 3 from the top";
    EXPECT_LE(kQuarter - 3, walk(1, 0).x) << "the left quarter less its inset";
    EXPECT_LT(walk(1, 0).x, kQuarter);
    EXPECT_GE(walk(0, 1).y, kHeight - 4) << "inset 3 from the bottom";
    // The far corner has the background too, so the whole item is filled and not just the part
    // around the swatch.
    EXPECT_EQ(GetPixel(dc, kWidth - 1, top), background);
    // The text stands right of the swatch, within the item's height, in the text colour.
    int inked = 0;
    // These start values lie outside the item on the opposite sides, so the first inked row
    // replaces both of them.
    int inkTop = kHeight;
    int inkBottom = -1;
    for (int y = top; y < top + kHeight; ++y) {
      // Starts right of the swatch, whose black frame would count as text when the text colour is
      // black.
      for (int x = kQuarter; x < kWidth; ++x) {
        if (GetPixel(dc, x, y) != ink) continue;
        ++inked;
        inkTop = std::min(inkTop, y - top);
        inkBottom = std::max(inkBottom, y - top);
      }
    }
    // Also guards the next check: without ink, inkTop stays 20 and inkBottom -1, the margins come
    // out as 20 and 20, and the text would pass as centred.
    EXPECT_GT(inked, 10) << "the item's text is drawn";
    // Compares the empty rows below the text with those above it. Ink from row 4 to row 15 leaves
    // 19 - 15 = 4 below and 4 above, a difference of 0.
    EXPECT_LE(std::abs((kHeight - 1 - inkBottom) - inkTop), 4) << "roughly centred: " << inkTop << ".." << inkBottom;
  }
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(dc, before);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(WatermarkDialogTest, FontChoicesEditTheWorkingCopy) {
  Open();
  Select(u"Draft");
  SendDlgItemMessageW(dialog.Window(), 5014, CB_SETCURSEL, 8, 0);  // Darkest
  Send(*font, WM_COMMAND, Command(5014, CBN_SELCHANGE));
  SendDlgItemMessageW(dialog.Window(), 5019, CB_SETCURSEL, 2, 0);  // Italic
  Send(*font, WM_COMMAND, Command(5019, CBN_SELCHANGE));
  EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkShade), 0);
  EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkStyle), 2);
  EXPECT_EQ(Feature().GetEditState(), wmlist::kStoredEdited);
  Select(u"SAMPLE");  // the changed record is stored first
  EXPECT_EQ(FindKind<GValueAttribute>(Feature().FindByName("Draft"), attrid::kWatermarkStyle)->GetValue(), 2);
  // The style box now shows the style of SAMPLE, though the message went to the list wrapper.
  EXPECT_EQ(SendDlgItemMessageW(dialog.Window(), 5019, CB_GETCURSEL, 0, 0), 1) << "SAMPLE is bold";
}

// A face that the machine's families do not list stays the watermark's, unedited, and the list shows no
// face for it: the built-in watermarks' "Arial" (this machine's fontconfig lists the face it draws for it
// under another name) and a face the machine lacks.
TEST_F(WatermarkDialogTest, AFaceTheFamiliesDoNotListStaysTheWatermarks) {
  Open();
  ASSERT_GT(SendDlgItemMessageW(dialog.Window(), 5012, CB_GETCOUNT, 0, 0), 0) << "the machine's families";
  Select(u"Draft");
  EXPECT_EQ(Feature().GetWorkingString(attrid::kWatermarkFont), "Arial");
  EXPECT_EQ(Feature().GetEditState(), wmlist::kStored);
  // Written past the combo box, which could not offer this face. Committing stores it in the
  // record, and selecting SAMPLE and then Draft loads it back from there.
  Feature().SetFontName("NoSuchFace");
  Feature().CommitWorkingCopy();
  Select(u"SAMPLE");
  Select(u"Draft");
  EXPECT_EQ(Feature().GetWorkingString(attrid::kWatermarkFont), "NoSuchFace");
  EXPECT_EQ(Feature().GetEditState(), wmlist::kStored);
  // The box has no selection, and refreshing it must not write that back into the working copy, as
  // the two checks above show.
  EXPECT_EQ(SendDlgItemMessageW(dialog.Window(), 5012, CB_GETCURSEL, 0, 0), CB_ERR);
  // A listed face is shown, and choosing it edits the watermark.
  SendDlgItemMessageW(dialog.Window(), 5012, CB_SETCURSEL, 0, 0);
  Send(*font, WM_COMMAND, Command(5012, CBN_SELCHANGE));
  EXPECT_NE(Feature().GetWorkingString(attrid::kWatermarkFont), "NoSuchFace");
  EXPECT_EQ(Feature().GetEditState(), wmlist::kStoredEdited);
}

TEST_F(WatermarkDialogTest, TheSizeClampsToItsRangeAndTheAngleTo360) {
  Open();
  Select(u"Draft");
  struct SizeCase {
    const char16_t* typed;
    int16_t stored;
  };
  // The model's range 391 is 6 to 300 points.
  const SizeCase sizes[] = {{u"100", 100}, {u"3", 6}, {u"0", 6}, {u"301", 6}, {u"abc", 6}, {u"300", 300}};
  for (const SizeCase& c : sizes) {
    SetDlgItemTextW(dialog.Window(), 5016, c.typed);
    // Setting the text clears the edit control's modified flag, so it is set again to make the
    // text look typed.
    SendDlgItemMessageW(dialog.Window(), 5016, EM_SETMODIFY, TRUE, 0);
    Send(*size, WM_COMMAND, Command(5016, EN_KILLFOCUS));
    EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkSize), c.stored) << WideToNarrow(c.typed);
  }
  Send(*size, WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkSize), 300) << "limited to the maximum";
  Send(*size, WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(Text(5016), u"299");

  // The buttons do not switch each other off, so both are set. No click is sent: leaving the
  // angle's edit control has to store the custom kind as well as the number.
  CheckDlgButton(dialog.Window(), 5008, BST_UNCHECKED);
  CheckDlgButton(dialog.Window(), 5021, BST_CHECKED);
  SetDlgItemTextW(dialog.Window(), 5022, u"400");
  Send(*angle, WM_COMMAND, Command(5022, EN_KILLFOCUS));
  EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkAngleKind), wmlist::kCustomAngle);
  // Unlike the size, an angle that is too large is cut to its maximum.
  EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkAngle), 360);
  EXPECT_EQ(Text(5022), u"360");
  CheckDlgButton(dialog.Window(), 5021, BST_UNCHECKED);
  CheckDlgButton(dialog.Window(), 5008, BST_CHECKED);
  Send(*angle, WM_COMMAND, Command(5008, BN_CLICKED));
  EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkAngleKind), wmlist::kDiagonal);
  // Letter portrait: atan(11 / 8.5) is 52.3 degrees.
  EXPECT_EQ(Feature().GetWorkingValue(attrid::kWatermarkAngle), 52);
  EXPECT_FALSE(dialog.At(5022).enabled);
}

// The details dialog of the edit tests: runs the test's steps in place of the modal loop.
class StepDialog : public GModalDialog {
 public:
  StepDialog(GUIContext* context, std::function<INT_PTR()> steps)
      : GModalDialog(5000, context, false, 0), steps_(std::move(steps)) {}
  INT_PTR DoModal(HWND, bool useScope) override {
    scoped = useScope;
    return steps_();
  }
  // Starts as true, so that false can only come from the DoModal call.
  bool scoped = true;

 private:
  std::function<INT_PTR()> steps_;
};

TEST_F(WatermarkDialogTest, EditRunsTheDetailsWithoutUndoAndCancelGoesBackToTheChoice) {
  constexpr GControlEntry kEditControls[] = {{6013, 502}, {0, 0}};
  dialog.Add(6013, u"Button");
  Open();
  Feature().SelectByName("Draft");
  Set(attrid::kWatermarkPages, 1);
  // The steps capture this by reference, so the second click runs them with the answer set by
  // then.
  INT_PTR answer = IDCANCEL;
  auto details = std::make_unique<StepDialog>(context.get(), [&] {
    // In the dialog: a new watermark typed, then SAMPLE selected, which stores the new one first.
    Send(*list, WM_COMMAND, Command(5003, BN_CLICKED));
    Type(5006, u"Memo");
    Select(u"SAMPLE");
    Send(*list, WM_COMMAND, Command(5003, BN_CLICKED));
    Type(5006, u"Later");
    return answer;
  });
  // The wrapper takes over the dialog; this pointer is good for as long as the wrapper lives.
  StepDialog* shown = details.get();
  GWatermarkEditWrapper edit(std::make_unique<GWatermarkListFeature>(context.get()), kEditControls, std::move(details));
  edit.Attach(dialog.Window());
  edit.Refresh(true);
  EXPECT_TRUE(dialog.At(6013).enabled);
  // The steps run inside this Send, so their own change scopes are nested in its scope.
  Send(edit, WM_COMMAND, Command(6013, BN_CLICKED));
  EXPECT_FALSE(shown->scoped) << "no undo scope";
  EXPECT_EQ(Chosen(), "Draft") << "Cancel chooses again what was chosen";
  EXPECT_NE(Feature().FindByName("Memo"), nullptr) << "the dialog's edits stay";
  EXPECT_EQ(Feature().FindByName("Later"), nullptr) << "an unsaved new one does not";
  EXPECT_EQ(Value(attrid::kWatermarkPages), 1);

  answer = IDOK;
  Send(edit, WM_COMMAND, Command(6013, BN_CLICKED));
  // The name has no number appended, which also shows that the first run left no record called
  // "Later" behind.
  EXPECT_NE(Feature().FindByName("Later"), nullptr) << "OK stores the new one";
  EXPECT_EQ(Chosen(), "Later");
  EXPECT_EQ(Value(attrid::kWatermarkPages), 1) << "first page only stays";

  // A sheet whose user may not change the printer's lists cannot edit them.
  context->GetUIStateView().SetValue(attrid::kNoPermissionState, 1);
  // No dialog is needed, because only the state of the button is checked and it is not clicked.
  GWatermarkEditWrapper barred(std::make_unique<GWatermarkListFeature>(context.get()), kEditControls, nullptr);
  barred.Attach(dialog.Window());
  barred.Refresh(true);
  EXPECT_FALSE(dialog.At(6013).enabled);
}

}  // namespace
}  // namespace drvtest
