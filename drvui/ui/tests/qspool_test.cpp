// Quick Sets: the pool of presets, its stores (shared, per user, merged by name on store), the default
// entry, the limit and the names a Save takes, and which presets fit the printer as configured.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/formtray.h"
#include "runtime/osfactry.h"
#include "ui/qspool.h"
#include "uitestctx.h"
#include "winnt40/uiext.h"
#include "winplat/control.h"
#include "winplat/registry.h"
#include "winplat/user.h"

namespace drvtest {
namespace {

constexpr char16_t kUuid[] = u"0a0b0c0d-1122-3344-5566-778899aabbcc";

class QuickSetTest : public UIContextTest {
 protected:
  void SetUp() override {
    UIContextTest::SetUp();
    AddSettings(Settings());
    GetOSFactory()->SetPrinterDataString(env, u"PrinterUUID", kUuid);
  }
  void TearDown() override {
    feature.reset();
    UIContextTest::TearDown();
  }

  // The settings a preset keeps (the model's template) and the sheet's current preset name and mark.
  static void AddSettings(GAttributeComposite* settings) {
    settings->AddChild(new GValueAttribute(1, attrid::kPaper));
    settings->AddChild(new GValueAttribute(0, attrid::kDuplex));
    settings->AddChild(new GStringAttribute("", attrid::kPresetName));
    settings->AddChild(new GValueAttribute(0, attrid::kQuickSetEdited));
  }

  GQuickSetFeature& Feature() {
    if (!feature) feature = std::make_unique<GQuickSetFeature>(context.get());
    return *feature;
  }
  // Ends the sheet (storing what changed) and opens a new one on the same settings.
  void Reopen() {
    feature.reset();
    context.reset();
    context = std::make_unique<GUIContext>(&data);
  }
  std::vector<std::string> Names(GAttributeComposite* pool) {
    std::vector<std::string> names;
    for (uint32_t i = 0; pool != nullptr && i < pool->GetCount(); ++i) names.push_back(quickset::EntryName(pool->ChildAt(i)));
    return names;
  }
  GCountedPtr Stored(const std::u16string& store) { return GetOSFactory()->LoadObject(env, store, 0); }
  static GCountedPtr Entry(const std::string& name, int16_t copies, int16_t mark) {
    GCountedPtr entry(new GAttributeComposite(0));
    entry->AddChild(new GStringAttribute(name, attrid::kPresetName));
    entry->AddChild(new GValueAttribute(copies, attrid::kCopies));
    entry->AddChild(new GValueAttribute(mark, attrid::kQuickSetUserMark));
    return entry;
  }
  static GCountedPtr Pool(std::initializer_list<GCountedPtr> entries) {
    GCountedPtr pool(new GAttributeComposite(attrid::kQuickSetPool));
    for (const GCountedPtr& entry : entries) pool->AddChild(entry->DeepCopy());
    return pool;
  }
  std::u16string Text(uint32_t id) {
    std::u16string text;
    uihelp::LoadResourceString(id, text);
    return text;
  }
  // Another sheet of the printer, open beside this one for the steps.
  void OtherSheet(const std::function<void(GUIContext&, GQuickSetFeature&)>& steps) {
    GCountedPtr tree(SmallTree());
    AddSettings(tree.As<GAttributeComposite>());
    GUIData other = data;
    other.settings = tree.As<GAttributeComposite>();
    GUIContext sheet(&other);
    GQuickSetFeature otherFeature(&sheet);
    ASSERT_NE(otherFeature.GetPool(), nullptr);
    steps(sheet, otherFeature);
  }
  // The copies of the pool's set of that name; -1 without one.
  static int16_t CopiesOf(GAttributeComposite* pool, const std::string& name) {
    auto* copies = FindKind<GValueAttribute>(quickset::FindEntry(pool, name), attrid::kCopies);
    return copies != nullptr ? copies->GetValue() : int16_t{-1};
  }

  std::unique_ptr<GQuickSetFeature> feature;
};

TEST_F(QuickSetTest, ThreePresetsStoredAndLoadedBackEqualInNamesValuesAndOrder) {
  const std::vector<std::pair<std::string, int16_t>> presets = {{"Office", 4}, {"Draft", 2}, {"Brochure", 7}};
  for (const auto& [name, copies] : presets) {
    ASSERT_TRUE(Set(attrid::kCopies, copies));
    ASSERT_TRUE(Feature().AddQuickSet(name));
  }
  ASSERT_EQ(context->SaveQuickSets(), 1);
  GCountedPtr before(context->GetQuickSetPool()->DeepCopy());
  Reopen();
  GAttributeComposite* pool = Feature().GetPool();
  EXPECT_EQ(Names(pool), (std::vector<std::string>{"Office", "Draft", "Brochure"}));
  EXPECT_TRUE(pool->Equals(before.Get()));
  auto* copies = FindKind<GValueAttribute>(Feature().FindQuickSet("Brochure"), attrid::kCopies);
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(copies->GetValue(), 7);
  // Applying one writes its values back into the settings.
  ASSERT_TRUE(Feature().ApplyQuickSet("Draft"));
  EXPECT_EQ(Value(attrid::kCopies), 2);
  EXPECT_TRUE(Feature().MatchesCurrentSettings("Draft"));
  EXPECT_FALSE(Feature().MatchesCurrentSettings("Office"));
}

TEST_F(QuickSetTest, ASetStoredWithFewerSettingsIsAppliedAndMatchedOnTheSettingsItHolds) {
  // Sets stored before the template listed more settings hold only some of them.
  ASSERT_TRUE(Set(attrid::kOrientation, 0));
  Feature().GetPool()->AddChild(Entry("Older", 3, 0).Detach());
  ASSERT_TRUE(Feature().ApplyQuickSet("Older"));
  EXPECT_EQ(Value(attrid::kCopies), 3);
  EXPECT_TRUE(Feature().MatchesCurrentSettings("Older"));
  ASSERT_TRUE(Set(attrid::kOrientation, 90));
  EXPECT_TRUE(Feature().MatchesCurrentSettings("Older")) << "it holds no orientation";
  EXPECT_EQ(Value(attrid::kOrientation), 90);
  ASSERT_TRUE(Set(attrid::kCopies, 4));
  EXPECT_FALSE(Feature().MatchesCurrentSettings("Older"));
  // A set of today holds every setting of the template that the settings have.
  ASSERT_TRUE(Feature().AddQuickSet("Newer"));
  EXPECT_TRUE(Feature().MatchesCurrentSettings("Newer"));
  ASSERT_TRUE(Set(attrid::kOrientation, 0));
  EXPECT_FALSE(Feature().MatchesCurrentSettings("Newer"));
}

TEST_F(QuickSetTest, ANewNameIsRefusedWith11012OnceThePoolHoldsMoreThan25Entries) {
  for (int i = 0; i < 26; ++i) ASSERT_TRUE(Feature().AddQuickSet("Set " + std::to_string(i)));
  EXPECT_TRUE(winplat::control::MessageBoxes().empty());
  EXPECT_FALSE(Feature().AddQuickSet("One too many"));
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Text(quickset::kTooManyText));
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_EQ(boxes[0].caption, u"Print Task Quick Sets");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(Feature().GetPool()->GetCount(), 26u);
  // Replacing one that exists still works.
  ASSERT_TRUE(Set(attrid::kCopies, 9));
  EXPECT_TRUE(Feature().AddQuickSet("Set 3"));
  EXPECT_EQ(Feature().GetPool()->GetCount(), 26u);
}

TEST_F(QuickSetTest, TheDefaultEntryComesFromTheTemplateAndCannotBeReplaced) {
  Set(attrid::kCopies, 5);
  Feature().StoreDefaultEntry(quickset::kDefaultName);
  GAttributeComposite* entry = Feature().FindQuickSet(quickset::kDefaultName);
  ASSERT_NE(entry, nullptr);
  // The template's copies, not the settings'; the locale's paper.
  EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kCopies)->GetValue(), 1);
  EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kPaper)->GetValue(), env->GetDefaultPaperId());
  EXPECT_EQ(Feature().GetShared()->lastName, quickset::kDefaultName);
  // Its leading blank sorts it before any name a user can type (names are trimmed).
  std::string typed = "  Aardvark ";
  ASSERT_EQ(quickset::CheckName(typed), quickset::NameCheck::kGood);
  EXPECT_EQ(typed, "Aardvark");
  EXPECT_LT(std::string(quickset::kDefaultName), typed);
  // Its name, in any case and with blanks around, is refused with 11054.
  for (std::string name : {std::string(quickset::kDefaultName), std::string("default print settings "),
                           std::string(" DEFAULT PRINT SETTINGS")}) {
    EXPECT_FALSE(Feature().ConfirmSaveName(name)) << name;
  }
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, Text(quickset::kCannotReplaceText));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
  }
  EXPECT_NE(Feature().FindQuickSet(quickset::kDefaultName), nullptr);
}

TEST_F(QuickSetTest, WithFormsAssignedToTraysTheDefaultEntryTakesTheFormOfTheTrayShownOnTheFormsPage) {
  auto* forms = new GFormToTrayDatabase(attrid::kFormTrays);
  forms->SetAssociation(3, GFormToTrayDatabase::kDefaultForm, GFormToTrayDatabase::kDefaultMedia);
  forms->SetAssociation(7, 5, GFormToTrayDatabase::kDefaultMedia);
  forms->SetAssociation(8, 9, GFormToTrayDatabase::kDefaultMedia);
  Settings()->AddChild(forms);
  struct Case {
    int16_t shownTray;  // 0: none
    int16_t paper;
  };
  // The shown tray's form; a tray without one, or none shown: the first assigned form.
  for (const Case& c : {Case{0, 5}, Case{8, 9}, Case{3, 5}}) {
    RemoveAll(Settings(), attrid::kFormTraySelected);
    if (c.shownTray != 0) Settings()->AddChild(new GValueAttribute(c.shownTray, attrid::kFormTraySelected));
    Feature().StoreDefaultEntry(quickset::kDefaultName);
    GAttributeComposite* entry = Feature().FindQuickSet(quickset::kDefaultName);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kPaper)->GetValue(), c.paper) << c.shownTray;
  }
  EXPECT_EQ(Feature().GetPool()->GetCount(), 1u) << "made again in its place";
  // Without assignments, the locale's paper.
  RemoveAll(Settings(), attrid::kFormTrays);
  Feature().StoreDefaultEntry(quickset::kDefaultName);
  EXPECT_EQ(FindKind<GValueAttribute>(Feature().FindQuickSet(quickset::kDefaultName), attrid::kPaper)->GetValue(),
            env->GetDefaultPaperId());
}

TEST_F(QuickSetTest, NamesASaveTakes) {
  struct Case {
    std::string typed;
    quickset::NameCheck check;
    std::string kept;
  };
  const Case cases[] = {
      {"Office", quickset::NameCheck::kGood, "Office"},
      {"   ", quickset::NameCheck::kEmpty, ""},
      {"", quickset::NameCheck::kEmpty, ""},
      {std::string(40, 'x'), quickset::NameCheck::kGood, std::string(40, 'x')},
      {" " + std::string(41, 'x'), quickset::NameCheck::kTooLong, std::string(41, 'x')},
      {"Default Print Settings", quickset::NameCheck::kDefault, "Default Print Settings"},
      {"Default Print Settings 2", quickset::NameCheck::kGood, "Default Print Settings 2"},
  };
  for (const Case& c : cases) {
    std::string name = c.typed;
    EXPECT_EQ(quickset::CheckName(name), c.check) << c.typed;
    EXPECT_EQ(name, c.kept) << c.typed;
  }
  // An existing name is replaced only on Yes to 11053.
  ASSERT_TRUE(Feature().AddQuickSet("Office"));
  winplat::control::QueueMessageBoxAnswer(IDNO);
  std::string name = "Office";
  EXPECT_FALSE(Feature().ConfirmSaveName(name));
  winplat::control::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(Feature().ConfirmSaveName(name));
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, Text(quickset::kReplaceText));
  std::string tooLong(41, 'y');
  EXPECT_FALSE(Feature().ConfirmSaveName(tooLong));
  // A name too long is told as such, not as a name taken.
  ASSERT_EQ(winplat::control::MessageBoxes().size(), 3u);
  EXPECT_EQ(winplat::control::MessageBoxes().back().text, Text(quickset::kTooLongText));
  EXPECT_EQ(Text(quickset::kTooLongText), u"That name is too long.  A Quick Set name can have at most 40 characters.");
}

TEST_F(QuickSetTest, ADamagedOrTruncatedStoreLoadsAsAnEmptyPoolWithTheDefaultEntryMadeAgain) {
  // A valid pool, then the same bytes cut short, bytes of nothing, and an object that is no pool.
  GCountedPtr good = Pool({Entry("Kept", 3, 0)});
  ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kSharedStore, good.Get()), 1);
  uint32_t length = 0;
  ASSERT_EQ(GetOSFactory()->ReadChunkedBlob(env, quickset::kSharedStore, nullptr, 0, &length), 1);
  std::vector<uint8_t> bytes(length);
  ASSERT_EQ(GetOSFactory()->ReadChunkedBlob(env, quickset::kSharedStore, bytes.data(), length, &length), 1);
  const std::vector<std::function<void()>> damages = {
      [&] {
        GetOSFactory()->WriteChunkedBlob(env, quickset::kSharedStore,
                                         std::span<const uint8_t>(bytes.data(), bytes.size() / 2));
      },
      [&] {
        std::vector<uint8_t> noise(300, 0xA5);
        GetOSFactory()->WriteChunkedBlob(env, quickset::kSharedStore, noise);
      },
      [&] {
        GValueAttribute notAPool(4, attrid::kQuickSetPool);
        GetOSFactory()->SaveObject(env, quickset::kSharedStore, &notAPool);
      },
      [&] {
        GCountedPtr pool = Pool({});
        pool->AddChild(new GValueAttribute(1, attrid::kCopies));  // an entry that is no composite
        GetOSFactory()->SaveObject(env, quickset::kSharedStore, pool.Get());
      },
  };
  for (size_t i = 0; i < damages.size(); ++i) {
    damages[i]();
    Reopen();
    bool created = false;
    GAttributeComposite* pool = context->GetQuickSetPool(&created);
    ASSERT_NE(pool, nullptr) << i;
    EXPECT_TRUE(created) << i;
    EXPECT_EQ(pool->GetCount(), 0u) << i;
    Feature().StoreDefaultEntry(quickset::kDefaultName);
    EXPECT_EQ(Names(Feature().GetPool()), std::vector<std::string>{quickset::kDefaultName}) << i;
    context->DiscardQuickSetChanges();  // the next damage stays as written
  }
}

// The stored pool's bytes in one chunked store.
std::vector<uint8_t> StoredBytes(GDriverContextBase* env, const std::u16string& store) {
  uint32_t length = 0;
  if (GetOSFactory()->ReadChunkedBlob(env, store, nullptr, 0, &length) != 1) return {};
  std::vector<uint8_t> bytes(length);
  if (GetOSFactory()->ReadChunkedBlob(env, store, bytes.data(), length, &length) != 1) return {};
  bytes.resize(length);
  return bytes;
}

// Damaged bytes in one entry of a stored pool cost that entry only: the sheet finds the others, and the
// next store keeps the damaged bytes beside the store before it writes the pool over them. An entry that
// is no Quick Set costs only itself.
TEST_F(QuickSetTest, DamagedBytesOfAStoredPoolCostOnlyTheEntryTheyLieInAndAreKeptBeforeTheNextStore) {
  GCountedPtr good = Pool({Entry("First", 3, 0), Entry("Second", 4, 0), Entry("Third", 5, 0)});
  ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kSharedStore, good.Get()), 1);
  std::vector<uint8_t> bytes = StoredBytes(env, quickset::kSharedStore);
  const std::string name = "Second";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  *(at - 1) ^= 0x40;  // the length of the name
  ASSERT_EQ(GetOSFactory()->WriteChunkedBlob(env, quickset::kSharedStore, bytes), 1);
  Reopen();
  bool created = true;
  EXPECT_EQ(Names(context->GetQuickSetPool(&created)), (std::vector<std::string>{"First", "Third"}));
  EXPECT_FALSE(created);
  EXPECT_FALSE(context->IsQuickSetPoolChanged()) << "a sheet that changes nothing stores nothing";
  // A Save: the damaged bytes go beside the store, then the pool is stored without the damaged entry.
  context->RecordChange(*context->GetQuickSetPool(nullptr), std::nullopt);
  context->GetQuickSetPool(nullptr)->AddChild(Entry("Fourth", 6, 0).Detach());
  ASSERT_EQ(context->SaveQuickSets(), 1);
  EXPECT_EQ(StoredBytes(env, std::u16string(quickset::kSharedStore) + u".damaged.1"), bytes);
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()),
            (std::vector<std::string>{"First", "Third", "Fourth"}));

  // An entry that is no composite among the entries costs only itself.
  GCountedPtr mixed = Pool({Entry("Kept", 3, 0)});
  mixed->AddChild(new GValueAttribute(1, attrid::kCopies));
  ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kSharedStore, mixed.Get()), 1);
  context->DiscardQuickSetChanges();
  Reopen();
  EXPECT_EQ(Names(context->GetQuickSetPool(&created)), std::vector<std::string>{"Kept"});
  context->DiscardQuickSetChanges();
}

TEST_F(QuickSetTest, PerUserAnEntryOfTheUserHidesASharedOneAndOnlyTheUsersEntriesAreStoredForHim) {
  const std::u16string userStore = env->GetLocalQuickSetPoolName();
  EXPECT_EQ(userStore, u"???\\-2147483647\\Software\\Varnell\\QXMonolithicPrinters\\" + std::u16string(kUuid) +
                           u"\\QuicksetPoolData\\QuicksetPool");
  GCountedPtr shared = Pool({Entry("Office", 1, 0), Entry("Draft", 2, 0)});
  GCountedPtr user = Pool({Entry("Office", 3, 1)});
  ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kSharedStore, shared.Get()), 1);
  ASSERT_EQ(GetOSFactory()->SaveObject(env, userStore, user.Get()), 1);
  data.access |= uiext::kPerUserMark;
  Reopen();
  GAttributeComposite* pool = Feature().GetPool();
  EXPECT_EQ(Names(pool), (std::vector<std::string>{"Draft", "Office"}));
  EXPECT_EQ(FindKind<GValueAttribute>(Feature().FindQuickSet("Office"), attrid::kCopies)->GetValue(), 3);
  EXPECT_TRUE(quickset::IsUserEntry(Feature().FindQuickSet("Office")));
  // Replacing the shared "Draft" asks first; the user's new entry is his own.
  winplat::control::QueueMessageBoxAnswer(IDYES);
  std::string name = "Draft";
  EXPECT_TRUE(Feature().ConfirmSaveName(name));
  Set(attrid::kCopies, 8);
  ASSERT_TRUE(Feature().AddQuickSet("Draft"));
  ASSERT_TRUE(Feature().AddQuickSet("Mine"));
  ASSERT_EQ(context->SaveQuickSets(), 1);
  EXPECT_EQ(Names(Stored(userStore).As<GAttributeComposite>()), (std::vector<std::string>{"Office", "Draft", "Mine"}));
  // The shared store is untouched.
  EXPECT_TRUE(Stored(quickset::kSharedStore)->Equals(shared.Get()));
  // Without the user mark, the shared pool is all there is.
  data.access &= ~uiext::kPerUserMark;
  Reopen();
  EXPECT_EQ(FindKind<GValueAttribute>(Feature().FindQuickSet("Draft"), attrid::kCopies)->GetValue(), 2);
}

TEST_F(QuickSetTest, APrinterUuidThatIsNoUuidMakesNoPerUserStore) {
  for (const std::u16string uuid : {u"", u"..\\..\\Microsoft", u"0a0b0c0d-1122-3344-5566-778899aabbcc\\x"}) {
    GetOSFactory()->SetPrinterDataString(env, u"PrinterUUID", uuid);
    EXPECT_TRUE(env->GetLocalQuickSetPoolName().empty());
    EXPECT_TRUE(env->GetLocalWatermarkPoolName().empty());
    GCountedPtr pool = Pool({Entry("Mine", 1, 1)});
    EXPECT_EQ(quickset::SaveQuickSetPool(pool.As<GAttributeComposite>(), nullptr, true, env), 0);
  }
}

TEST_F(QuickSetTest, TwoSheetsAtOnceKeepEachOthersPresets) {
  // Sheet A loads the pool; sheet B, on settings of its own, saves "B" meanwhile; then A saves "A".
  ASSERT_NE(Feature().GetPool(), nullptr);
  {
    GCountedPtr treeB(SmallTree());
    AddSettings(treeB.As<GAttributeComposite>());
    GUIData dataB = data;
    dataB.settings = treeB.As<GAttributeComposite>();
    GUIContext sheetB(&dataB);
    GQuickSetFeature featureB(&sheetB);
    ASSERT_TRUE(featureB.AddQuickSet("B"));
    ASSERT_EQ(sheetB.SaveQuickSets(), 1);
  }
  ASSERT_TRUE(Feature().AddQuickSet("A"));
  ASSERT_EQ(context->SaveQuickSets(), 1);
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()), (std::vector<std::string>{"B", "A"}));
  // A's deletion of B goes through as well, and A's pool now knows B.
  EXPECT_NE(Feature().FindQuickSet("B"), nullptr);
  Feature().DeleteQuickSet("B");
  ASSERT_EQ(context->SaveQuickSets(), 1);
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()), std::vector<std::string>{"A"});
}

// Renames of one set by two sheets at once, each applied to the set as the store holds it at its store: a
// rename after another sheet's Save of the set renames the set as that sheet saved it; a rename whose set
// another sheet renamed meanwhile is refused (kRenamedSetGone) and stores nothing, and its sheet then
// offers the pool as stored, with nothing of the refused rename left to store.
TEST_F(QuickSetTest, ARenameRenamesTheSetAsStoredAndIsRefusedWhereItWasRenamedAway) {
  ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kSharedStore, Pool({Entry("Set", 2, 0)}).Get()), 1);
  // This sheet reads the pool; the other saves the set anew (7 copies); this one renames it.
  ASSERT_NE(Feature().GetPool(), nullptr);
  OtherSheet([](GUIContext& sheet, GQuickSetFeature& feature) {
    ASSERT_TRUE(sheet.GetSettingsView().SetValue(attrid::kCopies, 7));
    ASSERT_TRUE(feature.AddQuickSet("Set"));
    ASSERT_EQ(sheet.SaveQuickSets(), 1);
  });
  Feature().SetCurrentName("Set");
  Feature().RenameQuickSet("Renamed");
  ASSERT_EQ(context->SaveQuickSets(), 1);
  GCountedPtr stored = Stored(quickset::kSharedStore);
  EXPECT_EQ(Names(stored.As<GAttributeComposite>()), std::vector<std::string>{"Renamed"});
  EXPECT_EQ(CopiesOf(stored.As<GAttributeComposite>(), "Renamed"), 7);

  // This sheet reads the pool; the other renames the set; this one's rename of it is refused.
  Reopen();
  ASSERT_NE(Feature().GetPool(), nullptr);
  OtherSheet([](GUIContext& sheet, GQuickSetFeature& feature) {
    feature.SetCurrentName("Renamed");
    feature.RenameQuickSet("North");
    ASSERT_EQ(sheet.SaveQuickSets(), 1);
  });
  Feature().SetCurrentName("Renamed");
  Feature().RenameQuickSet("South");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(context->SaveQuickSets(), 0);
  EXPECT_EQ(GetLastError(), quickset::kRenamedSetGone);
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()), std::vector<std::string>{"North"});
  EXPECT_EQ(Names(Feature().GetPool()), std::vector<std::string>{"North"});
  EXPECT_FALSE(context->IsQuickSetPoolChanged());
  // A later Save of this sheet is stored; so is a set it made and renamed before any store of it.
  ASSERT_TRUE(Feature().AddQuickSet("Later"));
  EXPECT_EQ(context->SaveQuickSets(), 1);
  ASSERT_TRUE(Feature().AddQuickSet("Made"));
  Feature().SetCurrentName("Made");
  Feature().RenameQuickSet("Made Renamed");
  EXPECT_EQ(context->SaveQuickSets(), 1);
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()),
            (std::vector<std::string>{"North", "Later", "Made Renamed"}));
}

// A rename onto the name of a stored set replaces that set: the store holds one set of the name, the
// renamed one, whether the sheet read the set of that name or another sheet stored it meanwhile.
TEST_F(QuickSetTest, ARenameOntoAStoredSetsNameLeavesOneSetOfThatName) {
  for (const bool meanwhile : {false, true}) {
    SCOPED_TRACE(meanwhile ? "the name stored by another sheet meanwhile" : "the name read by the sheet");
    const GCountedPtr pool = meanwhile ? Pool({Entry("Set", 2, 0)}) : Pool({Entry("Set", 2, 0), Entry("Other", 5, 0)});
    ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kSharedStore, pool.Get()), 1);
    Reopen();
    ASSERT_NE(Feature().GetPool(), nullptr);
    if (meanwhile) {
      OtherSheet([](GUIContext& sheet, GQuickSetFeature& other) {
        ASSERT_TRUE(sheet.GetSettingsView().SetValue(attrid::kCopies, 5));
        ASSERT_TRUE(other.AddQuickSet("Other"));
        ASSERT_EQ(sheet.SaveQuickSets(), 1);
      });
    }
    Feature().SetCurrentName("Set");
    Feature().RenameQuickSet("Other");
    ASSERT_EQ(context->SaveQuickSets(), 1);
    GCountedPtr stored = Stored(quickset::kSharedStore);
    EXPECT_EQ(Names(stored.As<GAttributeComposite>()), std::vector<std::string>{"Other"});
    EXPECT_EQ(CopiesOf(stored.As<GAttributeComposite>(), "Other"), 2) << "the set of the name is not the renamed one";
  }
}

// Another process stores the pool in its transaction and has not committed it when this sheet stores a
// set: this sheet's store reads the pool only once the other's is committed, so both sets stay. A store
// that read the pool before taking the lock wrote back the pool without the other process's set.
TEST_F(QuickSetTest, AStoreBesideAnotherProcesssUncommittedStoreKeepsItsSet) {
  ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kSharedStore, Pool({Entry("Set", 2, 0)}).Get()), 1);
  ASSERT_NE(Feature().GetPool(), nullptr);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit code names the first step that went wrong.
    ::close(ready[0]);
    const bool begun = RegBeginTransaction() == ERROR_SUCCESS;
    const bool stored = begun && GetOSFactory()->SaveObject(env, quickset::kSharedStore,
                                                            Pool({Entry("Set", 2, 0), Entry("Other", 5, 0)}).Get()) == 1;
    const char told = stored ? 'y' : 'n';
    if (::write(ready[1], &told, 1) != 1) ::_exit(3);
    // Long enough for a store that does not wait for this transaction to read the pool as it was.
    ::usleep(1000 * 1000);
    ::_exit(!begun ? 1 : !stored ? 2 : RegCommitTransaction() != ERROR_SUCCESS ? 4 : 0);
  }
  ::close(ready[1]);
  char told = 0;
  const bool heard = ::read(ready[0], &told, 1) == 1 && told == 'y';
  ::close(ready[0]);
  ASSERT_TRUE(Feature().AddQuickSet("Mine"));
  EXPECT_EQ(context->SaveQuickSets(), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(heard) << "the other process did not store the pool";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed at step " << WEXITSTATUS(status);
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()),
            (std::vector<std::string>{"Set", "Other", "Mine"}));
}

TEST_F(QuickSetTest, TheSheetsEndStoresOnlyWhatChangedAndACancelledSheetNothing) {
  ASSERT_NE(Feature().GetPool(), nullptr);
  Reopen();
  EXPECT_FALSE(Stored(quickset::kSharedStore)) << "an unchanged new pool is not stored";
  ASSERT_TRUE(Feature().AddQuickSet("Kept"));
  Reopen();
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()), std::vector<std::string>{"Kept"});
  ASSERT_TRUE(Feature().AddQuickSet("Dropped"));
  context->DiscardQuickSetChanges();
  Reopen();
  EXPECT_EQ(Names(Stored(quickset::kSharedStore).As<GAttributeComposite>()), std::vector<std::string>{"Kept"});
}

// A store of the pool that fails leaves the stored pool as it was through the sheet's end, which writes
// nothing of it; a later store that succeeds writes the whole pool, the set whose store failed with it.
TEST_F(QuickSetTest, AFailedStoreIsNotWrittenByTheSheetsEndAndALaterStoreWritesTheWholePool) {
  const std::u16string userStore = env->GetLocalQuickSetPoolName();
  ASSERT_EQ(GetOSFactory()->SaveObject(env, userStore, Pool({Entry("Theirs", 2, 1)}).Get()), 1);
  data.access |= uiext::kPerUserMark;
  for (const bool storedAgain : {false, true}) {
    SCOPED_TRACE(storedAgain ? "a later store succeeds" : "no later store");
    Reopen();
    ASSERT_TRUE(Feature().AddQuickSet("Mine"));
    // The printer's identity that names the user's store is lost meanwhile: the store fails.
    GetOSFactory()->SetPrinterDataString(env, u"PrinterUUID", u"");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(context->SaveQuickSets(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    GetOSFactory()->SetPrinterDataString(env, u"PrinterUUID", kUuid);
    if (storedAgain) {
      Set(attrid::kCopies, 5);
      ASSERT_TRUE(Feature().AddQuickSet("Second"));
      ASSERT_EQ(context->SaveQuickSets(), 1);
    }
    Reopen();
    EXPECT_EQ(Names(Stored(userStore).As<GAttributeComposite>()),
              storedAgain ? (std::vector<std::string>{"Theirs", "Mine", "Second"}) : std::vector<std::string>{"Theirs"});
  }
}

TEST_F(QuickSetTest, CancelAfterChoosingAPresetPutsThePreviousPoolAndSettingsBack) {
  Set(attrid::kCopies, 6);
  ASSERT_TRUE(Feature().AddQuickSet("Six"));
  Set(attrid::kCopies, 1);
  GCountedPtr poolBefore(Feature().GetPool()->DeepCopy());
  context->BeginChange(nullptr);
  ASSERT_TRUE(Feature().ApplyQuickSet("Six"));
  Set(attrid::kCopies, 7);
  ASSERT_TRUE(Feature().AddQuickSet("Seven"));
  EXPECT_EQ(Value(attrid::kCopies), 7);
  // A rule's conflict box answered Cancel: the message's changes are undone.
  context->CommitChanges();
  context->EndChange();
  EXPECT_EQ(Value(attrid::kCopies), 1);
  std::string name;
  context->GetSettingsView().GetString(attrid::kPresetName, name);
  EXPECT_EQ(name, "");
  EXPECT_TRUE(context->GetQuickSetPool()->Equals(poolBefore.Get()));
}

// A set on a saved size that is gone, which it keeps no name and size for (as sets stored before they kept
// them): it applies the printer's default paper whatever paper the sheet showed, and the settings it gave
// match it.
TEST_F(QuickSetTest, AnEntryWhoseCustomSizeIsGoneAppliesTheDefaultPaperAlikeAndStaysAsStored) {
  // In the order of the settings a set keeps, as a Save makes it.
  GCountedPtr entry(new GAttributeComposite(0));
  entry->AddChild(new GStringAttribute("Gone", attrid::kPresetName));
  entry->AddChild(new GValueAttribute(uictx::kFirstCustomCode + 5, attrid::kPaper));
  entry->AddChild(new GValueAttribute(4, attrid::kCopies));
  entry->AddChild(new GValueAttribute(0, attrid::kQuickSetUserMark));
  auto* watermark = new GAttributeComposite(attrid::kWatermark);
  watermark->AddChild(new GStringAttribute("Deleted", attrid::kWatermarkChosenName));
  entry->AddChild(watermark);
  auto* current = new GAttributeComposite(attrid::kWatermark);
  current->AddChild(new GStringAttribute("", attrid::kWatermarkChosenName));
  Settings()->AddChild(current);
  Feature().GetPool()->AddChild(entry->DeepCopy());
  GCountedPtr stored(Feature().FindQuickSet("Gone")->DeepCopy());
  const int16_t defaultPaper = context->GetEnvironment()->GetDefaultPaperId();
  for (const int16_t shown : {int16_t{1}, int16_t{9}}) {
    SCOPED_TRACE("a sheet on paper " + std::to_string(shown));
    ASSERT_TRUE(context->GetSettingsView().SetValue(attrid::kPaper, shown));
    ASSERT_TRUE(Feature().ApplyQuickSet("Gone"));
    EXPECT_EQ(Value(attrid::kCopies), 4);
    EXPECT_EQ(Value(attrid::kPaper), defaultPaper);
    std::string chosen;
    context->GetSettingsView().GetString(attrid::kWatermarkChosenName, chosen);
    EXPECT_EQ(chosen, "");
    EXPECT_TRUE(Feature().MatchesCurrentSettings("Gone"));
    EXPECT_TRUE(Feature().FindQuickSet("Gone")->Equals(stored.Get()));
  }
}

// A set whose watermark the list no longer holds (deleted, or renamed by an edit of its message) applies
// as no watermark on every sheet, whatever watermark the sheet showed, and the settings it gave match it;
// a set whose watermark is still listed applies it.
TEST_F(QuickSetTest, AnEntryWhoseWatermarkIsGoneAppliesNoWatermarkAlikeAndMatchesWhatItGave) {
  auto* list = dynamic_cast<GAttributeComposite*>(context->GetDefaultSubtree());
  ASSERT_NE(list, nullptr);
  for (const char* name : {"Confidential", "Kept"}) {
    auto* record = new GAttributeComposite(attrid::kWatermarkRecord);
    record->AddChild(new GStringAttribute(name, attrid::kWatermarkEntryName));
    list->AddChild(record);
  }
  const auto watermark = [](const std::string& chosen, int16_t pages, int16_t number) {
    auto* made = new GAttributeComposite(attrid::kWatermark);
    made->AddChild(new GValueAttribute(pages, attrid::kWatermarkPages));
    made->AddChild(new GStringAttribute(chosen, attrid::kWatermarkChosenName));
    made->AddChild(new GValueAttribute(number, attrid::kWatermarkNumber));
    return made;
  };
  Settings()->AddChild(watermark("", 2, 0));
  for (const auto& [set, chosen] : {std::pair<const char*, const char*>{"Gone", "Draft"}, {"Still", "Kept"}}) {
    GCountedPtr entry = Entry(set, 4, 0);
    entry->AddChild(watermark(chosen, 1, 999));
    Feature().GetPool()->AddChild(entry.Detach());
  }
  struct Case {
    const char* set;
    const char* shown;  // the sheet's watermark before the set is chosen
    const char* chosen;
    int16_t pages;
    int16_t number;
  };
  const Case cases[] = {{"Gone", "", "", 2, 0},
                        {"Gone", "Confidential", "", 2, 0},
                        {"Still", "", "Kept", 1, 999},
                        {"Still", "Confidential", "Kept", 1, 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " on a sheet showing \"" + c.shown + "\"");
    GSettingsView view = context->GetSettingsView();
    ASSERT_TRUE(view.SetString(attrid::kWatermarkChosenName, c.shown));
    ASSERT_TRUE(view.SetValue(attrid::kWatermarkPages, c.shown[0] == 0 ? 2 : 0));
    GCountedPtr stored(Feature().FindQuickSet(c.set)->DeepCopy());
    ASSERT_TRUE(Feature().ApplyQuickSet(c.set));
    std::string chosen;
    view.GetString(attrid::kWatermarkChosenName, chosen);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(Value(attrid::kWatermarkPages), c.pages);
    EXPECT_EQ(Value(attrid::kWatermarkNumber), c.number);
    EXPECT_EQ(Value(attrid::kCopies), 4);
    EXPECT_TRUE(Feature().MatchesCurrentSettings(c.set));
    // The set stays as it was stored.
    EXPECT_TRUE(Feature().FindQuickSet(c.set)->Equals(stored.Get()));
  }
}

TEST_F(QuickSetTest, PredefinedSetsOfTheConfigurationFillANewPoolOnce) {
  auto* list = new GAttributeComposite(attrid::kPresetList);
  list->AddChild(new GAttributeComposite(attrid::kPresetTemplate));
  auto* predefined = new GAttributeComposite(7);
  predefined->AddChild(new GValueAttribute(static_cast<int16_t>(quickset::kCaptionText), attrid::kPresetNameString));
  predefined->AddChild(new GValueAttribute(3, attrid::kCopies));
  list->AddChild(predefined);
  GObject* configuration = context->GetConfiguration();
  ASSERT_NE(configuration, nullptr);
  configuration->AddChild(list);
  ASSERT_EQ(context->GetConfigurationView().FindComposite(attrid::kPresetList), list);
  GAttributeComposite* pool = Feature().GetPool();
  ASSERT_EQ(pool->GetCount(), 1u);
  GObject* entry = pool->ChildAt(0);
  EXPECT_EQ(entry->GetId(), 0);
  EXPECT_EQ(quickset::EntryName(entry), "Print Task Quick Sets");
  EXPECT_EQ(entry->FindById(attrid::kPresetNameString), nullptr);
  EXPECT_EQ(Feature().GetPool()->GetCount(), 1u);
  DropObject(configuration->RemoveChild(list));
}

TEST_F(QuickSetTest, TheOutputBinRule) {
  struct Case {
    int16_t adminBin;  // 0: no administrator set
    int16_t scanner;
    int16_t finishing;
    int16_t expected;
  };
  const Case cases[] = {{0, 0, 0, 7}, {3, 0, 0, 3}, {1, 0, 0, 7}, {3, 1, 1, 4}, {0, 1, 2, 4},
                        {0, 1, 3, 12}, {0, 1, 0, 2}};
  Settings()->AddChild(new GValueAttribute(0, attrid::kScanner));
  Settings()->AddChild(new GValueAttribute(0, attrid::kFinishingMode));
  for (const Case& c : cases) {
    GetOSFactory()->DeletePrinterDataValue(env, quickset::kAdminStore);
    if (c.adminBin != 0) {
      GAttributeComposite admin(0);
      admin.AddChild(new GValueAttribute(c.adminBin, attrid::kOutputBin));
      ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kAdminStore, &admin), 1);
    }
    Reopen();
    Set(attrid::kScanner, c.scanner);
    Set(attrid::kFinishingMode, c.finishing);
    GValueAttribute bin(7, attrid::kOutputBin);
    GAttributeComposite entry(0);
    entry.AddChild(bin.DeepCopy());
    Feature().ApplyOutputBinRule(&entry);
    EXPECT_EQ(FindKind<GValueAttribute>(&entry, attrid::kOutputBin)->GetValue(), c.expected)
        << c.adminBin << " " << c.scanner << " " << c.finishing;
  }
}

TEST_F(QuickSetTest, IsApplicableRefusesAnEntryThatDoesNotFitThePrinter) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int16_t>> entry;
    std::vector<std::pair<int32_t, int16_t>> settings;
    bool applicable;
  };
  const Case cases[] = {
      {"plain", {{attrid::kCopies, 2}}, {}, true},
      {"2: staple without a stacker", {{attrid::kFinisherStaple, 1}}, {{attrid::kStacker, 0}}, false},
      {"2: staple with a stacker", {{attrid::kFinisherStaple, 1}}, {{attrid::kStacker, 1}}, true},
      {"2: punch without a unit", {{attrid::kPunch, 1}}, {{attrid::kPunchUnit, 0}}, false},
      {"2: fold without folding", {{attrid::kFold, 1}}, {{attrid::kFinishingMode, 1}}, false},
      {"2: fold with folding", {{attrid::kFold, 1}}, {{attrid::kFinishingMode, 3}}, true},
      {"3: duplex without a unit", {{attrid::kDuplex, 1}}, {{attrid::kDuplexUnit, 0}, {attrid::kManualDuplex, 0}}, false},
      {"3: duplex, manual", {{attrid::kDuplex, 1}, {attrid::kPaper, 5}}, {{attrid::kDuplexUnit, 0}, {attrid::kManualDuplex, 1}}, true},
      {"3: duplex on a listed size", {{attrid::kDuplex, 1}, {attrid::kPaper, 23}}, {{attrid::kDuplexUnit, 1}, {attrid::kManualDuplex, 0}}, true},
      {"3: duplex on an unlisted size", {{attrid::kDuplex, 1}, {attrid::kPaper, 5}}, {{attrid::kDuplexUnit, 1}, {attrid::kManualDuplex, 0}}, false},
      {"3: duplex, straight path", {{attrid::kDuplex, 1}, {attrid::kPaper, 1}, {attrid::kStraightPaperPath, 1}}, {{attrid::kDuplexUnit, 1}, {attrid::kManualDuplex, 0}}, false},
      {"4: retention, not enabled", {{attrid::kRetentionMode, 2}}, {{attrid::kJobRetentionEnabled, 0}}, false},
      {"4: retention mode 1 without a disk", {{attrid::kRetentionMode, 1}}, {{attrid::kJobRetentionEnabled, 1}, {attrid::kHardDisk, 0}}, false},
      {"4: retention mode 2 without a disk", {{attrid::kRetentionMode, 2}}, {{attrid::kJobRetentionEnabled, 1}, {attrid::kHardDisk, 0}}, true},
      {"7: printer's bin with a scanner", {{attrid::kOutputBin, 1}}, {{attrid::kScanner, 1}}, false},
      {"7: printer's bin without", {{attrid::kOutputBin, 1}}, {{attrid::kScanner, 0}}, true},
      {"8: envelope feeder absent", {{attrid::kPaperSource, 5}}, {{attrid::kEnvelopeFeeder, 0}}, false},
      {"8: envelope feeder present", {{attrid::kPaperSource, 5}}, {{attrid::kEnvelopeFeeder, 1}}, true},
      {"8: tray 1 absent", {{attrid::kOtherPaperSource, 6}}, {{attrid::kTray1Installed, 0}}, false},
      {"9: tray 1 without the optional sources", {{attrid::kPaperSource, 1}}, {}, false},
      {"9: other source of tray 1, the settings without 263", {{attrid::kOtherPaperSource, 1}}, {}, true},
      {"9: other source of tray 1", {{attrid::kOtherPaperSource, 1}}, {{attrid::kOtherPaperSource, 7}}, false},
      {"10: cover without the kit", {{attrid::kFrontCover, 1}}, {{attrid::kPostInsertionKit, 0}}, false},
      {"10: cover with the kit", {{attrid::kBackCover, 1}}, {{attrid::kPostInsertionKit, 1}}, true},
  };
  for (const Case& c : cases) {
    Reopen();
    for (const auto& [id, value] : c.settings) {
      Settings()->RemoveById(id) != nullptr ? void() : void();
      Settings()->AddChild(new GValueAttribute(value, id));
    }
    GAttributeComposite entry(0);
    for (const auto& [id, value] : c.entry) entry.AddChild(new GValueAttribute(value, id));
    EXPECT_EQ(Feature().IsApplicable(&entry), c.applicable) << c.what;
    for (const auto& [id, value] : c.settings) RemoveAll(Settings(), id);
  }
}

TEST_F(QuickSetTest, IsApplicableHonoursTheAdministratorsLocksTrayFormsAndTheOptionalInputAccessory) {
  GAttributeComposite admin(0);
  admin.AddChild(new GValueAttribute(2, attrid::kCopies));
  ASSERT_EQ(GetOSFactory()->SaveObject(env, quickset::kAdminStore, &admin), 1);
  auto* locks = new GAttributeComposite(attrid::kAdminLocks);
  locks->AddChild(new GValueAttribute(static_cast<int16_t>(attrid::kCopies), 0));
  Settings()->AddChild(locks);
  Reopen();
  EXPECT_FALSE(Feature().IsApplicable(Entry("Other copies", 3, 0).Get()));
  EXPECT_TRUE(Feature().IsApplicable(Entry("Locked copies", 2, 0).Get()));
  RemoveAll(Settings(), attrid::kAdminLocks);
  // 5: trays with assigned forms take the printer's choice of source only, a size a tray holds and a
  // type that a tray of that size holds (a tray without an assigned type takes any).
  auto* forms = new GFormToTrayDatabase(attrid::kFormTrays);
  forms->SetAssociation(7, 1, GFormToTrayDatabase::kDefaultMedia);
  forms->SetAssociation(8, 5, 2501);
  Settings()->AddChild(forms);
  GCountedPtr sourced = Entry("Sourced", 1, 0);
  sourced->AddChild(new GValueAttribute(7, attrid::kPaperSource));
  EXPECT_FALSE(Feature().IsApplicable(sourced.Get()));
  struct Sized {
    int16_t paper;
    const char* type;
    bool applicable;
  };
  for (const Sized& c : {Sized{1, "", true}, Sized{9, "", false}, Sized{1, "Bond", true}, Sized{5, "", true},
                         Sized{5, "Bond", false}}) {
    GCountedPtr sized = Entry("Sized", 1, 0);
    sized->AddChild(new GValueAttribute(quickset::kSourcePrinterChoice, attrid::kPaperSource));
    sized->AddChild(new GValueAttribute(c.paper, attrid::kPaper));
    if (*c.type != 0) sized->AddChild(new GStringAttribute(c.type, attrid::kMediaType));
    EXPECT_EQ(Feature().IsApplicable(sized.Get()), c.applicable) << c.paper << " " << c.type;
  }
  RemoveAll(Settings(), attrid::kFormTrays);
  EXPECT_TRUE(Feature().IsApplicable(sourced.Get()));
  // 9: the first tray's source with one of the optional input accessories.
  GCountedPtr tray1 = Entry("Tray 1", 1, 0);
  tray1->AddChild(new GValueAttribute(1, attrid::kPaperSource));
  EXPECT_FALSE(Feature().IsApplicable(tray1.Get()));
  Settings()->AddChild(new GStringAttribute("K4736B", attrid::kInputAccessory));
  EXPECT_TRUE(Feature().IsApplicable(tray1.Get()));
}

TEST_F(QuickSetTest, FeaturesOfAllPagesShareOneStateThatGoesWithTheLast) {
  {
    GQuickSetFeature first(context.get());
    GQuickSetFeature second(context.get());
    EXPECT_EQ(first.GetShared(), second.GetShared());
    EXPECT_EQ(first.GetShared()->useCount, 2);
    EXPECT_EQ(first.GetShared()->limit, quickset::kLimit);
  }
  EXPECT_EQ(context->FindShared(attrid::kQuickSetState), nullptr);
}

}  // namespace
}  // namespace drvtest
