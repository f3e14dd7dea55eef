// Spooler forms as media of the model: the custom-size limits, the media of a form or a media id, forms
// written from media, and user forms standing for standard media of the same size.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "printer/media.h"
#include "runtime/tests/prnenvtest.h"

namespace {

using drvtest::EnvironmentTest;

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

}  // namespace
