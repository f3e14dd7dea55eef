// Paper translators over the model's job settings: trays of the installed devices, media types and
// paper sizes with what follows them, the first-page, back-cover and fit-to-size choices, the optional
// paper source, tray 1 and scaling from large paper, and their round trips through the factory.
#include <gtest/gtest.h>

#include <set>
#include <typeindex>

#include "cfgtrmodel.h"
#include "core/assoc.h"
#include "core/attrids.h"
#include "core/strconv.h"
#include "runtime/paperdev.h"
#include "winplat/control.h"
#include "winnt40/cfgtrpaper.h"
#include "winnt40/cfgtrwm.h"
#include "winnt40/cfgxchg.h"

using namespace drvtest;

namespace {

// Cases that import a small feature tree through one paper translator, read the job settings it
// wrote, and export those settings into an empty tree to see which token comes back. The base
// class holds the tree, the exchange library and the change list, which live as long as the test,
// so loops put back whatever an earlier round left. What a tray token means depends on the
// installed devices, so the accessory is installed before trays are translated. The last case runs
// the same features through the whole exchange.
class PaperTranslatorTest : public ModelTranslatorTest {
 protected:
  // Installs the optional input device of that part number ("" for none) in the printer's model.
  void InstallAccessory(const std::string& partNumber) {
    // The part number by itself is just text in the settings. Applying the extension maps over the
    // physical settings turns it into installed devices, so the text has to be stored first.
    SetText(attrid::kInputAccessory, partNumber);
    // A failing ASSERT leaves this helper and not the calling test, which goes on with the devices
    // as they were.
    ASSERT_EQ(env_->ApplyExtensionMaps(Container(attrid::kPhysicalSettings)), 1);
  }
  // Answers false both for a device that is not installed and for a name that is not in the list,
  // so a misspelt name looks like a missing device.
  bool IsInstalled(const std::string& device) {
    std::unique_ptr<GIterator> it = env_->GetPaperHandlingDevices()->CreateIterator();
    while (it->Next()) {
      auto* found = dynamic_cast<GPaperHandlingDevice*>(it->Current());
      // The first device of that name decides; entries of another class are passed over by the
      // cast.
      if (found != nullptr && found->GetName() == device) return found->IsInstalled() != 0;
    }
    return false;
  }
};

// Import answers 1 for every row, even for a token without a usable tray: the setting then becomes
// 19, which exports as PrinterSelect. Tray2 without its accessory therefore does not come back as
// Tray2.
TEST_F(PaperTranslatorTest, ATrayTokenGivesTheTrayOfAnInstalledDeviceElseAutomaticSelection) {
  // Tray value 1 stands for two tokens. With K4710B installed it is Tray2, with K4736B it is
  // Tray2_500, so the export has to look at the installed device and not just at the number. The
  // last two rows show that tokens match by case and in full: neither tray1 nor Tray12 is taken
  // for Tray1.
  const struct {
    const char* token;
    const char* accessory;
    int16_t tray;
    const char* exported;
  } cases[] = {{"PrinterSelect", "", 19, "PrinterSelect"}, {"Tray1", "", 6, "Tray1"},
               {"Tray2", "", 19, "PrinterSelect"},        {"Tray2", "K4710B", 1, "Tray2"},
               {"Tray2_500", "K4736B", 1, "Tray2_500"},   {"Tray2_500", "K4710B", 19, "PrinterSelect"},
               {"EnvFeed", "", 19, "PrinterSelect"},      {"ManualFeed", "", 19, "PrinterSelect"},
               {"tray1", "", 19, "PrinterSelect"},        {"Tray12", "", 19, "PrinterSelect"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.token) + " with " + c.accessory);
    InstallAccessory(c.accessory);
    // No row expects 5, so a tray that was never written would show.
    Set(attrid::kPaperSource, 5);
    GInputBinTranslator translator(&library_, env_);
    EXPECT_EQ(Import(translator, {std::string("printing/InputBin=") + c.token}), 1);
    EXPECT_EQ(Value(attrid::kPaperSource), c.tray);
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(translator, features), 1);
    EXPECT_EQ(features["printing/InputBin"], c.exported);
  }
}

// While the first page is not different, the other sheets and the back cover take over the tray
// and media type imported for the first sheet. With a different first page they keep their own.
TEST_F(PaperTranslatorTest, TheFirstSheetsTrayAndMediaTypeAreFollowedUnlessTheFirstPageDiffers) {
  for (int16_t different : {0, 1}) {
    SCOPED_TRACE(different);
    Set(attrid::kDifferentFirstPage, different);
    // The followers start from values the import does not give (19 against 6, Plain against
    // Gloss), so following and staying put can be told apart.
    Set(attrid::kOtherPaperSource, 19);
    Set(attrid::kBackCoverSource, 19);
    SetText(attrid::kOtherMediaType, "Plain");
    SetText(attrid::kBackCoverMediaType, "Plain");
    // The change list is shared by both rounds. Without this, the entries of the followers from
    // round 0 would still be found in round 1, where none may exist.
    changes_.RemoveAll();
    GInputBinTranslator tray(&library_, env_);
    GMediaTypeTranslator media(&library_, env_);
    EXPECT_EQ(Import(tray, {"printing/InputBin=Tray1"}), 1);
    EXPECT_EQ(Import(media, {"printing/MediaType=GLOSS"}), 1);
    EXPECT_EQ(Value(attrid::kPaperSource), 6);
    EXPECT_EQ(Text(attrid::kMediaType), "Gloss");
    const int16_t followedTray = different == 0 ? 6 : 19;
    const char* followedMedia = different == 0 ? "Gloss" : "Plain";
    EXPECT_EQ(Value(attrid::kOtherPaperSource), followedTray);
    EXPECT_EQ(Value(attrid::kBackCoverSource), followedTray);
    EXPECT_EQ(Text(attrid::kOtherMediaType), followedMedia);
    EXPECT_EQ(Text(attrid::kBackCoverMediaType), followedMedia);
    // A follower gets a change entry just when it was really changed, so the entries mirror the
    // values checked above.
    EXPECT_EQ(changes_.FindById(attrid::kOtherPaperSource) != nullptr, different == 0);
    EXPECT_EQ(changes_.FindById(attrid::kBackCoverMediaType) != nullptr, different == 0);
  }
}

// Several tokens may share one key, while a key exports a single token. Import and export are
// therefore tested from separate tables.
TEST_F(PaperTranslatorTest, MediaTokensTakeTheFirstRowAndEveryKeyExportsItsFirstToken) {
  // GLOSS and GLOSSY(75_105GM2) both give Gloss, and AUTO gives the empty key. The last two rows
  // have no match, by case or altogether: they answer 0 and leave the Bond set before the import.
  const struct {
    const char* token;
    int result;
    const char* key;
  } imports[] = {{"PLAIN", 1, "Plain"},          {"AUTO", 1, ""},
                 {"GLOSS", 1, "Gloss"},          {"GLOSSY(75_105GM2)", 1, "Gloss"},
                 {"CARDSTOCK", 1, "Card Stock"}, {"INKJET_TRANSPARENCY_FILM_2", 1, "InkjetFilm"},
                 {"plain", 0, "Bond"},           {"THICK_PHOTO_PAPER", 0, "Bond"}};
  for (const auto& c : imports) {
    SCOPED_TRACE(c.token);
    SetText(attrid::kMediaType, "Bond");
    GMediaTypeTranslator translator(&library_, env_);
    EXPECT_EQ(Import(translator, {std::string("printing/MediaType=") + c.token}), c.result);
    EXPECT_EQ(Text(attrid::kMediaType), c.key);
  }
  // The key is matched by case too: Gloss exports GLOSS, but gloss answers 0 and writes nothing. A
  // null token marks such rows.
  const struct {
    const char* key;
    int result;
    const char* token;
  } exports[] = {{"Heavy", 1, "HEAVY_GP"},     {"Light", 1, "LIGHT_GP"},
                 {"Gloss", 1, "GLOSS"},        {"Card Stock", 1, "CARDSTOCK_GP"},
                 {"", 1, "AUTO"},              {"InkjetFilm", 1, "INKJET_TRANSPARENCY_FILM"},
                 {"ThickPhoto", 0, nullptr},   {"gloss", 0, nullptr}};
  for (const auto& c : exports) {
    SCOPED_TRACE(c.key);
    SetText(attrid::kMediaType, c.key);
    GMediaTypeTranslator translator(&library_, env_);
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(translator, features), c.result);
    if (c.token != nullptr) {
      // Reading with [] would add an empty entry to the map, which is why rows without a token
      // test the whole map for emptiness instead.
      EXPECT_EQ(features["printing/MediaType"], c.token);
    } else {
      EXPECT_TRUE(features.empty());
    }
  }
  // Every row's token comes back to its key.
  for (const GMediaRow& row : GMediaTypeTranslator::Rows()) {
    SCOPED_TRACE(WideToNarrow(row.token));
    GMediaTypeTranslator translator(&library_, env_);
    // The token that comes back may differ from the row's: GLOSSY(75_105GM2) is stored as Gloss,
    // leaves as GLOSS and is stored as Gloss again. So the key is compared, not the token.
    EXPECT_EQ(Import(translator, {"printing/MediaType=" + WideToNarrow(row.token)}), 1);
    std::map<std::string, std::string> features;
    ASSERT_EQ(Export(translator, features), 1);
    EXPECT_EQ(Import(translator, Lines(features)), 1);
    EXPECT_EQ(Text(attrid::kMediaType), row.key);
  }
}

// The branded rows are picked by position, 2 to 10 and 37 to 46, counted from 0. Adding, removing
// or moving a row of the media table means adjusting these bounds here and in the last loop.
TEST_F(PaperTranslatorTest, TheBrandedMediaRowsCarryTheModelsBrandedKeys) {
  const auto rows = GMediaTypeTranslator::Rows();
  // A set, because the 19 rows of the two ranges hold just 15 different keys: some keys have more
  // than one token.
  std::set<std::string> branded;
  for (size_t i = 0; i < rows.size(); ++i)
    if ((i >= 2 && i <= 10) || (i >= 37 && i <= 46)) branded.insert(rows[i].key);
  // The model's media-type names without the plain ones.
  std::set<std::string> modelBranded;
  // Names the model lists that are not branded. A new plain media type in the model has to be
  // added here, or it counts as branded and both the size and the comparison below fail.
  const std::set<std::string> plain = {"Plain",        "Letterhead",  "ThickPlain", "ThickPhoto",
                                       "Transparency", "InkjetPaper", "PhotoPaper", "BrochPaper"};
  std::unique_ptr<GIterator> it = env_->GetPrinterSettings()->FindById(attrid::kMediaTypeNames)->CreateIterator();
  while (it->Next()) {
    auto* association = dynamic_cast<MPersistentAssociation*>(it->Current());
    // The names are the values of the associations, not their keys. An entry of another kind gives
    // null here and is skipped.
    auto* name = association != nullptr ? dynamic_cast<GStringAttribute*>(association->GetValue()) : nullptr;
    if (name != nullptr && plain.count(name->GetString()) == 0) modelBranded.insert(name->GetString());
  }
  EXPECT_EQ(modelBranded.size(), 15u);
  // Equality works both ways: no branded name of the model lacks a row, and no branded row has a
  // key the model does not know.
  EXPECT_EQ(branded, modelBranded);
  // The other rows name the printer's own media types: none of them is a branded key.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!((i >= 2 && i <= 10) || (i >= 37 && i <= 46))) {
      EXPECT_EQ(modelBranded.count(rows[i].key), 0u) << i;
    }
  }
}

// The second import replaces the entry of the first instead of adding another, so the list holds
// one entry per setting with its final value.
TEST_F(PaperTranslatorTest, AMediaTypeImportedTwiceLeavesOneChangeEntryWithTheLastKey) {
  GMediaTypeTranslator translator(&library_, env_);
  // With a different first page the other sheets and the back cover do not follow, so the main
  // media type is the one setting that makes an entry.
  Set(attrid::kDifferentFirstPage, 1);
  ASSERT_EQ(Import(translator, {"printing/MediaType=BOND"}), 1);
  ASSERT_EQ(Import(translator, {"printing/MediaType=VELLUM"}), 1);
  EXPECT_EQ(changes_.GetCount(), 1u);
  EXPECT_EQ(FindKind<GStringAttribute>(&changes_, attrid::kMediaType)->GetString(), "Vellum");
}

// The lock is read apart from the value: a lock on a feature whose value is no known token still
// joins the list, although the import answers 0.
TEST_F(PaperTranslatorTest, ALockedTrayOrMediaTypeJoinsTheLockList) {
  GObject* locks = Container(attrid::kSharedUIData)->FindById(attrid::kAdminLocks);
  ASSERT_NE(locks, nullptr);
  ASSERT_EQ(locks->GetCount(), 0u);
  // The last argument chooses which of its features a translator reads: here 1 goes with the tray
  // of the other sheets and 2 with the back cover's media type.
  GInputBinTranslator tray(&library_, env_, 1);
  GMediaTypeTranslator media(&library_, env_, 2);
  EXPECT_EQ(Import(tray, {"printing/UseDiffFirstPageChoice/InputBinRest=Tray1;lock=TRUE"}), 1);
  // The value is not a media token, hence the 0. The lock is spelt in lower case here and in upper
  // case above, and both are taken.
  EXPECT_EQ(Import(media, {"printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting=nothing;"
                           "lock=true"}),
            0);
  std::vector<int16_t> locked;
  std::unique_ptr<GIterator> it = locks->CreateIterator();
  while (it->Next()) locked.push_back(static_cast<GValueAttribute*>(it->Current())->GetValue());
  // The list holds setting ids in the order of the imports. Both are the ids of the main tray and
  // media type, although the locks came from the other sheets and the back cover.
  EXPECT_EQ(locked, (std::vector<int16_t>{attrid::kPaperSource, attrid::kMediaType}));
}

// Two tokens may mean one paper: B5 and B5ISO both give 56, JISB6 and B6_JIS both give 53. On
// export the first token of the code is used, so 56 leaves as B5.
TEST_F(PaperTranslatorTest, PaperTokensGiveTheDriversPaperAndExportTheFirstTokenOfTheirCode) {
  const struct {
    const char* token;
    int result;
    int16_t paper;
  } imports[] = {{"LETTER", 1, 1}, {"A4", 1, 23},     {"LEGAL", 1, 6},     {"ENV_DL", 1, 15}, {"B5", 1, 56},
                 {"B5ISO", 1, 56}, {"JISB6", 1, 53},  {"B6_JIS", 1, 53},   {"b5", 0, 40}};
  for (const auto& c : imports) {
    SCOPED_TRACE(c.token);
    // No row expects a change to 40, so the failing b5 has to leave it while each other row has to
    // replace it.
    Set(attrid::kPaper, 40);
    changes_.RemoveAll();
    GPaperSizeTranslator translator(&library_, env_);
    EXPECT_EQ(Import(translator, {std::string("printing/PaperSize=") + c.token}), c.result);
    EXPECT_EQ(Value(attrid::kPaper), c.paper);
    if (c.result == 1) {
      // A successful import makes two entries, the paper and the mark kPaperSizeImported, which is
      // stored as 0. The list is emptied for each row, so the count belongs to this import alone.
      ASSERT_EQ(changes_.GetCount(), 2u);
      EXPECT_EQ(FindKind<GValueAttribute>(&changes_, attrid::kPaper)->GetValue(), c.paper);
      EXPECT_EQ(FindKind<GValueAttribute>(&changes_, attrid::kPaperSizeImported)->GetValue(), 0);
    }
  }
  // Codes without a token, here 29 and -1, answer 0 and leave the tree empty.
  const struct {
    int16_t paper;
    int result;
    const char* token;
  } exports[] = {{1, 1, "LETTER"}, {23, 1, "A4"}, {56, 1, "B5"}, {53, 1, "JISB6"}, {71, 1, "DBL_JAPANESE_POSTCARD"},
                 {29, 0, nullptr}, {-1, 0, nullptr}};
  for (const auto& c : exports) {
    SCOPED_TRACE(c.paper);
    Set(attrid::kPaper, c.paper);
    GPaperSizeTranslator translator(&library_, env_);
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(translator, features), c.result);
    if (c.token != nullptr) {
      EXPECT_EQ(features["printing/PaperSize"], c.token);
    } else {
      EXPECT_TRUE(features.empty());
    }
  }
}

// A paper made from a user's form has no token of its own. It is matched by its dimensions, so a
// form of 210 by 297 mm leaves as A4 whatever its name.
TEST_F(PaperTranslatorTest, APaperOfAUserFormExportsTheModelsPaperOfItsSize) {
  // Form sizes are in thousandths of a millimetre: 210000 is 210 mm.
  ASSERT_TRUE(winplat::control::AddForm(u"Office A4", 210000, 297000));
  // The context is set up again after the form was added, and the settings are fetched anew, as
  // those held until now belong to the earlier context.
  env_ = &Environment();
  ASSERT_EQ(env_->LoadDevMode({}), 1);
  settings_ = env_->GetOrCreateJobSettings();
  const std::vector<GSpoolerForm> forms = env_->GetFormList();
  // Positions count from 1, so 0 still means that the form was not found.
  int16_t position = 0;
  for (size_t i = 0; i < forms.size(); ++i)
    if (forms[i].name == u"Office A4") position = static_cast<int16_t>(i + 1);
  ASSERT_GT(position, 0);
  // The paper code of a form is 0x3FFF plus its position: the first form is 0x4000, the third
  // 0x4002.
  Set(attrid::kPaper, static_cast<int16_t>(0x3FFF + position));
  GPaperSizeTranslator translator(&library_, env_);
  std::map<std::string, std::string> features;
  EXPECT_EQ(Export(translator, features), 1);
  EXPECT_EQ(features["printing/PaperSize"], "A4");
}

// The target size is a detail of FitToOtherSize. It is in the tree for every row, but just that
// choice reads it.
TEST_F(PaperTranslatorTest, FitToOtherSizeBringsItsTargetSizeAlong) {
  const struct {
    const char* choice;
    int16_t fit;
    int16_t target;
  } cases[] = {{"FitToOtherSize", 1, 23}, {"PrintActualSize", 0, 1}, {"fittoothersize", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    Set(attrid::kFitToSize, 0);
    Set(attrid::kFitTargetPaper, 1);
    GFitToOtherSizeChoiceTranslator translator(&library_, env_);
    // The answer is not looked at; the two settings tell what each choice did. PrintActualSize and
    // the unmatched fittoothersize both leave the target at 1 although A4 (23) is in the tree.
    Import(translator, {std::string("printing/FitToOtherSizeChoice=") + c.choice,
                        "printing/FitToOtherSizeChoice/TargetSizeChoice=A4"});
    EXPECT_EQ(Value(attrid::kFitToSize), c.fit);
    EXPECT_EQ(Value(attrid::kFitTargetPaper), c.target);
  }
  Set(attrid::kFitToSize, 1);
  Set(attrid::kFitTargetPaper, 22);
  GFitToOtherSizeChoiceTranslator translator(&library_, env_);
  std::map<std::string, std::string> features;
  EXPECT_EQ(Export(translator, features), 1);
  EXPECT_EQ(features, (std::map<std::string, std::string>{{"printing/FitToOtherSizeChoice", "FitToOtherSize"},
                                                          {"printing/FitToOtherSizeChoice/TargetSizeChoice", "A3"}}));
  // The target is still 22, yet it is not exported: the whole map is compared, so an extra entry
  // would show.
  Set(attrid::kFitToSize, 0);
  EXPECT_EQ(Export(translator, features), 1);
  EXPECT_EQ(features, (std::map<std::string, std::string>{{"printing/FitToOtherSizeChoice", "PrintActualSize"}}));
}

// The media type and tray lines are present for every choice, but just UseAlternateSource takes
// them over: Recycled and 6. The other two choices are stored, answer 1 and leave the back cover's
// own settings alone.
TEST_F(PaperTranslatorTest, ABackCoverFromAnotherSourceImportsItsMediaTypeAndTray) {
  const std::vector<std::string> rest = {
      "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting=RECYCLED",
      "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverTrayChoice=Tray1"};
  const struct {
    const char* choice;
    int16_t stored;
    const char* media;
    int16_t tray;
  } cases[] = {{"UseAlternateSource", 2, "Recycled", 6}, {"UseFirstPage", 1, "Plain", 19},
               {"NoBackPage", 0, "Plain", 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    // Put back for each row, since the first one leaves choice 2, tray 6 and Recycled behind.
    Set(attrid::kBackCoverChoice, 0);
    Set(attrid::kBackCoverSource, 19);
    SetText(attrid::kBackCoverMediaType, "Plain");
    std::vector<std::string> lines = rest;
    lines.push_back(std::string("printing/UseDiffFirstPageChoice/BackCoverChoice=") + c.choice);
    GBackCoverChoiceTranslator translator(&library_, env_);
    EXPECT_EQ(Import(translator, lines), 1);
    EXPECT_EQ(Value(attrid::kBackCoverChoice), c.stored);
    EXPECT_EQ(Text(attrid::kBackCoverMediaType), c.media);
    EXPECT_EQ(Value(attrid::kBackCoverSource), c.tray);
  }
}

// One translator imports the choice together with the features below it, back cover details
// included, and exports them as the same lines.
TEST_F(PaperTranslatorTest, ADifferentFirstPageImportsTheOtherSheetsAndTheBackCover) {
  // Kept in alphabetical order of the paths: the exported lines come out of a std::map and are
  // compared with this list as a whole, so a line out of place would fail the test.
  const std::vector<std::string> lines = {
      "printing/UseDiffFirstPageChoice=DifferentFirstPage",
      "printing/UseDiffFirstPageChoice/BackCoverChoice=UseAlternateSource",
      "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting=RECYCLED",
      "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverTrayChoice=Tray1",
      "printing/UseDiffFirstPageChoice/InputBinRest=Tray1",
      "printing/UseDiffFirstPageChoice/MediaTypeRest=BOND"};
  GUseDiffFirstPageChoiceTranslator translator(&library_, env_);
  ASSERT_EQ(Import(translator, lines), 1);
  EXPECT_EQ(Value(attrid::kDifferentFirstPage), 1);
  EXPECT_EQ(Text(attrid::kOtherMediaType), "Bond");
  EXPECT_EQ(Value(attrid::kOtherPaperSource), 6);
  EXPECT_EQ(Value(attrid::kBackCoverChoice), 2);
  EXPECT_EQ(Text(attrid::kBackCoverMediaType), "Recycled");
  EXPECT_EQ(Value(attrid::kBackCoverSource), 6);
  std::map<std::string, std::string> features;
  EXPECT_EQ(Export(translator, features), 1);
  EXPECT_EQ(Lines(features), lines);

  // The same page everywhere: nothing else is imported or exported.
  Set(attrid::kOtherPaperSource, 19);
  ASSERT_EQ(Import(translator, {"printing/UseDiffFirstPageChoice=SameFirstPage",
                                "printing/UseDiffFirstPageChoice/InputBinRest=Tray1"}),
            1);
  EXPECT_EQ(Value(attrid::kDifferentFirstPage), 0);
  // The tree asked for Tray1, which would have given 6.
  EXPECT_EQ(Value(attrid::kOtherPaperSource), 19);
  EXPECT_EQ(Export(translator, features), 1);
  // The media type and back cover imported earlier are still in the settings, and still nothing
  // but the choice is written.
  EXPECT_EQ(Lines(features), std::vector<std::string>{"printing/UseDiffFirstPageChoice=SameFirstPage"});
}

// The import itself has to apply the device maps, as the test calls no helper after it. An unknown
// part number such as X9999 is stored and exported as it is, but installs nothing; None is stored
// as the empty text.
TEST_F(PaperTranslatorTest, TheOptionalPaperSourceInstallsItsDevice) {
  const struct {
    const char* token;
    const char* stored;
    const char* exported;
  } cases[] = {{"K4710B", "K4710B", "K4710B"}, {"None", "", "None"}, {"X9999", "X9999", "X9999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // Removes the accessory of the row before, so a device found installed comes from this import.
    InstallAccessory("");
    GOptionalPaperSourcesTranslator translator(&library_, env_);
    EXPECT_EQ(Import(translator, {std::string("physical/OptionalPaperSources=") + c.token}), 1);
    EXPECT_EQ(Text(attrid::kInputAccessory), c.stored);
    EXPECT_EQ(IsInstalled("K4710B"), std::string(c.token) == "K4710B");
    EXPECT_FALSE(IsInstalled("K4736B"));
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(translator, features), 1);
    EXPECT_EQ(features["physical/OptionalPaperSources"], c.exported);
  }
  // Physical features leave no change entries, whichever row ran.
  EXPECT_EQ(changes_.GetCount(), 0u);
}

// Importing tray 1 also chooses the fixed input set, 7 without the tray and 8 with it. The set
// follows the stored setting, not the token, so it is chosen even when the token is refused.
TEST_F(PaperTranslatorTest, TrayOneSelectsTheInputSetAndScalingTakesTrueOnly) {
  const struct {
    const char* token;
    int result;
    int16_t installed;
    int16_t set;
  } trays[] = {{"NotInstalled", 1, 0, 7}, {"Installed", 1, 1, 8},
               {"installed", 0, 1, 8}};  // no row: tray 1 stays and still selects its set
  // Set once and not per row: the refused token in the third row relies on the 1 that the second
  // row leaves.
  Set(attrid::kTray1Installed, 0);
  for (const auto& c : trays) {
    SCOPED_TRACE(c.token);
    // Cleared for each row, so that 7 or 8 must have been written by this import.
    Set(attrid::kSelectedFixedInputSet, 0);
    GTray1Translator translator(&library_, env_);
    EXPECT_EQ(Import(translator, {std::string("physical/Tray1=") + c.token}), c.result);
    EXPECT_EQ(Value(attrid::kTray1Installed), c.installed);
    EXPECT_EQ(Value(attrid::kSelectedFixedInputSet), c.set);
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(translator, features), 1);
    EXPECT_EQ(features["physical/Tray1"], c.installed == 1 ? "Installed" : "NotInstalled");
  }
  const struct {
    const char* token;
    int16_t scale;
    const char* exported;
  } scales[] = {{"TRUE", 1, "TRUE"}, {"true", 0, "FALSE"}, {"FALSE", 0, "FALSE"}, {"1", 0, "FALSE"}};
  for (const auto& c : scales) {
    SCOPED_TRACE(c.token);
    // Starts from the opposite of what is expected, so the import has to write. Every token is
    // accepted with answer 1, and anything other than the exact TRUE means 0.
    Set(attrid::kScaleFromLarge, 1 - c.scale);
    GScaleFromLargePaperTranslator translator(&library_, env_);
    EXPECT_EQ(Import(translator, {std::string("physical/ScaleFromLargePaper=") + c.token}), 1);
    EXPECT_EQ(Value(attrid::kScaleFromLarge), c.scale);
    std::map<std::string, std::string> features;
    EXPECT_EQ(Export(translator, features), 1);
    EXPECT_EQ(features["physical/ScaleFromLargePaper"], c.exported);
  }
  EXPECT_EQ(changes_.GetCount(), 0u);
}

// The factory chooses a class by feature name. Features that are details of another one give null,
// because their parent's translator handles them.
TEST_F(PaperTranslatorTest, TheFactoryMakesThePaperAndWatermarkTranslators) {
  const struct {
    const char16_t* feature;
    std::type_index type;
  } cases[] = {{u"ScaleFromLargePaper", typeid(GScaleFromLargePaperTranslator)},
               {u"OptionalPaperSources", typeid(GOptionalPaperSourcesTranslator)},
               {u"MediaType", typeid(GMediaTypeTranslator)},
               {u"InputBin", typeid(GInputBinTranslator)},
               {u"PaperSize", typeid(GPaperSizeTranslator)},
               {u"FitToOtherSizeChoice", typeid(GFitToOtherSizeChoiceTranslator)},
               {u"Watermarks", typeid(GWatermarksTranslator)},
               {u"UseDiffFirstPageChoice", typeid(GUseDiffFirstPageChoiceTranslator)},
               {u"Tray1", typeid(GTray1Translator)}};
  for (const auto& c : cases) {
    std::unique_ptr<GConfigTranslator> translator = CreateConfigTranslator(c.feature, settings_, &library_, env_);
    // Stops here on null, since typeid of a dereferenced null pointer throws.
    ASSERT_NE(translator, nullptr) << WideToNarrow(c.feature);
    // typeid of the object, not of the pointer, gives the class that was really made.
    EXPECT_EQ(std::type_index(typeid(*translator)), c.type) << WideToNarrow(c.feature);
  }
  // The main media type, tray and paper size.
  auto media = CreateConfigTranslator(u"MediaType", settings_, &library_, env_);
  // The static casts rely on the classes checked in the loop above.
  EXPECT_EQ(static_cast<GMediaTypeTranslator*>(media.get())->AttributeId(), attrid::kMediaType);
  auto tray = CreateConfigTranslator(u"InputBin", settings_, &library_, env_);
  EXPECT_EQ(static_cast<GInputBinTranslator*>(tray.get())->AttributeId(), attrid::kPaperSource);
  auto paper = CreateConfigTranslator(u"PaperSize", settings_, &library_, env_);
  EXPECT_EQ(static_cast<GPaperSizeTranslator*>(paper.get())->AttributeId(), attrid::kPaper);
  // The details and the back cover come only with their features.
  for (const char16_t* name : {u"BackCoverChoice", u"WMColor", u"MediaTypeRest", u"TargetSizeChoice"})
    EXPECT_EQ(CreateConfigTranslator(name, settings_, &library_, env_), nullptr) << WideToNarrow(name);
}

// A complete round trip: settings are changed, exported by the exchange, imported into a fresh
// context and compared with a copy of the originals.
TEST_F(PaperTranslatorTest, PaperAndWatermarkFeaturesComeBackFromTheFactoryDefaultsIntoFreshSettings) {
  // Settings away from the model's defaults, with the sample watermark chosen.
  env_->CreateDefaultWatermarks();
  // Comes before the tray is chosen: tray value 1 exports as Tray2 just while K4710B is installed,
  // otherwise as PrinterSelect.
  InstallAccessory("K4710B");
  Set(attrid::kTray1Installed, 0);
  Set(attrid::kScaleFromLarge, 1);
  Set(attrid::kPaperSource, 1);
  SetText(attrid::kMediaType, "Gloss");
  Set(attrid::kPaper, 23);
  Set(attrid::kFitToSize, 1);
  Set(attrid::kFitTargetPaper, 22);
  // Needed for the settings that follow: without a different first page neither the other sheets
  // nor the back cover would be exported.
  Set(attrid::kDifferentFirstPage, 1);
  SetText(attrid::kOtherMediaType, "MattePhoto");
  Set(attrid::kOtherPaperSource, 6);
  Set(attrid::kBackCoverChoice, 2);
  SetText(attrid::kBackCoverMediaType, "Recycled");
  Set(attrid::kBackCoverSource, 1);
  GObject* watermark = CurrentWatermark(settings_);
  FindKind<GStringAttribute>(watermark, attrid::kWatermarkChosenName)->SetString("SAMPLE");
  FindKind<GValueAttribute>(watermark, attrid::kWatermarkNumber)->SetValue(3);

  // The exchange exports the features its factory subtrees name.
  tree_.Write({"factory/physical/OptionalPaperSources=x", "factory/physical/Tray1=x",
               "factory/physical/ScaleFromLargePaper=x", "factory/printing/MediaType=x",
               "factory/printing/InputBin=x", "factory/printing/PaperSize=x",
               "factory/printing/FitToOtherSizeChoice=x", "factory/printing/UseDiffFirstPageChoice=x",
               "factory/printing/Watermarks=x"});
  {
    // The inner block ends the exchange before the tree is read.
    GConfigExchangeUI exchange(settings_, env_);
    ASSERT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 1);
  }
  std::map<std::string, std::string> features;
  for (const auto& [path, value] : tree_.Read()) features[path.substr(path.find('/') + 1)] = value;
  // The features of the subtrees named, and the printer model, which every physical export carries.
  EXPECT_EQ(features.size(), 21u) << [&] {
    // The streamed message is evaluated just when the count is wrong; it then lists what was
    // exported.
    std::string names;
    for (const auto& [name, value] : features) names += name + "=" + value + "\n";
    return names;
  }();
  EXPECT_EQ(features["printing/Watermarks"], "Sample");
  EXPECT_EQ(features["printing/Watermarks/WMFontStyle"], "Bold");
  // Uses count and not [], which would add an empty entry that goes on into the import below.
  EXPECT_EQ(features.count("printing/Watermarks/WMColor"), 0u);  // the default grey is no colour of the tree

  // The tree imported into the settings of a fresh context.
  std::unique_ptr<GObject> kept(settings_->DeepCopy());
  env_ = &Environment();
  ASSERT_EQ(env_->LoadDevMode({}), 1);
  settings_ = env_->GetOrCreateJobSettings();
  env_->CreateDefaultWatermarks();
  // The fresh context does not have the accessory, so finding it installed later proves that the
  // import did it.
  EXPECT_FALSE(IsInstalled("K4710B"));
  tree_.Write(Lines(features));
  {
    GConfigExchangeUI exchange(settings_, env_);
    ASSERT_EQ(exchange.Import(kUIPrinter, 0), 1);
  }
  // The device has to be installed before the trays are read: Tray2 would otherwise have become 19
  // and fail the comparison below.
  EXPECT_TRUE(IsInstalled("K4710B"));
  for (int32_t id : {attrid::kTray1Installed, attrid::kScaleFromLarge, attrid::kPaperSource, attrid::kPaper,
                     attrid::kFitToSize, attrid::kFitTargetPaper, attrid::kDifferentFirstPage,
                     attrid::kOtherPaperSource, attrid::kBackCoverChoice, attrid::kBackCoverSource,
                     attrid::kWatermarkNumber}) {
    EXPECT_EQ(Value(id), FindKind<GValueAttribute>(kept.get(), id)->GetValue()) << id;
  }
  for (int32_t id : {attrid::kInputAccessory, attrid::kMediaType, attrid::kOtherMediaType,
                     attrid::kBackCoverMediaType, attrid::kWatermarkChosenName})
    EXPECT_EQ(Text(id), FindKind<GStringAttribute>(kept.get(), id)->GetString()) << id;
}

}  // namespace
