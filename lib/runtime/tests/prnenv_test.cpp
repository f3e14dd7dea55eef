// The printer environment: job settings from the model's defaults, the printer-wide stores in printer
// data, spooler forms and their media ids, the public-only DEVMODE switch and the printer's UUID.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "core/custsize.h"
#include "runtime/formtray.h"
#include "runtime/tests/prnenvtest.h"
#include "winplat/registry.h"

namespace {

using drvtest::C;
using drvtest::EnvironmentTest;
using drvtest::SettingValue;
using drvtest::V;

class PrinterEnvironmentTest : public EnvironmentTest {
 protected:
  static std::vector<uint8_t> PrinterValue(const std::u16string& name) {
    HANDLE h = nullptr;
    std::u16string printerName = drvtest::kEnvPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(printerName.data(), &h, &defaults)) return {};
    std::u16string value = name;
    DWORD type = 0, needed = 0;
    std::vector<uint8_t> data;
    if (GetPrinterDataW(h, value.data(), &type, nullptr, 0, &needed) == ERROR_MORE_DATA) {
      data.resize(needed);
      GetPrinterDataW(h, value.data(), &type, data.data(), needed, &needed);
    }
    ClosePrinter(h);
    return data;
  }
  static void DeletePrinterValue(const std::u16string& name) {
    HANDLE h = nullptr;
    std::u16string printerName = drvtest::kEnvPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(printerName.data(), &h, &defaults));
    std::u16string value = name;
    DeletePrinterDataW(h, value.data());
    ClosePrinter(h);
  }
  void SetPrinterString(const std::u16string& name, const std::u16string& text) {
    ASSERT_EQ(os->SetPrinterDataString(env.get(), name, text), 1);
  }
};

TEST_F(PrinterEnvironmentTest, PrinterSettingsAreBuiltFromTheModelDefaults) {
  std::unique_ptr<GAttributeComposite> settings(env->BuildPrinterSettings());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetId(), 360);
  EXPECT_EQ(SettingValue(settings.get(), 291), 1);
  EXPECT_EQ(SettingValue(settings.get(), 323), 600);
  // The document defaults lose their media and gain the country's paper (Letter here).
  GObject* document = settings->FindById(362);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->FindById(259), nullptr);
  EXPECT_EQ(SettingValue(document, 260), 1);
  EXPECT_EQ(SettingValue(document, 266), 1);
  EXPECT_NE(settings->FindById(363), nullptr);
  for (int32_t id : {365, 366, 368}) EXPECT_NE(settings->FindById(id), nullptr) << id;
}

TEST_F(PrinterEnvironmentTest, FirstLoadSavesThePrinterWideStoresInPrinterData) {
  ASSERT_EQ(env->LoadDevMode({}), 1);
  EXPECT_EQ(env->GetChangeMask(), -1);
  for (const char16_t* name : {u"365", u"366", u"368"}) {
    EXPECT_FALSE(PrinterValue(name).empty()) << "count value of store";
    EXPECT_FALSE(PrinterValue(std::u16string(name) + u":0").empty()) << "first chunk of store";
  }
  GCountedPtr physical = env->LoadNumberedStore(365);
  ASSERT_TRUE(physical);
  EXPECT_EQ(physical->GetId(), 365);
  EXPECT_TRUE(physical->IsKindOf(GState::kClassId));
  EXPECT_EQ(SettingValue(physical.Get(), 307), 1);
  GCountedPtr shared = env->LoadNumberedStore(366);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->FindById(378)->GetCount(), 2u);
  GCountedPtr wide = env->LoadNumberedStore(368);
  ASSERT_TRUE(wide);
  EXPECT_EQ(SettingValue(wide.Get(), 1300), 3);
}

TEST_F(PrinterEnvironmentTest, CommittedStoresComeBackInTheNextJobSettings) {
  ASSERT_EQ(env->LoadDevMode({}), 1);
  std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
  ASSERT_NE(job, nullptr);
  FindKind<GValueAttribute>(job->FindById(365), 307)->SetValue(0);
  FindKind<GValueAttribute>(job->FindById(368), 1300)->SetValue(7);
  FindKind<GValueAttribute>(job.get(), 291)->SetValue(12);
  ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
  // The settings are whole again after the commit.
  for (int32_t id : {365, 366, 368}) EXPECT_NE(job->FindById(id), nullptr) << id;

  // The spooler keeps the committed DEVMODE as the printer's; the next load starts from it.
  AddPrinter(DevModeBytes());
  MakeEnvironment();
  ASSERT_EQ(env->LoadDevMode({}), 1);
  EXPECT_EQ(env->GetDevModeObject()->IsFromPrinter(), 1);
  std::unique_ptr<GAttributeComposite> again(env->CreateJobSettings());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SettingValue(again->FindById(365), 307), 0);
  EXPECT_EQ(SettingValue(again->FindById(368), 1300), 7);
  EXPECT_EQ(SettingValue(again.get(), 291), 12);
  EXPECT_EQ(env->GetChangeMask() & 1, 0);
}

// A printer without one of its printer-wide stores (one the driver did not install) keeps the job's own
// settings: the missing store is taken from the model's defaults and written back to the printer's data.
TEST_F(PrinterEnvironmentTest, AMissingStoreIsFilledFromTheModelAndTheJobKeepsItsSettings) {
  for (const char16_t* missing : {u"365", u"366", u"368"}) {
    SCOPED_TRACE(testing::Message() << "store 36" << static_cast<char>(missing[2]));
    ASSERT_EQ(env->LoadDevMode({}), 1);
    std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
    FindKind<GValueAttribute>(job.get(), 291)->SetValue(12);
    FindKind<GValueAttribute>(job->FindById(368), 1300)->SetValue(7);
    FindKind<GValueAttribute>(job->FindById(365), 307)->SetValue(0);
    ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
    DeletePrinterValue(missing);
    DeletePrinterValue(std::u16string(missing) + u":0");
    std::unique_ptr<GAttributeComposite> kept(env->CreateJobSettings());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetId(), 360);
    EXPECT_EQ(SettingValue(kept.get(), 291), 12);
    // The missing store holds the model's value, the others the printer's.
    const bool wideMissing = std::u16string_view(missing) == u"368";
    const bool physicalMissing = std::u16string_view(missing) == u"365";
    EXPECT_EQ(SettingValue(kept->FindById(368), 1300), wideMissing ? 3 : 7);
    EXPECT_EQ(SettingValue(kept->FindById(365), 307), physicalMissing ? 1 : 0);
    EXPECT_EQ(kept->FindById(366)->FindById(378)->GetCount(), 2u);
    EXPECT_FALSE(PrinterValue(missing).empty()) << "the store is written back";
  }
}

// A default DEVMODE made anew (the printer has none, or its settings do not read whole) is all that is
// made: the printer-wide stores stay as they read, and a damaged DEVMODE is replaced by the one made.
TEST_F(PrinterEnvironmentTest, ADefaultDevModeMadeAnewLeavesTheStoresAsTheyRead) {
  ASSERT_EQ(env->LoadDevMode({}), 1);
  std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
  ASSERT_NE(job, nullptr);
  FindKind<GValueAttribute>(job->FindById(365), 307)->SetValue(0);
  FindKind<GValueAttribute>(job->FindById(368), 1300)->SetValue(7);
  ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
  std::vector<uint8_t> damaged = DevModeBytes();
  damaged[offsetof(GDevModeRecord, blob) + 40] ^= 0x08;
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "settings that do not read" : "no DEVMODE stored");
    if (stored) AddPrinter(damaged);
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    EXPECT_EQ(env->GetDevModeObject()->IsFromPrinter(), 0);
    EXPECT_EQ(env->GetDevModeObject()->IsStoredDamaged(), stored ? 1 : 0);
    EXPECT_EQ(SettingValue(env->LoadNumberedStore(365).Get(), 307), 0);
    EXPECT_EQ(SettingValue(env->LoadNumberedStore(368).Get(), 1300), 7);
  }
  // The damaged DEVMODE was replaced by the one made: the next load takes it.
  MakeEnvironment();
  ASSERT_EQ(env->LoadDevMode({}), 1);
  EXPECT_EQ(env->GetDevModeObject()->IsFromPrinter(), 1);
  EXPECT_EQ(env->GetDevModeObject()->IsStoredDamaged(), 0);
}

// The model's watermark list starts empty (the printer's set-up fills it). A shared store that the printer
// lacks or that does not read is made as the set-up makes it, with the built-in watermarks, and written
// back; a store that reads keeps its list as it is, the user's own watermark or no watermark at all.
TEST_F(PrinterEnvironmentTest, AStoreThatDoesNotReadGetsTheBuiltInWatermarksAndOneThatReadsIsKept) {
  std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
  model->FindById(attrid::kWatermarkList)->RemoveAll();
  ASSERT_EQ(env->InstallModel(*model), 1);
  const auto garble = [](const std::u16string& chunk) {
    std::vector<uint8_t> bytes = PrinterValue(chunk);
    ASSERT_GE(bytes.size(), 4u);
    std::fill_n(bytes.begin(), 4, uint8_t{0});
    HANDLE h = nullptr;
    std::u16string printerName = drvtest::kEnvPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(printerName.data(), &h, &defaults));
    std::u16string value = chunk;
    EXPECT_EQ(SetPrinterDataW(h, value.data(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(h);
  };
  struct Case {
    const char* name;
    const char* own;  // the user's own watermark in the stored list, or none
    void (*damage)(const std::function<void(const std::u16string&)>& garble);
    std::vector<std::string> listed;
  };
  const std::vector<std::string> builtIn = {"", "Confidential", "SAMPLE", "Draft"};
  const Case cases[] = {
      {"a list the user emptied", nullptr, [](const auto&) {}, {}},
      {"the user's own watermark", "Mine", [](const auto&) {}, {"Mine"}},
      {"a missing store", "Mine", [](const auto&) { DeletePrinterValue(u"366"); }, builtIn},
      {"a store that does not decode", "Mine", [](const auto& g) { g(u"366:0"); }, builtIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(env->LoadDevMode({}), 1);
    std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
    ASSERT_NE(job, nullptr);
    GObject* list = job->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
    list->RemoveAll();
    if (c.own != nullptr) list->AddChild(drvtest::C(0, {new GStringAttribute(c.own, attrid::kWatermarkEntryName)}));
    ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
    c.damage(garble);
    std::unique_ptr<GAttributeComposite> kept(env->CreateJobSettings());
    ASSERT_NE(kept, nullptr);
    const auto names = [](GObject* shared) {
      std::vector<std::string> found;
      GObject* held = shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr;
      std::unique_ptr<GIterator> it = held != nullptr ? held->CreateIterator() : nullptr;
      while (it && it->Next()) {
        auto* name = FindKind<GStringAttribute>(it->Current(), attrid::kWatermarkEntryName);
        found.push_back(name != nullptr ? name->GetString() : "");
      }
      return found;
    };
    EXPECT_EQ(names(kept->FindById(attrid::kSharedUIData)), c.listed);
    GCountedPtr stored = env->LoadNumberedStore(attrid::kSharedUIData);
    EXPECT_EQ(names(stored.Get()), c.listed) << "the store as the printer's data holds it";
  }
}

TEST_F(PrinterEnvironmentTest, StoreOfAnotherClassIsNotTaken) {
  GValueAttribute notComposite(5, 365);
  ASSERT_EQ(os->SaveObject(env.get(), u"365", &notComposite), 1);
  EXPECT_FALSE(env->LoadNumberedStore(365));
}

// ---- spooler forms ------------------------------------------------------------------------------

struct Reported {
  int32_t number;
  int16_t media;
  std::u16string name;
};

int Collect(int32_t number, int16_t media, const std::u16string& name, void* user) {
  static_cast<std::vector<Reported>*>(user)->push_back({number, media, name});
  return 1;
}

TEST_F(PrinterEnvironmentTest, SpoolerFormsAreEnumeratedWithTheirMediaIds) {
  const size_t builtIn = env->GetFormList().size();
  ASSERT_GE(builtIn, 11u);
  ASSERT_TRUE(winplat::control::AddForm(u"Postcard 4x6", 101600, 152400));
  ASSERT_TRUE(winplat::control::AddForm(u"Label sheet", 200000, 100000, 2));
  std::vector<Reported> forms;
  std::unique_ptr<GAttributeComposite> settings(env->BuildPrinterSettings());
  const int count = env->EnumForms(&Collect, &forms, 1, settings.get());
  ASSERT_EQ(count, 5);
  ASSERT_EQ(forms.size(), 5u);
  // Built-in forms with a paper mapping of the model, then the forms of users and printers.
  const auto userMedia = static_cast<int16_t>(0x4000 + builtIn);
  const std::vector<std::tuple<int32_t, int16_t, std::u16string>> expected = {
      {1, 1, u"Letter"}, {2, 23, u"A4"}, {3, 27, u"A5"}, {4, userMedia, u"Postcard 4x6"},
      {5, static_cast<int16_t>(userMedia + 1), u"Label sheet"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(forms[i].number, std::get<0>(expected[i]));
    EXPECT_EQ(forms[i].media, std::get<1>(expected[i]));
    EXPECT_EQ(forms[i].name, std::get<2>(expected[i]));
  }
  // The user forms also join the custom sizes of new settings, shorter side first.
  GObject* sizes = settings->FindById(276);
  ASSERT_NE(sizes, nullptr);
  ASSERT_EQ(sizes->GetCount(), 2u);
}

TEST_F(PrinterEnvironmentTest, FormsAssignedToTraysAreTheOnlyOnesOfferedWhenThereAreAssignments) {
  ASSERT_TRUE(winplat::control::AddForm(u"Postcard 4x6", 101600, 152400));
  std::unique_ptr<GAttributeComposite> settings(env->BuildPrinterSettings());
  auto* database = new GFormToTrayDatabase(510);
  database->SetAssociation(1, 23, 2500, u"A4");  // A4 (paper code 23) with plain paper
  settings->FindById(365)->AddChild(database);
  std::vector<Reported> forms;
  EXPECT_EQ(env->EnumForms(&Collect, &forms, 1, settings.get()), 1);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].media, 23);
  EXPECT_EQ(env->EnumFormsForTray(nullptr, nullptr, 1, settings.get()), 4);
}

TEST_F(PrinterEnvironmentTest, FormsOutsideTheCustomLimitsAreLeftOut) {
  std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
  model->FindById(198)->AddChild(drvtest::MakeMediaPool());
  ASSERT_EQ(env->InstallModel(*model), 1);
  // The shorter side must lie from 3 to 8.5 in, the longer from 5 to 14 in.
  ASSERT_TRUE(winplat::control::AddForm(u"Wide label", 150000, 100000));
  ASSERT_TRUE(winplat::control::AddForm(u"Banner", 210000, 900000));
  std::unique_ptr<GAttributeComposite> settings(env->BuildPrinterSettings());
  std::vector<Reported> forms;
  env->EnumForms(&Collect, &forms, 1, settings.get());
  std::vector<std::u16string> names;
  for (const Reported& r : forms) names.push_back(r.name);
  EXPECT_NE(std::find(names.begin(), names.end(), u"Wide label"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), u"Banner"), names.end());
  forms.clear();
  env->EnumForms(&Collect, &forms, 0, settings.get());
  EXPECT_EQ(forms.size(), 5u);
  // Only the form within the limits joins the custom sizes.
  EXPECT_EQ(settings->FindById(276)->GetCount(), 1u);
}

TEST_F(PrinterEnvironmentTest, PaperCodesAndMediaIdsMapBothWays) {
  const auto builtIn = static_cast<int16_t>(env->GetFormList().size());
  ASSERT_TRUE(winplat::control::AddForm(u"Postcard 4x6", 101600, 152400));
  const auto userPosition = static_cast<int16_t>(builtIn + 1);
  const struct {
    int16_t code;
    int16_t media;
  } rows[] = {{256, 0x4000}, {1, 1}, {9, 23}, {11, 27}, {userPosition, static_cast<int16_t>(0x3FFF + userPosition)}};
  for (const auto& row : rows) {
    int16_t media = 0;
    int16_t code = 0;
    EXPECT_EQ(env->MapPaperToForm(row.code, &media), 1) << row.code;
    EXPECT_EQ(media, row.media) << row.code;
    EXPECT_EQ(env->MapFormToPaper(row.media, &code), 1) << row.media;
    EXPECT_EQ(code, row.code) << row.media;
  }
  int16_t media = 0;
  EXPECT_EQ(env->MapPaperToForm(2, &media), 0);  // a built-in form without a mapping
  EXPECT_EQ(env->MapPaperToForm(static_cast<int16_t>(userPosition + 1), &media), 0);
  EXPECT_EQ(env->MapPaperToForm(0, &media), 0);
  EXPECT_EQ(env->IsBuiltInForm(u"A4"), 1);
  EXPECT_EQ(env->IsBuiltInForm(u"Postcard 4x6"), 0);
}

TEST_F(PrinterEnvironmentTest, DevModeNamesTheFormOfTheFormSource) {
  const auto builtIn = static_cast<int16_t>(env->GetFormList().size());
  ASSERT_TRUE(winplat::control::AddForm(u"Postcard 4x6", 101600, 152400));
  ASSERT_EQ(env->LoadDevMode({}), 1);
  GDevModeNT* dm = env->GetDevModeObject();
  std::unique_ptr<GAttributeComposite> settings(
      static_cast<GAttributeComposite*>(dm->GetSettings()->DeepCopy()));
  FindKind<GValueAttribute>(settings.get(), 258)->SetValue(7);  // the form source
  FindKind<GValueAttribute>(settings.get(), 260)->SetValue(static_cast<int16_t>(0x4000 + builtIn));
  GDevModeRecord record = dm->GetDevMode();
  ASSERT_EQ(dm->SettingsToPublic(settings.get(), record), 1);
  EXPECT_EQ(record.pub.dmDefaultSource, 15);
  EXPECT_NE(record.pub.dmFields & DM_FORMNAME, 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.pub.dmFormName)), u"Postcard 4x6");

  // And back: the form source with a form name selects the form's media.
  FindKind<GValueAttribute>(settings.get(), 260)->SetValue(1);
  record.pub.dmFields = DM_FORMNAME | DM_DEFAULTSOURCE;
  ASSERT_EQ(dm->PublicToSettings(record, settings.get()), 1);
  EXPECT_EQ(SettingValue(settings.get(), 260), 0x4000 + builtIn);
}

// The fit target on a saved size, carried by name and size in the settings' list of sizes (as a DEVMODE or
// a Quick Set carries it), read on a printer that has no form of that name: a job has one size of its own,
// so beside paper of the job's own size the target keeps the size it carries, under a code of its own that
// the job's list of sizes keeps beside the forms; beside other paper it takes the job's own size; with the
// form there it takes the form's code.
TEST_F(PrinterEnvironmentTest, TheFitTargetKeepsTheSizeItCarriesBesidePaperOfTheJobsOwnSize) {
  const auto builtIn = static_cast<int16_t>(env->GetFormList().size());
  // The target's code stands where another form is now.
  ASSERT_TRUE(winplat::control::AddForm(u"Other A", 76200, 127000));
  ASSERT_TRUE(winplat::control::AddForm(u"Other B", 228600, 304800));
  const auto carriedCode = static_cast<int16_t>(0x4001 + builtIn);
  struct Case {
    const char* name;
    int16_t paper;
    const char16_t* saved;  // a form saved under the target's name, at the end of the list
    bool keeps;             // the target keeps its own size
    bool own;               // the target is on the job's own size
  } cases[] = {
      {"paper of the job's own size", 0x4000, nullptr, true, false},
      {"Letter", 1, nullptr, false, true},
      {"the target's form there", 0x4000, u"Target8", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.saved != nullptr) {
      ASSERT_TRUE(winplat::control::AddForm(c.saved, 209550, 292100));
    }
    std::unique_ptr<GAttributeComposite> settings(
        C(359, {V(c.paper, attrid::kPaper), V(carriedCode, attrid::kFitTargetPaper), V(2032, attrid::kCustomWidth),
                V(2667, attrid::kCustomLength),
                C(attrid::kCustomSizes, {new GCustomMediaSize(carriedCode, "Target8", kUnitMicrometre, 209550, 292100, 0)}),
                C(249, {V(600, 323), V(600, 324), V(1, 325)})}));
    auto* sizes = static_cast<GAttributeComposite*>(settings->FindById(attrid::kCustomSizes));
    ASSERT_EQ(ResolveSavedSizeSetting(env.get(), sizes, settings.get(), attrid::kFitTargetPaper), 1);
    const int16_t target = SettingValue(settings.get(), attrid::kFitTargetPaper);
    const GCustomMediaSize* kept = FindOwnTargetSize(env.get(), sizes, settings.get());
    EXPECT_EQ(kept != nullptr, c.keeps);
    if (c.own) {
      EXPECT_EQ(target, 0x4000);
      EXPECT_EQ(SettingValue(settings.get(), attrid::kCustomWidth), 2096);
      EXPECT_EQ(SettingValue(settings.get(), attrid::kCustomLength), 2921);
    } else {
      // The paper's own size stays as it was.
      EXPECT_EQ(SettingValue(settings.get(), attrid::kCustomWidth), 2032);
      EXPECT_EQ(SettingValue(settings.get(), attrid::kCustomLength), 2667);
    }
    if (c.saved != nullptr) {
      EXPECT_EQ(target, static_cast<int16_t>(0x4002 + builtIn));
    }
    // The job's list of sizes: the forms, the job's own size and the size the target keeps, once each.
    env->RefreshCustomSizes(settings.get());
    std::vector<int16_t> codes;
    for (uint32_t i = 0; i < sizes->GetCount(); ++i)
      codes.push_back(static_cast<GCustomMediaSize*>(sizes->ChildAt(i))->GetPaperCode());
    std::sort(codes.begin(), codes.end());
    std::vector<int16_t> expected = {0x4000, static_cast<int16_t>(0x4000 + builtIn), carriedCode};
    if (c.saved != nullptr) expected.push_back(static_cast<int16_t>(0x4002 + builtIn));
    if (c.keeps) expected.push_back(target);
    EXPECT_EQ(codes, expected);
    if (!c.keeps) continue;
    ASSERT_NE(kept, nullptr);
    EXPECT_GT(target, 0x4000 + static_cast<int32_t>(env->GetFormList().size()));
    const GCustomMediaSize* listed = FindCarriedSize(sizes, target);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->GetName(), "Target8");
    uint32_t width = 0;
    uint32_t length = 0;
    ASSERT_TRUE(listed->GetSizeInUnit(kUnitMicrometre, width, length));
    EXPECT_EQ(std::make_pair(width, length), std::make_pair(209550u, 292100u));
    // Stored, the settings keep it alone of the list.
    KeepOnlyOwnTargetSize(env.get(), sizes, settings.get());
    EXPECT_EQ(sizes->GetCount(), 1u);
    EXPECT_EQ(FindCarriedSize(sizes, target), sizes->ChildAt(0));
  }
}

// ---- public-only DEVMODEs, UUID ---------------------------------------------------------------------

TEST_F(PrinterEnvironmentTest, PublicOnlyFlagsDependOnTheRegistrySwitch) {
  const std::u16string key = u"SOFTWARE\\Varnell\\QX Selvin Drivers";
  struct Case {
    const char* what;
    int user;     // -1 missing, -2 a string
    int machine;  // -1 missing
    int flags;
  };
  const Case cases[] = {
      {"missing under both keys", -1, -1, 0x40100},
      {"0 for the user overrides the machine", 0, 1, 0},
      {"1 for the user", 1, 0, 0x40100},
      {"a string for the user counts as unreadable", -2, 0, 0},
      {"0 for the machine", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY k = nullptr;
      if (RegOpenKeyExW(root, key.c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
        RegDeleteValueW(k, u"EnableDevmodeAppflag");
        RegCloseKey(k);
      }
    }
    if (c.user >= 0) winplat::control::SetRegistryDword(HKEY_CURRENT_USER, key, u"EnableDevmodeAppflag", c.user);
    if (c.user == -2) winplat::control::SetRegistryString(HKEY_CURRENT_USER, key, u"EnableDevmodeAppflag", u"1");
    if (c.machine >= 0) {
      winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"EnableDevmodeAppflag", c.machine);
    }
    GPrinterEnvironment::SetProcessAppFlags(0x40100 | 0x80);
    env->InitAppFlags();
    EXPECT_EQ(env->GetAppFlags(), c.flags | 0x80);
    EXPECT_EQ(env->GetDevModeSize(0), c.flags != 0 ? 220u : 1172u);
  }
}

TEST_F(PrinterEnvironmentTest, UsersStoredCopyIsCutToItsPublicPart) {
  env->UseAppFlags(0x100);
  ASSERT_EQ(env->LoadDevMode({}), 1);
  std::vector<uint8_t> full = DevModeBytes();
  ASSERT_EQ(env->GetDevModeObject()->GetDevMode().pub.dmDriverExtra, 952);
  ASSERT_TRUE(winplat::control::SetRegistryValue(HKEY_CURRENT_USER, u"Printers\\DevModes2", drvtest::kEnvPrinter,
                                                 REG_BINARY, std::vector<BYTE>(full.begin(), full.end())));
  EXPECT_EQ(env->GetDevModeSize(1), 220u);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Printers\\DevModes2", 0, KEY_READ, &k), ERROR_SUCCESS);
  std::vector<BYTE> stored(1172);
  DWORD type = 0, size = 1172;
  ASSERT_EQ(RegQueryValueExW(k, drvtest::kEnvPrinter.c_str(), nullptr, &type, stored.data(), &size), ERROR_SUCCESS);
  RegCloseKey(k);
  ASSERT_EQ(size, 220u);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(stored.data())->dmSize, 220);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(stored.data())->dmDriverExtra, 0);
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 68, full.begin()));
}

TEST_F(PrinterEnvironmentTest, PrinterUuidMustBeAUuidBeforeItNamesARegistryKey) {
  struct Case {
    const char16_t* uuid;
    bool valid;
  };
  const Case cases[] = {
      {u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", true},
      {u"6b29fc40-ca47-1067-b31d-00dd010662da", true},
      {u"..\\..\\Control Panel", false},
      {u"6b29fc40-ca47-1067-b31d-00dd010662d\\", false},
      {u"{6b29fc40-ca47-1067-b31d-00dd010662da", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uuid, c.uuid + std::char_traits<char16_t>::length(c.uuid)));
    SetPrinterString(u"PrinterUUID", c.uuid);
    const std::u16string key = env->GetLocalJobStorageKey();
    if (c.valid) {
      EXPECT_EQ(key, u"Software\\Varnell\\" + std::u16string(c.uuid) + u"\\LocalJobStorageData");
      EXPECT_EQ(env->SetLocalJobStorage(3), 1);
      EXPECT_EQ(os->GetUserDword(key, u"LocalJobStorage", 0), 3u);
      EXPECT_EQ(env->GetLocalWatermarkPoolName(),
                u"???\\-2147483647\\Software\\Varnell\\" + std::u16string(c.uuid) +
                    u"\\LocalWatermarkPoolData\\LocalWatermarkPool");
    } else {
      EXPECT_TRUE(key.empty());
      EXPECT_EQ(env->SetLocalJobStorage(3), 0);
      EXPECT_TRUE(env->GetLocalWatermarkPoolName().empty());
    }
  }
}

TEST_F(PrinterEnvironmentTest, LocalWatermarksJoinTheSharedListAndAreSavedApart) {
  SetPrinterString(u"PrinterUUID", u"6b29fc40-ca47-1067-b31d-00dd010662da");
  GPrinterEnvironment::SetLocalWatermarksEnabled(1);
  ASSERT_EQ(env->LoadDevMode({}), 1);
  std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
  GObject* list = job->FindById(366)->FindById(378);
  ASSERT_EQ(list->GetCount(), 2u);
  // Shared watermarks are marked 1; a watermark of the user's own is marked 2 and saved in the pool.
  for (GObject* w : {list}) {
    std::unique_ptr<GIterator> it = w->CreateIterator();
    while (it->Next()) EXPECT_EQ(SettingValue(it->Current(), 1125), 1);
  }
  auto* mine = new GAttributeComposite(0);
  mine->AddChild(new GStringAttribute("Mine", 384));
  mine->AddChild(new GValueAttribute(2, 1125));
  list->AddChild(mine);
  ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
  GCountedPtr pool = os->LoadObject(env.get(), env->GetLocalWatermarkPoolName(), 0);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->GetCount(), 1u);

  // Another environment of the same user finds its own watermark again.
  AddPrinter(DevModeBytes());
  MakeEnvironment();
  ASSERT_EQ(env->LoadDevMode({}), 1);
  std::unique_ptr<GAttributeComposite> again(env->CreateJobSettings());
  GObject* merged = again->FindById(366)->FindById(378);
  EXPECT_EQ(merged->GetCount(), 3u);
}

// Two contexts of the printer (two sheets, two processes) read the stores and the default DEVMODE, then
// commit one after the other: each commit applies its own changes to the stores and the default as the
// other left them, so that neither loses the other's; a setting both changed has the later commit's value.
TEST_F(PrinterEnvironmentTest, ContextsCommittingOneAfterTheOtherKeepEachOthersChanges) {
  ASSERT_EQ(env->LoadDevMode({}), 1);
  ASSERT_EQ(env->StoreDefaultDevMode(), 1);
  const auto another = [this] {
    auto other = std::make_unique<drvtest::GTestEnvironment>(printer);
    std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
    EXPECT_EQ(other->InstallModel(*model), 1);
    EXPECT_EQ(other->LoadDevMode({}), 1);
    EXPECT_EQ(other->GetDevModeObject()->IsFromPrinter(), 1);
    return other;
  };
  const auto addWatermark = [](GAttributeComposite* job, const char* name) {
    job->FindById(366)->FindById(378)->AddChild(C(0, {new GStringAttribute(name, 384)}));
  };
  std::unique_ptr<drvtest::GTestEnvironment> first = another();
  std::unique_ptr<drvtest::GTestEnvironment> second = another();
  std::unique_ptr<GAttributeComposite> firstJob(first->CreateJobSettings());
  std::unique_ptr<GAttributeComposite> secondJob(second->CreateJobSettings());
  ASSERT_NE(firstJob, nullptr);
  ASSERT_NE(secondJob, nullptr);
  FindKind<GValueAttribute>(firstJob->FindById(365), 307)->SetValue(0);
  FindKind<GValueAttribute>(firstJob->FindById(368), 1300)->SetValue(7);
  FindKind<GValueAttribute>(firstJob.get(), 291)->SetValue(12);
  addWatermark(firstJob.get(), "Mine");
  FindKind<GValueAttribute>(secondJob->FindById(365), 307)->SetValue(2);
  FindKind<GValueAttribute>(secondJob->FindById(365), 239)->SetValue(1);
  FindKind<GValueAttribute>(secondJob.get(), 296)->SetValue(1);
  addWatermark(secondJob.get(), "Theirs");
  ASSERT_EQ(first->CommitSettings(firstJob.get(), 1), 1);
  ASSERT_EQ(first->StoreDefaultDevMode(), 1);
  ASSERT_EQ(second->CommitSettings(secondJob.get(), 1), 1);
  ASSERT_EQ(second->StoreDefaultDevMode(), 1);
  first.reset();
  second.reset();

  std::unique_ptr<drvtest::GTestEnvironment> after = another();
  std::unique_ptr<GAttributeComposite> job(after->CreateJobSettings());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(SettingValue(job->FindById(365), 307), 2) << "the later commit's value";
  EXPECT_EQ(SettingValue(job->FindById(365), 239), 1);
  EXPECT_EQ(SettingValue(job->FindById(368), 1300), 7);
  std::vector<std::string> names;
  std::unique_ptr<GIterator> it = job->FindById(366)->FindById(378)->CreateIterator();
  while (it->Next()) names.push_back(FindKind<GStringAttribute>(it->Current(), 384)->GetString());
  EXPECT_EQ(names, (std::vector<std::string>{"Draft", "Confidential", "Mine", "Theirs"}));
  // The default DEVMODE holds both contexts' job settings.
  EXPECT_EQ(SettingValue(job.get(), 291), 12);
  EXPECT_EQ(SettingValue(job.get(), 296), 1);
}

// Two contexts of one user (two sheets, two processes) on a printer whose watermarks the user keeps in a
// pool of the user's own each add the user's first own watermark, as the watermark dialog makes one (a
// copy of a watermark of the list, named anew), then commit one after the other: the pool keeps both,
// each commit applying its own change to the pool as the other left it, and a later context lists both.
TEST_F(PrinterEnvironmentTest, ContextsAddingTheUsersFirstOwnWatermarksKeepBoth) {
  SetPrinterString(u"PrinterUUID", u"6b29fc40-ca47-1067-b31d-00dd010662da");
  GPrinterEnvironment::SetLocalWatermarksEnabled(1);
  ASSERT_EQ(env->LoadDevMode({}), 1);
  ASSERT_EQ(env->StoreDefaultDevMode(), 1);
  const auto another = [this] {
    auto other = std::make_unique<drvtest::GTestEnvironment>(printer);
    std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
    EXPECT_EQ(other->InstallModel(*model), 1);
    EXPECT_EQ(other->LoadDevMode({}), 1);
    return other;
  };
  const auto addOwn = [](GAttributeComposite* job, const char* name, int16_t size) {
    auto* list = FindKind<GAttributeComposite>(job->FindById(366), 378);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetCount(), 0u);
    GObject* copy = list->ChildAt(0)->DeepCopy();
    FindKind<GStringAttribute>(copy, 384)->SetString(name);
    FindKind<GValueAttribute>(copy, 1125)->SetValue(2);
    copy->AddChild(new GValueAttribute(size, 390));
    list->AddChild(copy);
  };
  const auto names = [](GObject* list) {
    std::vector<std::string> out;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) out.push_back(FindKind<GStringAttribute>(it->Current(), 384)->GetString());
    return out;
  };
  std::unique_ptr<drvtest::GTestEnvironment> first = another();
  std::unique_ptr<drvtest::GTestEnvironment> second = another();
  std::unique_ptr<GAttributeComposite> firstJob(first->CreateJobSettings());
  std::unique_ptr<GAttributeComposite> secondJob(second->CreateJobSettings());
  ASSERT_NE(firstJob, nullptr);
  ASSERT_NE(secondJob, nullptr);
  addOwn(firstJob.get(), "Mine", 100);
  addOwn(secondJob.get(), "Theirs", 120);
  ASSERT_EQ(first->CommitSettings(firstJob.get(), 1), 1);
  ASSERT_EQ(second->CommitSettings(secondJob.get(), 1), 1);
  GCountedPtr pool = os->LoadObject(env.get(), env->GetLocalWatermarkPoolName(), 0);
  ASSERT_TRUE(pool);
  EXPECT_EQ(names(pool.Get()), (std::vector<std::string>{"Mine", "Theirs"}));
  std::unique_ptr<drvtest::GTestEnvironment> after = another();
  std::unique_ptr<GAttributeComposite> job(after->CreateJobSettings());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(names(job->FindById(366)->FindById(378)),
            (std::vector<std::string>{"Draft", "Confidential", "Mine", "Theirs"}));
}

// Watermarks stored without identities (as the versions before identities wrote them): one of the printer's
// list and one of the user's own pool. Two contexts read them; one renames both and commits, then the other,
// which read them before, changes the size of both and commits: each is one watermark, renamed and with the
// new size, in the printer's list and in the user's pool. Every reader gives the entries their identities as
// it reads them (the job settings, the store as the commit holds it, the user's pool), so that an entry
// keeps its identity through a rename; before, the later commit found no entry of the first one's identity
// and kept the watermark twice, under the old name and the new.
TEST_F(PrinterEnvironmentTest, WatermarksStoredWithoutIdentitiesRenamedInOneContextAndEditedInAnotherAreOne) {
  SetPrinterString(u"PrinterUUID", u"6b29fc40-ca47-1067-b31d-00dd010662da");
  GPrinterEnvironment::SetLocalWatermarksEnabled(1);
  ASSERT_EQ(env->LoadDevMode({}), 1);
  ASSERT_EQ(env->StoreDefaultDevMode(), 1);
  const auto withoutIdentities = [](GObject* list) {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next())
      if (it->Current()->FindById(attrid::kEntryIdentity) != nullptr) return false;
    return true;
  };
  const GCountedPtr stored = env->LoadNumberedStore(366);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(withoutIdentities(stored->FindById(378))) << "the printer's list was stored with identities";
  const std::unique_ptr<GAttributeComposite> own(
      C(378, {C(0, {new GStringAttribute("Mine", 384), new GValueAttribute(2, 1125)})}));
  ASSERT_EQ(os->SaveObject(env.get(), env->GetLocalWatermarkPoolName(), own.get()), 1);
  const auto another = [this] {
    auto other = std::make_unique<drvtest::GTestEnvironment>(printer);
    std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
    EXPECT_EQ(other->InstallModel(*model), 1);
    EXPECT_EQ(other->LoadDevMode({}), 1);
    return other;
  };
  const auto entry = [](GObject* list, const char* name) -> GAttributeComposite* {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      auto* text = FindKind<GStringAttribute>(it->Current(), 384);
      if (text != nullptr && text->GetString() == name) return dynamic_cast<GAttributeComposite*>(it->Current());
    }
    return nullptr;
  };
  // Each watermark's name and size (-1 without one).
  const auto sizes = [](GObject* list) {
    std::map<std::string, int> out;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      auto* size = FindKind<GValueAttribute>(it->Current(), 390);
      out[FindKind<GStringAttribute>(it->Current(), 384)->GetString()] = size != nullptr ? size->GetValue() : -1;
    }
    return out;
  };
  std::unique_ptr<drvtest::GTestEnvironment> renames = another();
  std::unique_ptr<drvtest::GTestEnvironment> edits = another();
  std::unique_ptr<GAttributeComposite> renamed(renames->CreateJobSettings());
  std::unique_ptr<GAttributeComposite> edited(edits->CreateJobSettings());
  ASSERT_NE(renamed, nullptr);
  ASSERT_NE(edited, nullptr);
  for (const auto& [from, to] : {std::pair{"Draft", "Final"}, std::pair{"Mine", "Ours"}}) {
    GAttributeComposite* watermark = entry(renamed->FindById(366)->FindById(378), from);
    ASSERT_NE(watermark, nullptr) << from;
    FindKind<GStringAttribute>(watermark, 384)->SetString(to);
    watermark = entry(edited->FindById(366)->FindById(378), from);
    ASSERT_NE(watermark, nullptr) << from;
    watermark->AddChild(new GValueAttribute(150, 390));
  }
  ASSERT_EQ(renames->CommitSettings(renamed.get(), 1), 1);
  ASSERT_EQ(edits->CommitSettings(edited.get(), 1), 1);
  renames.reset();
  edits.reset();
  GCountedPtr pool = os->LoadObject(env.get(), env->GetLocalWatermarkPoolName(), 0);
  ASSERT_TRUE(pool);
  EXPECT_EQ(sizes(pool.Get()), (std::map<std::string, int>{{"Ours", 150}}));
  std::unique_ptr<drvtest::GTestEnvironment> after = another();
  std::unique_ptr<GAttributeComposite> job(after->CreateJobSettings());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(sizes(job->FindById(366)->FindById(378)),
            (std::map<std::string, int>{{"Confidential", -1}, {"Final", 150}, {"Ours", 150}}));
}

TEST_F(PrinterEnvironmentTest, StoredDeviceOptionsComeFromPrinterData) {
  std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
  using drvtest::C;
  model->FindById(198)->AddChild(C(950, {C(0, {drvtest::V(307, 0), new GStringAttribute("DuplexUnit", 0)}),
                                         C(0, {drvtest::V(239, 0), new GStringAttribute("Missing", 0)})}));
  ASSERT_EQ(env->InstallModel(*model), 1);
  ASSERT_EQ(os->SetPrinterDataDword(env.get(), u"DuplexUnit", 0), 1);
  winplat::control::SetOemCodePage(936);
  std::unique_ptr<GAttributeComposite> settings(env->BuildPrinterSettings());
  EXPECT_EQ(SettingValue(settings->FindById(365), 307), 0);
  EXPECT_EQ(SettingValue(settings->FindById(365), 239), 0);
  EXPECT_EQ(SettingValue(env->GetPrinterSettings(), 958), 1);
}

}  // namespace
