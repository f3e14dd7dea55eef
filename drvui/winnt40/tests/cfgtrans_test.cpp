// Configuration translators: every plain table translator over a tree of its own, the lock rule and the
// factory's names.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "cfgxtree.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "winnt40/cfgtrans.h"
#include "winnt40/cfgtrfin.h"
#include "winnt40/cfgxlib.h"
#include "winplat/unicode.h"

using namespace drvtest;

namespace {

// Start value of the one setting in a test tree. It has to stay a number no table uses as a code:
// an import that fails must leave it in place, and exporting it must find no row.
constexpr int16_t kUntouched = 77;

// Settings with the four containers, the lock list and one value setting.
std::unique_ptr<GAttributeComposite> Settings(int32_t container, int32_t attribute) {
  // Only a container among the four ids gets the value setting; for another id the tree is built
  // without it and ValueIn would follow a null pointer. GValueAttribute takes the value first and
  // the id second.
  auto root = std::make_unique<GAttributeComposite>(0);
  for (int32_t id : {attrid::kPrinting, attrid::kPrintingDocument, attrid::kPhysicalSettings, attrid::kSharedUIData}) {
    auto* holder = new GAttributeComposite(id);
    if (id == container) holder->AddChild(new GValueAttribute(kUntouched, attribute));
    if (id == attrid::kSharedUIData) holder->AddChild(new GAttributeComposite(attrid::kAdminLocks));
    root->AddChild(holder);
  }
  return root;
}

int16_t ValueIn(GObject* settings, int32_t container, int32_t attribute) {
  return FindKind<GValueAttribute>(settings->FindById(container), attribute)->GetValue();
}

std::string Narrow(const char16_t* text) { return WideToNarrow(text); }

class TranslatorTest : public ::testing::Test {
 protected:
  ConfigTree tree_;
  GConfigExchangeLibrary library_{winplat::Utf8ToUtf16(DRVUI_CFGXCHG_FILE)};

  // Imports one token through the translator: its answer.
  int Import(const GTableTranslatorSpec& spec, const std::string& token, GObject* settings,
             GAttributeComposite* changes) {
    // Replaces the tree with one line and opens a config session around the translator call. The
    // changes list may be null, and callers expect 0 as well as 1.
    tree_.Write({Narrow(spec.importPath) + "=" + token});
    EXPECT_EQ(library_.StartConfig(u"P", 0), 1);
    GTableTranslator translator(&library_, nullptr, spec);
    const int result = translator.ConfigToSettings(settings, changes);
    library_.EndConfig();
    return result;
  }
};

TEST_F(TranslatorTest, EveryTableTranslatorMovesEachTokenBothWays) {
  ASSERT_TRUE(library_.IsAvailable());
  ASSERT_EQ(TableTranslatorSpecs().size(), 35u);
  for (const GTableTranslatorSpec& spec : TableTranslatorSpecs()) {
    SCOPED_TRACE(spec.name);
    // Each token to its code, with the change entry of the translator.
    for (const GTokenRow& row : spec.rows) {
      SCOPED_TRACE(Narrow(row.token));
      auto settings = Settings(spec.container, spec.attribute);
      GAttributeComposite changes(attrid::kExchangeChanges);
      EXPECT_EQ(Import(spec, Narrow(row.token), settings.get(), &changes), 1);
      EXPECT_EQ(ValueIn(settings.get(), spec.container, spec.attribute), row.code);
      // A translator whose entry kind is None changes the setting silently; the others add exactly
      // one entry, under the setting's own id and with the new code.
      if (spec.entry == GChangeEntry::None) {
        EXPECT_EQ(changes.GetCount(), 0u);
      } else {
        ASSERT_EQ(changes.GetCount(), 1u);
        auto* entry = FindKind<GValueAttribute>(&changes, spec.attribute);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetValue(), row.code);
      }
    }
    // Each code to its first token, under the export path.
    std::set<int16_t> codes;
    for (const GTokenRow& row : spec.rows) {
      // The insert fails for a code already seen. Later tokens of that code matter on import only,
      // so exporting it is checked against the first row alone.
      if (!codes.insert(row.code).second) continue;
      auto settings = Settings(spec.container, spec.attribute);
      FindKind<GValueAttribute>(settings->FindById(spec.container), spec.attribute)->SetValue(row.code);
      tree_.Write({});
      ASSERT_EQ(library_.StartExport(u"P"), 1);
      GTableTranslator translator(&library_, nullptr, spec);
      EXPECT_EQ(translator.SettingsToConfig(settings.get()), 1);
      EXPECT_EQ(library_.EndExport(), 1);
      // A table without an export path writes where it reads. In both cases the tree shows the
      // value below factory/, so a path printing/OutputBin is looked up as
      // factory/printing/OutputBin.
      const char16_t* path = spec.exportPath != nullptr ? spec.exportPath : spec.importPath;
      EXPECT_EQ(tree_.Read()["factory/" + Narrow(path)], Narrow(row.token)) << row.code;
    }
    // An unknown token and a token in other case leave the setting and answer 0.
    const std::string first = Narrow(spec.rows[0].token);
    std::string otherCase = first;
    // Swaps ASCII case by the distance of 32 between the two alphabets: a (97) becomes A (65) and
    // back, while digits and signs stay as they are.
    for (char& c : otherCase) c = (c >= 'a' && c <= 'z') ? c - 32 : (c >= 'A' && c <= 'Z') ? c + 32 : c;
    for (const std::string& token : {std::string("NoSuchToken"), otherCase}) {
      bool known = false;
      // The changed token can still be a row, when the table lists both spellings or the token has
      // no letters to swap. Import would rightly succeed then, so it is skipped.
      for (const GTokenRow& row : spec.rows) known = known || Narrow(row.token) == token;
      if (known) continue;
      auto settings = Settings(spec.container, spec.attribute);
      EXPECT_EQ(Import(spec, token, settings.get(), nullptr), 0) << token;
      EXPECT_EQ(ValueIn(settings.get(), spec.container, spec.attribute), kUntouched) << token;
    }
    // A code without a row exports nothing.
    auto settings = Settings(spec.container, spec.attribute);
    tree_.Write({});
    ASSERT_EQ(library_.StartExport(u"P"), 1);
    GTableTranslator translator(&library_, nullptr, spec);
    EXPECT_EQ(translator.SettingsToConfig(settings.get()), 0);
    library_.EndExport();
    EXPECT_TRUE(tree_.Read().empty());
  }
}

TEST_F(TranslatorTest, TokensWithSeveralRowsTakeTheFirstInSearchOrder) {
  const GTableTranslatorSpec* ret = FindTableTranslatorSpec("GRetChoiceTranslator");
  ASSERT_NE(ret, nullptr);
  auto settings = Settings(ret->container, ret->attribute);
  // MinValue stands for -1, which is a code like others: success shows in the answer 1, not in the
  // sign of the stored value.
  EXPECT_EQ(Import(*ret, "MinValue", settings.get(), nullptr), 1);
  EXPECT_EQ(ValueIn(settings.get(), ret->container, ret->attribute), -1);
  const GTableTranslatorSpec* collation = FindTableTranslatorSpec("GIgnoreCollationChoiceTranslator");
  ASSERT_NE(collation, nullptr);
  auto other = Settings(collation->container, collation->attribute);
  EXPECT_EQ(Import(*collation, "on", other.get(), nullptr), 0);
}

TEST_F(TranslatorTest, AMissingContainerOrSettingAnswersZeroWithoutTheLibrary) {
  const GTableTranslatorSpec& spec = TableTranslatorSpecs()[0];
  // The container is there but holds its value under the next id, so the lookup of the setting
  // fails. No config or export session is opened, so both calls have to give up before needing
  // one.
  auto settings = Settings(spec.container, spec.attribute + 1);
  tree_.Write({Narrow(spec.importPath) + "=" + Narrow(spec.rows[0].token)});
  GTableTranslator translator(&library_, nullptr, spec);
  EXPECT_EQ(translator.ConfigToSettings(settings.get(), nullptr), 0);
  EXPECT_EQ(translator.SettingsToConfig(settings.get()), 0);
  GAttributeComposite empty(0);
  EXPECT_EQ(translator.ConfigToSettings(&empty, nullptr), 0);
}

TEST_F(TranslatorTest, TheLockRuleTakesTrueInUpperOrLowerCaseOnly) {
  const struct {
    const char* line;
    int added;
  } cases[] = {{"printing/OutputBin=Upper;lock=TRUE", 1}, {"printing/OutputBin=Upper;lock=true", 1},
               {"printing/OutputBin=Upper;lock=True", 0}, {"printing/OutputBin=Upper;lock=FALSE", 0},
               {"printing/OutputBin=Upper", 0}};
  const GTableTranslatorSpec& spec = TableTranslatorSpecs()[0];
  for (const auto& c : cases) {
    auto settings = Settings(spec.container, spec.attribute);
    tree_.Write({c.line});
    ASSERT_EQ(library_.StartConfig(u"P", 0), 1);
    GTableTranslator translator(&library_, nullptr, spec);
    EXPECT_EQ(translator.ApplyLock(settings.get(), u"printing/OutputBin", attrid::kFinisherStaple, false), c.added)
        << c.line;
    library_.EndConfig();
    GObject* locks = settings->FindById(attrid::kAdminLocks);
    ASSERT_EQ(locks->GetCount(), static_cast<uint32_t>(c.added)) << c.line;
    if (c.added != 0) {
      // A lock entry has id 0 and carries the id of the locked setting as its value, the other way
      // round from a setting.
      auto* entry = FindKind<GValueAttribute>(locks, 0);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->GetValue(), attrid::kFinisherStaple);
    }
  }
}

TEST(TranslatorFactoryTest, NamesComeInTheirOrder) {
  const auto names = TranslatorFeatureNames();
  ASSERT_EQ(names.size(), 61u);
  const struct {
    size_t index;
    const char16_t* name;
  } checks[] = {{0, u"QXChromalis"}, {3, u"MediaType"}, {8, u"DuplexUnit"}, {9, u"Duplex"}, {14, u"JobRetentionAvailable"},
                {15, u"JobRetention"}, {21, u"Stapling"}, {48, u"Tray1"}, {60, u"QXPunchUnitType"}};
  // Positions are part of the contract here: DuplexUnit (8) precedes Duplex (9) and
  // JobRetentionAvailable (14) precedes JobRetention (15), so inserting a name shifts the numbers
  // after it.
  for (const auto& c : checks) EXPECT_EQ(std::u16string(names[c.index]), c.name) << c.index;
  std::set<std::u16string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
}

TEST(TranslatorFactoryTest, EachTableFeatureGetsTheTranslatorOfItsPath) {
  // Carrying kFinisherStaple makes the factory answer Stapling with a table translator, which the
  // count below includes.
  auto settings = Settings(attrid::kPrinting, attrid::kFinisherStaple);
  int made = 0;
  for (const char16_t* name : TranslatorFeatureNames()) {
    std::unique_ptr<GConfigTranslator> translator = CreateConfigTranslator(name, settings.get(), nullptr, nullptr);
    auto* table = dynamic_cast<GTableTranslator*>(translator.get());
    // Features handled by a class of their own, and names the factory answers with null, fall out
    // here.
    if (table == nullptr) continue;
    ++made;
    const std::u16string path = table->Spec().importPath;
    // Compares the part after the last slash: printing/OutputBin would give OutputBin. A path
    // without a slash is compared whole, since npos + 1 wraps to 0.
    EXPECT_EQ(path.substr(path.rfind(u'/') + 1), name);
  }
  EXPECT_EQ(made, 32);
  EXPECT_EQ(CreateConfigTranslator(u"NoSuchFeature", settings.get(), nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateConfigTranslator(u"duplexunit", settings.get(), nullptr, nullptr), nullptr);
}

TEST(TranslatorFactoryTest, StaplingIsTheFinishersWhereThePrintingSettingsCarryIt) {
  auto with = Settings(attrid::kPrinting, attrid::kFinisherStaple);
  auto translator = CreateConfigTranslator(u"Stapling", with.get(), nullptr, nullptr);
  auto* table = dynamic_cast<GTableTranslator*>(translator.get());
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->Spec().name, "GPrintingStaplingTranslator");
  // Else the stapler choice's stapling.
  auto without = Settings(attrid::kPrinting, attrid::kOrientation);
  auto stapling = CreateConfigTranslator(u"Stapling", without.get(), nullptr, nullptr);
  EXPECT_NE(dynamic_cast<GStaplingTranslator*>(stapling.get()), nullptr);
  GAttributeComposite none(0);
  EXPECT_EQ(CreateConfigTranslator(u"Stapling", &none, nullptr, nullptr), nullptr);
}

}  // namespace
