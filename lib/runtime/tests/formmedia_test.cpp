// Spooler forms as media of the model: the custom-size limits, the media of a form or a media id, forms
// written from media and from custom sizes, user forms standing for standard media of the same size,
// and the paper checks and media ids that go through forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/custsize.h"
#include "core/strconv.h"
#include "runtime/media.h"
#include "runtime/tests/prnenvtest.h"

namespace {

using drvtest::EnvironmentTest;

// A custom size of a list: paper code, name and size in micrometres.
struct Size {
  int16_t code;
  std::string name;
  uint32_t width, height;
  bool operator==(const Size&) const = default;
};

void PrintTo(const Size& s, std::ostream* os) {
  *os << "{" << s.code << " \"" << s.name << "\" " << s.width << " x " << s.height << "}";
}

class FormMediaTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
    model->FindById(198)->AddChild(drvtest::MakeTurnedMediaPool());
    ASSERT_EQ(env->InstallModel(*model), 1);
  }
  int16_t BuiltInCount() { return static_cast<int16_t>(env->GetFormList().size()); }
  std::optional<GSpoolerForm> Form(const std::u16string& name) { return env->GetSpoolerForm(name); }
  // The imageable area of a form as the spooler holds it: left, top, right, bottom.
  std::vector<LONG> ImageableArea(const std::u16string& name) {
    std::u16string formName = name;
    DWORD needed = 0;
    GetFormW(printer, reinterpret_cast<LPWSTR>(formName.data()), 1, nullptr, 0, &needed);
    std::vector<uint64_t> storage((needed + 7) / 8 + 1);
    if (!GetFormW(printer, reinterpret_cast<LPWSTR>(formName.data()), 1, reinterpret_cast<LPBYTE>(storage.data()),
                  needed, &needed))
      return {};
    const RECTL& a = reinterpret_cast<const FORM_INFO_1W*>(storage.data())->ImageableArea;
    return {a.left, a.top, a.right, a.bottom};
  }
  // Paper code, name and size in micrometres of every size of a list.
  static std::vector<Size> Sizes(GObject& list) {
    std::vector<Size> out;
    std::unique_ptr<GIterator> it = list.CreateIterator();
    while (it->Next()) {
      auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
      if (size == nullptr) continue;
      Size s{size->GetPaperCode(), size->GetName(), 0, 0};
      size->GetSizeInUnit(kUnitMicrometre, s.width, s.height);
      out.push_back(s);
    }
    return out;
  }
};


TEST_F(FormMediaTest, StandardSizesFitTheCustomLimitsInEveryOrientation) {
  // Limits: the shorter side from 3 to 8.5 in, the longer from 5 to 14 in, whichever way round.
  const struct {
    const char16_t* name;
    int32_t width, height;
    int fits;
  } rows[] = {
      {u"Letter", 215900, 279400, 1},      {u"Legal", 215900, 355600, 1},    {u"Postcard", 101600, 152400, 1},
      {u"Wide label", 150000, 100000, 1},  {u"Smallest", 76200, 127000, 1}, {u"Tiny", 50800, 50800, 0},
      {u"Banner", 210000, 900000, 0},      {u"Too wide", 230000, 279400, 0}, {u"Too short", 100000, 110000, 0},
  };
  for (int16_t orientation : {0, 90}) {
    for (const auto& row : rows) {
      GSpoolerForm form{FORM_USER, row.name, row.width, row.height};
      EXPECT_EQ(env->FitsCustomLimits(form, 600, 600, orientation, 1), row.fits) << orientation;
      EXPECT_EQ(env->FitsCustomLimits(form, 600, 600, orientation, 0), 1);
    }
  }
  // Letter, built in at position 1, is printable in both orientations.
  EXPECT_EQ(env->IsFormPrintable(0, 600, 600, 1, 1), 1);
  EXPECT_EQ(env->IsFormPrintable(90, 600, 600, 1, 1), 1);
}

TEST_F(FormMediaTest, FormsGiveTheMatchingStandardMediaOrThemselvesAsCustomSizes) {
  const int16_t builtIn = BuiltInCount();
  ASSERT_TRUE(winplat::control::AddForm(u"Postcard 4x6", 101600, 152400));
  ASSERT_TRUE(winplat::control::AddForm(u"My letter", 215950, 279350));  // within a tenth of a millimetre
  const auto postcard = static_cast<int16_t>(builtIn + 1);
  const auto myLetter = static_cast<int16_t>(builtIn + 2);
  const struct {
    int16_t position, orientation;
    int16_t id;
    const char* name;
    int16_t width, height;
  } rows[] = {
      {1, 0, 1, "Letter", 5100, 6600},
      {1, 90, 1, "Letter", 6600, 5100},
      {9, 0, 23, "A4", 4960, 7016},
      {myLetter, 0, 1, "Letter", 5100, 6600},
      {postcard, 0, static_cast<int16_t>(0x3FFF + postcard), "Postcard 4x6", 2400, 3600},
  };
  for (const auto& row : rows) {
    std::unique_ptr<GMedia> media = env->GetFormMedia(row.position, row.orientation, 600, 600);
    ASSERT_NE(media, nullptr) << row.position;
    EXPECT_EQ(media->GetId(), row.id) << row.position;
    EXPECT_EQ(media->GetName(), row.name);
    EXPECT_EQ(media->GetSize().width, row.width) << row.position << "/" << row.orientation;
    EXPECT_EQ(media->GetSize().height, row.height) << row.position << "/" << row.orientation;
    // The form's media id leads to the same media.
    int16_t mediaId = 0;
    if (env->MapPaperToForm(row.position, &mediaId) == 1) {
      std::unique_ptr<GMedia> again = env->GetMediaForPaper(mediaId, row.orientation, 600, 600);
      ASSERT_NE(again, nullptr) << mediaId;
      EXPECT_EQ(again->GetSize().width, row.width) << mediaId;
    }
  }
  // The custom size keeps a printable area inside the sheet.
  std::unique_ptr<GMedia> card = env->GetFormMedia(postcard, 0, 600, 600);
  ASSERT_NE(card, nullptr);
  EXPECT_LE(card->GetPrintableSize().width + card->GetPrintableOrigin().x, card->GetSize().width);
  EXPECT_GT(card->GetPrintableSize().width, 0);
  EXPECT_EQ(env->GetFormMedia(0, 0, 600, 600), nullptr);
  EXPECT_EQ(env->GetFormMedia(static_cast<int16_t>(myLetter + 1), 0, 600, 600), nullptr);
  EXPECT_EQ(env->GetMediaForPaper(static_cast<int16_t>(0x3FFF + myLetter + 1), 0, 600, 600), nullptr);
  EXPECT_EQ(env->GetMediaForPaper(23, 0, 300, 300), nullptr);  // no media at that resolution
  EXPECT_EQ(env->GetMediaForPaper(23, 0, 600, 600)->GetId(), 23);
}

TEST_F(FormMediaTest, UserFormOfAStandardSizeStandsForMediaWithoutPaperMapping) {
  int16_t code = 0;
  EXPECT_EQ(env->MapFormToPaper(5, &code), 0);  // Legal has no mapping and no user form yet
  const int16_t builtIn = BuiltInCount();
  ASSERT_TRUE(winplat::control::AddForm(u"Wide", 355600, 215900));   // turned: not the same
  ASSERT_TRUE(winplat::control::AddForm(u"Legal 2", 215900, 355600, FORM_PRINTER));
  ASSERT_TRUE(winplat::control::AddForm(u"Legal 3", 215900, 355600));
  EXPECT_EQ(env->MapFormToPaper(5, &code), 1);
  EXPECT_EQ(code, builtIn + 2);
  EXPECT_EQ(env->MapFormToPaper(1, &code), 1);  // the mapping comes first
  EXPECT_EQ(code, 1);
  EXPECT_EQ(env->MapFormToPaper(77, &code), 0);
}

TEST_F(FormMediaTest, MediaAreWrittenAsSpoolerForms) {
  std::unique_ptr<GMedia> legal = env->GetMediaForPaper(5, 0, 600, 600);
  ASSERT_NE(legal, nullptr);
  ASSERT_TRUE(winplat::control::AddForm(u"Mine", 100000, 150000));
  const struct {
    const char16_t* name;
    int update;
    DWORD flags;
    int32_t width, height;
  } rows[] = {
      {u"New sheet", 0, FORM_PRINTER, 215900, 355600},  // added as a printer form
      {u"Mine", 0, FORM_USER, 100000, 150000},          // kept without the update flag
      {u"Mine", 1, FORM_USER, 215900, 355600},          // updated with it
      {u"A4", 1, FORM_BUILTIN, 210000, 297000},         // built-in forms are never changed
  };
  for (const auto& row : rows) {
    EXPECT_EQ(env->UpdateSpoolerForm(printer, *legal, row.name, row.update), 1);
    std::optional<GSpoolerForm> form = Form(row.name);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->flags, row.flags);
    EXPECT_EQ(form->width, row.width);
    EXPECT_EQ(form->height, row.height);
  }
  EXPECT_EQ(env->UpdateSpoolerForm(nullptr, *legal, u"Other", 1), 0);
  EXPECT_EQ(env->UpdateSpoolerForm(printer, *legal, u"", 1), 0);
}

// Custom sizes become spooler forms: added as user forms, or updated when the name is that of a form
// that is not built in (a printer form stays one); the size then takes the paper code of the form's
// position and replaces the list's size of the same name. Built-in names and names the spooler refuses
// leave the spooler, the list and the size as they were.
TEST_F(FormMediaTest, CustomSizesAreWrittenAsSpoolerFormsAndTakeTheirPositionsCode) {
  const int16_t builtIn = BuiltInCount();
  ASSERT_TRUE(winplat::control::AddForm(u"Tray form", 100000, 100000, FORM_PRINTER));
  GAttributeComposite list(attrid::kCustomSizes);
  list.AddChild(new GCustomMediaSize(0x4000, "", kUnitMicrometre, 100000, 150000, 0));
  const std::string longName(64, 'n');
  const struct {
    const char* name;
    int32_t unit;
    uint32_t width, height;
    int result;
    DWORD flags;            // of the spooler form afterwards
    int32_t formW, formH;   // its size in micrometres
    int16_t position;       // of the form behind the built-in forms, when the size was taken
    uint32_t listCount;
  } rows[] = {
      {"Card", kUnitMicrometre, 101600, 152400, 1, FORM_USER, 101600, 152400, 2, 2},
      {"Label", kUnitHundredthInch, 400, 700, 1, FORM_USER, 101600, 177800, 3, 3},
      {"Card", kUnitMillimetre, 120, 180, 1, FORM_USER, 120000, 180000, 2, 3},  // updated, replaces the old size
      {"CARD", kUnitMillimetre, 120, 180, 1, FORM_USER, 120000, 180000, 2, 3},  // the same form, the same size
      {"Tray form", kUnitMicrometre, 90000, 130000, 1, FORM_PRINTER, 90000, 130000, 1, 4},
      {"A4", kUnitMicrometre, 200000, 280000, 0, FORM_BUILTIN, 210000, 297000, 0, 4},
      {"letter", kUnitMicrometre, 200000, 280000, 0, FORM_BUILTIN, 215900, 279400, 0, 4},
      {longName.c_str(), kUnitMicrometre, 100000, 100000, 0, 0, 0, 0, 0, 4},
      {"", kUnitMicrometre, 100000, 100000, 0, 0, 0, 0, 0, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto size = std::make_unique<GCustomMediaSize>(7, row.name, row.unit, row.width, row.height, 0);
    EXPECT_EQ(env->AddCustomForm(&list, size.get()), row.result);
    const std::u16string name = NarrowToWide(row.name);
    std::optional<GSpoolerForm> form = Form(name);
    if (row.formW == 0) {
      EXPECT_FALSE(form.has_value());
    } else {
      ASSERT_TRUE(form.has_value());
      EXPECT_EQ(form->flags, row.flags);
      EXPECT_EQ(form->width, row.formW);
      EXPECT_EQ(form->height, row.formH);
      EXPECT_EQ(ImageableArea(name), (std::vector<LONG>{0, 0, row.formW, row.formH}));
    }
    if (row.result == 1) {
      GCustomMediaSize* taken = size.release();  // the list's now
      EXPECT_EQ(taken->GetPaperCode(), 0x3FFF + builtIn + row.position);
      EXPECT_EQ(int16_t(0x4000 + builtIn + row.position - 1), taken->GetPaperCode()) << "the form's media id";
    } else {
      EXPECT_EQ(size->GetPaperCode(), 7);
    }
    EXPECT_EQ(list.GetCount(), row.listCount);
  }
  const uint32_t card = 0x3FFF + builtIn + 2;
  const uint32_t label = 0x3FFF + builtIn + 3;
  EXPECT_EQ(Sizes(list), (std::vector<Size>{{0x4000, "", 100000, 150000},
                                            {static_cast<int16_t>(label), "Label", 101600, 177800},
                                            {static_cast<int16_t>(card), "CARD", 120000, 180000},
                                            {static_cast<int16_t>(0x3FFF + builtIn + 1), "Tray form", 90000, 130000}}));
  // A size the list already holds stays in it, once.
  GObject* held = nullptr;
  std::unique_ptr<GIterator> it = list.CreateIterator();
  while (it->Next() && held == nullptr) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    if (size->GetName() == "Label") held = size;
  }
  it.reset();
  EXPECT_EQ(env->AddCustomForm(&list, dynamic_cast<GCustomMediaSize*>(held)), 1);
  EXPECT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(env->AddCustomForm(nullptr, nullptr), 0);
}

// Deleting a custom size deletes its spooler form and makes the list again: the job's custom size, then
// the user forms that remain and fit the custom limits, with the codes of their new positions.
TEST_F(FormMediaTest, DeletedCustomSizeTakesItsFormAwayAndTheListIsMadeAgain) {
  const int16_t builtIn = BuiltInCount();
  std::unique_ptr<GAttributeComposite> settings(
      drvtest::C(360, {drvtest::V(1000, 1260), drvtest::V(1500, 1261), drvtest::V(0, 265),
                       drvtest::C(249, {drvtest::V(600, 323), drvtest::V(600, 324), drvtest::V(1, 325)}),
                       new GAttributeComposite(attrid::kCustomSizes)}));
  GObject& list = *settings->FindById(attrid::kCustomSizes);
  const struct {
    const char* name;
    uint32_t width, height;
  } forms[] = {{"One", 100000, 150000}, {"Two", 101600, 152400}, {"Huge", 300000, 500000}, {"Three", 180000, 120000}};
  GCustomMediaSize* two = nullptr;
  for (const auto& f : forms) {
    auto* size = new GCustomMediaSize(0, f.name, kUnitMicrometre, f.width, f.height, 0);
    ASSERT_EQ(env->AddCustomForm(&list, size), 1) << f.name;
    if (std::string(f.name) == "Two") two = size;
  }
  ASSERT_EQ(list.GetCount(), 4u);

  // Refused: a size whose form is not there, one of a built-in form's name; the list stays.
  GCustomMediaSize gone(0, "Gone", kUnitMicrometre, 100000, 100000, 0);
  GCustomMediaSize a4(9, "A4", kUnitMicrometre, 210000, 297000, 0);
  EXPECT_EQ(env->DeleteCustomForm(&list, &gone, settings.get()), 0);
  EXPECT_EQ(env->DeleteCustomForm(&list, &a4, settings.get()), 0);
  EXPECT_TRUE(Form(u"A4").has_value());
  EXPECT_EQ(list.GetCount(), 4u);

  ASSERT_EQ(env->DeleteCustomForm(&list, two, settings.get()), 1);
  EXPECT_FALSE(Form(u"Two").has_value());
  // "Huge" lies outside the custom limits; "Three" moved up to position 3 behind the built-in forms.
  EXPECT_EQ(Sizes(list), (std::vector<Size>{{0x4000, "", 100000, 150000},
                                            {static_cast<int16_t>(0x4000 + builtIn), "One", 100000, 150000},
                                            {static_cast<int16_t>(0x4000 + builtIn + 2), "Three", 120000, 180000}}));
  // The paper codes lead back to the forms.
  int16_t paper = 0;
  ASSERT_EQ(env->MapFormToPaper(static_cast<int16_t>(0x4000 + builtIn + 2), &paper), 1);
  EXPECT_EQ(env->GetFormList()[static_cast<size_t>(paper) - 1].name, u"Three");

  // Without settings of the caller's, the job settings give the custom size and the resolution: they
  // have no custom size of their own.
  ASSERT_NE(env->GetOrCreateJobSettings(), nullptr);
  GObject* one = nullptr;
  std::unique_ptr<GIterator> it = list.CreateIterator();
  while (it->Next() && one == nullptr) {
    if (dynamic_cast<GCustomMediaSize*>(it->Current())->GetName() == "One") one = it->Current();
  }
  it.reset();
  ASSERT_EQ(env->DeleteCustomForm(&list, one), 1);
  EXPECT_EQ(Sizes(list), (std::vector<Size>{{static_cast<int16_t>(0x4000 + builtIn + 1), "Three", 120000, 180000}}));
}

// Media ids that stand for spooler forms are checked and normalised as the media of the form: a user
// form of a standard size counts as that standard media.
TEST_F(FormMediaTest, PaperChecksAndMediaIdsGoThroughTheFormsMedia) {
  std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
  GObject* printerSettings = model->FindById(198);
  printerSettings->AddChild(drvtest::MakeTurnedMediaPool());
  printerSettings->AddChild(drvtest::C(192, {drvtest::V(1, 0), drvtest::V(23, 0)}));  // paper ids offered
  ASSERT_EQ(env->InstallModel(*model), 1);
  const int16_t builtIn = BuiltInCount();
  ASSERT_TRUE(winplat::control::AddForm(u"Letter copy", 215900, 279400));
  ASSERT_TRUE(winplat::control::AddForm(u"Odd", 120000, 180000));
  const auto letterCopy = static_cast<int16_t>(0x3FFF + builtIn + 1);
  const auto odd = static_cast<int16_t>(0x3FFF + builtIn + 2);
  const auto missing = static_cast<int16_t>(0x3FFF + builtIn + 3);
  const struct {
    int16_t id, orientation, resolution;
    int valid;
    int16_t normal;
  } rows[] = {
      {23, 0, 600, 1, 23},              // A4: its form is A4
      {1, 90, 600, 1, 1},               // Letter, turned
      {5, 0, 600, 2, 5},                // Legal: no mapping and no user form, not offered
      {27, 0, 600, 2, 27},              // A5: its form has no media of the model, a custom size of the form
      {letterCopy, 0, 600, 1, 1},       // a user form of Letter's size is Letter
      {odd, 0, 600, 2, odd},            // a user form of its own size stays a custom size
      {missing, 0, 600, 0, missing},    // no such form
      {0x4000, 0, 600, 0, 0x4000},      // the job's custom size is no form
      {letterCopy, 0, 300, 2, letterCopy},  // no media at that resolution: the form as a custom size
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    std::unique_ptr<GAttributeComposite> settings(drvtest::C(
        360, {drvtest::V(row.orientation, 265),
              drvtest::C(249, {drvtest::V(row.resolution, 323), drvtest::V(row.resolution, 324)})}));
    EXPECT_EQ(env->ValidatePaperInSettings(settings.get(), row.id), row.valid);
    EXPECT_EQ(env->NormalizeMediaId(settings.get(), row.id), row.normal);
  }
}

// The job's custom size (0x4000) has the paper code 256 of its own; a spooler form at position 256 is
// another paper and never stands for it.
TEST_F(FormMediaTest, TheJobsCustomSizeIsNoFormEvenWithAFormAtPosition256) {
  for (int16_t position = BuiltInCount(); position < 256; ++position)
    ASSERT_TRUE(winplat::control::AddForm(u"Sheet " + NarrowToWide(std::to_string(position + 1)), 215900, 279400));
  ASSERT_EQ(BuiltInCount(), 256);
  std::unique_ptr<GAttributeComposite> settings(
      drvtest::C(360, {drvtest::V(0, 265), drvtest::C(249, {drvtest::V(600, 323), drvtest::V(600, 324)})}));
  int16_t paper = 0;
  ASSERT_EQ(env->MapFormToPaper(0x4000, &paper), 1);
  EXPECT_EQ(paper, 256);
  EXPECT_EQ(env->ValidatePaperInSettings(settings.get(), 0x4000), 0);
  EXPECT_EQ(env->NormalizeMediaId(settings.get(), 0x4000), 0x4000);
  // The form itself, under its own media id, is Letter.
  EXPECT_EQ(env->ValidatePaperInSettings(settings.get(), 0x3FFF + 256), 1);
  EXPECT_EQ(env->NormalizeMediaId(settings.get(), 0x3FFF + 256), 1);
}

TEST_F(FormMediaTest, FormsMatchCustomSizesWithinTheTolerance) {
  const GCustomMediaSize card(0x4000, "Card", kUnitMicrometre, 101600, 152400, 0);
  const struct {
    int32_t width, height, tolerance;
    int within;
  } rows[] = {
      {101600, 152400, 0, 1}, {101700, 152300, 100, 1}, {101701, 152400, 100, 0},
      {101600, 152299, 100, 0}, {152400, 101600, 100, 0}, {101600, 152400, -1, 0},
  };
  for (const auto& row : rows) {
    const GSpoolerForm form{FORM_USER, u"Any", row.width, row.height};
    EXPECT_EQ(env->SizeWithinTolerance(form, card, row.tolerance, row.tolerance), row.within)
        << row.width << " x " << row.height << " / " << row.tolerance;
  }
}

// The form of a custom size's name is added when missing, rewritten only with the update flag, and a
// built-in form of that name is never changed.
TEST_F(FormMediaTest, CustomSizesFindOrWriteTheFormOfTheirName) {
  ASSERT_TRUE(winplat::control::AddForm(u"Mine", 100000, 150000));
  const struct {
    const char* name;
    uint32_t width, height;
    int update, result;
    int32_t formW, formH;
  } rows[] = {
      {"Card", 101600, 152400, 2, 1, 101600, 152400},  // added
      {"Mine", 120000, 180000, 2, 0, 100000, 150000},  // kept: it differs
      {"Mine", 120000, 180000, 1, 1, 120000, 180000},  // rewritten
      {"A4", 210050, 297000, 1, 1, 210000, 297000},    // built in, within the tolerance
      {"A4", 215900, 279400, 1, 0, 210000, 297000},    // built in, another size
  };
  for (const auto& row : rows) {
    const GCustomMediaSize size(0x4000, row.name, kUnitMicrometre, row.width, row.height, 0);
    EXPECT_EQ(env->FormMatchesMedia(printer, size, row.update), row.result) << row.name;
    std::optional<GSpoolerForm> form = Form(NarrowToWide(row.name));
    ASSERT_TRUE(form.has_value()) << row.name;
    EXPECT_EQ(form->width, row.formW) << row.name;
    EXPECT_EQ(form->height, row.formH) << row.name;
  }
  EXPECT_EQ(env->FormMatchesMedia(printer, GCustomMediaSize(0x4000, "", kUnitMicrometre, 1000, 1000, 0), 1), 0);
  EXPECT_EQ(env->FormMatchesMedia(nullptr, GCustomMediaSize(0x4000, "X", kUnitMicrometre, 1000, 1000, 0), 1), 0);
}

}  // namespace
