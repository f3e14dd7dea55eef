// The driver context: the model load from the driver data file and the lookups that read the model.
#include <gtest/gtest.h>

#include "core/provider.h"
#include "core/trace.h"
#include "runtime/tests/drvctxtest.h"
#include <cstring>

#include "winplat/control.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"

namespace {

using drvtest::DriverRuntimeTest;
using drvtest::GPlainContext;
using drvtest::Composite;
using drvtest::Identity;
using drvtest::Value;
using drvtest::TestModel;
using drvtest::WriteFile;

// Exercises a driver context from an empty start to the settings it saves: loading the model from
// a data file, the lookups that read it, provider updates, named stores and the upgrade of old
// stores. Model bytes are produced by StoreToBytes with encoding 1, reach the disk through
// UseDataFile, and enter the context through GDriverServer::LoadModelData, which Load() wraps.
// DriverContextTest gives a test a new context without a model, so tests that need one call Load()
// first. StoredSettingsTest adds an installed, opened printer and a loaded model, and UpgradeTest
// adds helpers for stores in the old encoding. The fixtures share the os object, whose dataFile
// and printer fields must be set before the calls that depend on them.
const std::u16string kDriverDrvctx = u"Trevan 5150 PCL XL";

class DriverContextTest : public DriverRuntimeTest {
 protected:
  void SetUp() override {
    DriverRuntimeTest::SetUp();
    // Created after the base set-up and without a model, so a test can also look at the context
    // before any load.
    context = std::make_unique<GPlainContext>(*Identity(u"P1", kDriverDrvctx));
  }
  void TearDown() override {
    // The context goes before the base fixture is torn down, the reverse of the order in SetUp.
    context.reset();
    DriverRuntimeTest::TearDown();
  }
  // Points the data file at these bytes.
  void UseDataFile(const std::vector<uint8_t>& bytes) { os->dataFile = WriteFile(modelPath, bytes); }
  // Answers 1 when the model was taken over and 0 when the file was refused. The context is passed
  // by reference, so a test examines the same object afterwards.
  int Load() { return GDriverServer::LoadModelData(*context); }

  std::unique_ptr<GPlainContext> context;
};

// Uses the data file that the base fixture has prepared. A part is tested for null with ASSERT
// because the next line dereferences it; an EXPECT would go on and crash.
TEST_F(DriverContextTest, LoadTakesTheModelPartsOverAndDropsTheRest) {
  ASSERT_EQ(Load(), 1);
  ASSERT_NE(context->GetSettingsRoot(), nullptr);
  EXPECT_EQ(context->GetSettingsRoot()->GetId(), attrid::kSettingsRoot);
  ASSERT_NE(context->GetPaperMappings(), nullptr);
  EXPECT_EQ(context->GetPaperMappings()->GetId(), attrid::kPaperMappings);
  ASSERT_NE(context->GetOSTrayMap(), nullptr);
  EXPECT_EQ(context->GetOSTrayMap()->GetId(), attrid::kOSTrayMap);
  ASSERT_NE(context->GetResourceMappings(), nullptr);
  EXPECT_EQ(context->GetResourceMappings()->GetId(), attrid::kResourceMappings);
  ASSERT_NE(context->GetPrinterSubtree(), nullptr);
  EXPECT_EQ(context->GetPrinterSubtree()->GetId(), attrid::kPrinterNode);
  ASSERT_NE(context->GetPrinterSettings(), nullptr);
  EXPECT_EQ(context->GetPrinterSettings()->GetId(), attrid::kConfiguration);
}

// The two kinds of missing part are treated differently: paper mappings and tray map stay null, so
// callers must check them, while the resource mappings become an empty list that can be used
// directly.
TEST_F(DriverContextTest, MissingMappingPartsStayEmptyAndMissingResourceMappingsGiveAnEmptyList) {
  UseDataFile(StoreToBytes(TestModel(/*withMappings=*/false, /*withResourceMappings=*/false).get(), 1));
  ASSERT_EQ(Load(), 1);
  EXPECT_NE(context->GetSettingsRoot(), nullptr);
  EXPECT_EQ(context->GetPaperMappings(), nullptr);
  EXPECT_EQ(context->GetOSTrayMap(), nullptr);
  ASSERT_NE(context->GetResourceMappings(), nullptr);
  EXPECT_EQ(context->GetResourceMappings()->GetId(), attrid::kResourceMappings);
  EXPECT_EQ(context->GetResourceMappings()->GetCount(), 0u);
  // A marker that no mapping yields here, so the check after the loop shows that a failed lookup
  // leaves the output argument untouched.
  int16_t out = -1;
  // 1, 9 and 11 are paper codes that the full model does map, so an answer of 0 comes from the
  // missing mappings and not from unknown codes.
  for (int16_t code : {1, 9, 11, 0}) {
    EXPECT_EQ(context->MapPaperToForm(code, &out), 0) << code;
    EXPECT_EQ(context->MapFormToPaper(code, &out), 0) << code;
  }
  EXPECT_EQ(out, -1);
}

TEST_F(DriverContextTest, PaperCodesAndMediaIdsMapBothWays) {
  ASSERT_EQ(Load(), 1);
  struct Case {
    int16_t media;
    int16_t paper;
  };
  // Media id 1 maps to paper code 1, which would hide a mix-up of the two directions; 23 with 9
  // and 27 with 11 would reveal it.
  for (const Case& c : {Case{1, 1}, Case{23, 9}, Case{27, 11}}) {
    int16_t media = 0;
    int16_t paper = 0;
    EXPECT_EQ(context->MapPaperToForm(c.paper, &media), 1) << c.paper;
    EXPECT_EQ(media, c.media);
    EXPECT_EQ(context->MapFormToPaper(c.media, &paper), 1) << c.media;
    EXPECT_EQ(paper, c.paper);
  }
  // Each number is now looked up in the wrong direction. Both lookups must fail and leave the
  // marker in place.
  int16_t out = -1;
  EXPECT_EQ(context->MapPaperToForm(23, &out), 0) << "23 is a media id, not a paper code";
  EXPECT_EQ(context->MapFormToPaper(9, &out), 0) << "9 is a paper code, not a media id";
  EXPECT_EQ(out, -1);
  EXPECT_EQ(context->GetOSTrayMap()->FindByKeyId(5)->GetMappedId(), 7);
}

// A driver data file that cannot be read fails the load and leaves the context as it was.
TEST_F(DriverContextTest, ABadDataFileFailsTheLoadAndLeavesTheContextAsItWas) {
  ASSERT_EQ(Load(), 1);
  // Kept to compare identity, not content: after every refused load the context must still hold
  // this very object.
  GObject* root = context->GetSettingsRoot();
  const std::vector<uint8_t> good = StoreToBytes(TestModel().get(), 1);

  // The model whose settings root is of the wrong class.
  auto wrongRoot = std::make_unique<MPersistentComposite>(1);
  // The id is the expected one, so it is the class of the object that makes the load fail.
  wrongRoot->AddChild(new MPersistentComposite(attrid::kSettingsRoot));
  // The model whose paper mappings are a leaf.
  auto leafMapping = TestModel();
  // RemoveById hands the detached child back, so it is deleted here. The replacement has the same
  // id, which leaves the class as the sole difference from a good model.
  delete leafMapping->RemoveById(attrid::kPaperMappings);
  leafMapping->AddChild(new GValueAttribute(1, attrid::kPaperMappings));
  // The model whose resource mappings are a plain composite.
  auto plainMapping = TestModel();
  delete plainMapping->RemoveById(attrid::kResourceMappings);
  plainMapping->AddChild(new MPersistentComposite(attrid::kResourceMappings));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Tells a path that does not exist from a file that exists but is empty, since both cases have
    // no bytes.
    bool missing;
  };
  // The whole object is also stored in encodings 0 and 2: the data file is accepted in encoding 1,
  // and a well-formed model in either of the others is refused like noise.
  const Case cases[] = {
      {"missing", {}, true},
      {"empty", {}, false},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), false},
      {"last byte cut", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"portable encoding", StoreToBytes(TestModel().get(), 0), false},
      {"endian-aware encoding", StoreToBytes(TestModel().get(), 2), false},
      {"noise", std::vector<uint8_t>(64, 0xA5), false},
      {"wrong class of root", StoreToBytes(wrongRoot.get(), 1), false},
      {"leaf mappings", StoreToBytes(leafMapping.get(), 1), false},
      {"plain composite mappings", StoreToBytes(plainMapping.get(), 1), false},
  };
  // The context is not rebuilt between rounds, so a case that damaged it would also show up in the
  // rounds after it.
  for (const Case& c : cases) {
    if (c.missing) {
      os->dataFile = u"/nonexistent/driver/data.bin";
    } else {
      UseDataFile(c.bytes);
    }
    EXPECT_EQ(Load(), 0) << c.what;
    EXPECT_EQ(context->GetSettingsRoot(), root) << c.what;
    EXPECT_NE(context->GetPaperMappings(), nullptr) << c.what;
  }
  // An empty path is a further case: no file is named at all, and the load still fails.
  os->dataFile.clear();
  EXPECT_EQ(Load(), 0) << "no data file";
}

// The data file is the model and nothing more: a file cut short or with bytes after the model fails the
// load, with the file and the reason in one trace line.
TEST_F(DriverContextTest, ADamagedDataFileFailsTheLoadWithOneTraceLineOfItsReason) {
  const std::vector<uint8_t> good = StoreToBytes(TestModel().get(), 1);
  std::vector<uint8_t> oneMore = good;
  oneMore.push_back(0);
  std::vector<uint8_t> hundredMore = good;
  hundredMore.insert(hundredMore.end(), 100, 0x41);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;  // nullptr: the file loads
  };
  // The reason is compared as a prefix. For trailing bytes it includes the exact count, 1 or 100;
  // for short files it ends after the tag, which leaves the rest of the message open.
  const Case cases[] = {
      {"one byte appended", oneMore, "[TRAILING] 1 bytes after the stored object"},
      {"100 bytes appended", hundredMore, "[TRAILING] 100 bytes after the stored object"},
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "[EOF] "},
      {"last byte cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "[EOF] "},
      {"empty", {}, "[EOF] "},
      {"whole", good, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new context for each case, so that a null settings root after a refusal means that nothing
    // was taken over, not even in part.
    context = std::make_unique<GPlainContext>(*Identity(u"P1", kDriverDrvctx));
    UseDataFile(c.bytes);
    std::vector<std::string> lines;
    {
      // The inner block limits the sink to the load, so lines traced elsewhere are not counted.
      // The lambda writes to lines by reference, so lines is declared outside and outlives the
      // sink.
      drvtrace::ScopedSink sink([&lines](std::string_view line) { lines.emplace_back(line); });
      EXPECT_EQ(Load(), c.reason != nullptr ? 0 : 1);
    }
    if (c.reason == nullptr) {
      // The streamed part is evaluated only when the expectation fails, that is when there is a
      // line, so front() is not called on an empty vector.
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match at the start only, which makes this a test for a prefix.
    EXPECT_EQ(lines[0].rfind("driver data file " + modelPath + " refused: " + c.reason, 0), 0u) << lines[0];
    EXPECT_EQ(context->GetSettingsRoot(), nullptr);
  }
}

TEST_F(DriverContextTest, ADataFileOfClassesThisLibraryDoesNotKnowFailsTheAcquire) {
  // Without these entries the reader cannot create the model's classes, although the bytes of the
  // file are good. The registration is shared by the process, so the last line of the test
  // restores it for the tests that follow.
  GClassFactory::Unregister(SettingsClassEntries());
  MakeServer();
  // An arbitrary start value: a failed acquire must not write to the cookie, so it is still 5
  // after both calls.
  uint32_t cookie = 5;
  EXPECT_EQ(server->AcquireContext(Identity(u"P1", kDriverDrvctx), &cookie), nullptr);
  EXPECT_EQ(server->AcquireDevice(Identity(u"P1", kDriverDrvctx), &cookie), nullptr);
  EXPECT_EQ(cookie, 5u);
  // A failed acquire must not leave a half-built context behind in the server's table.
  EXPECT_EQ(server->Count(GDriverServer::kUITable), 0u);
  GClassFactory::Register(SettingsClassEntries());
}

// Load() is left out on purpose of the test's name. Most lookups answer 0, null or an empty
// string, but the two checks that permit something, for an ordinary paper id and for a preset
// name, answer 1.
TEST_F(DriverContextTest, LookupsWithoutAModelAnswerTheirDefaults) {
  EXPECT_EQ(context->GetPrinterSettings(), nullptr);
  EXPECT_EQ(context->GetColorCapability(), 0);
  EXPECT_EQ(context->IsResolutionSupported(300, 300), 0);
  EXPECT_EQ(context->ValidatePaperId(nullptr, 5, 0, 300, 300), 1);
  EXPECT_EQ(context->ValidatePaperId(nullptr, 0x4000, 0, 300, 300), 2) << "custom sizes, even without list 192";
  EXPECT_EQ(context->GetResourcePath(), u"");
  EXPECT_EQ(context->IsNameAllowed("Default"), 1);
  EXPECT_EQ(context->GetSetting958(), 0);
  EXPECT_EQ(context->GetMediaSettings(), nullptr);
  EXPECT_EQ(context->GetPaperHandlingDevices(), nullptr);
}

TEST_F(DriverContextTest, ResolutionsAndPaperIdsOfTheModel) {
  ASSERT_EQ(Load(), 1);
  struct Resolution {
    int16_t x, y;
    int supported;
  };
  // A resolution is matched as an ordered pair: 600x1200 is supported while 1200x600 is not, and
  // 600x600 fails although 600 occurs in a supported pair.
  for (const Resolution& r : {Resolution{300, 300, 1}, Resolution{600, 1200, 1}, Resolution{1200, 600, 0},
                              Resolution{600, 600, 0}, Resolution{0, 0, 0}}) {
    EXPECT_EQ(context->IsResolutionSupported(r.x, r.y), r.supported) << r.x << "x" << r.y;
  }
  struct Paper {
    int16_t id;
    int answer;
  };
  // 1 means that the model has the paper, 2 that it does not. The ids 1, 23 and 27 are the media
  // ids of the model; the others include both sides of 0x4000 and a negative id. Without a model,
  // an ordinary id such as 5 gets 1 instead.
  for (const Paper& p : {Paper{1, 1}, Paper{23, 1}, Paper{27, 1}, Paper{2, 2}, Paper{0x3FFF, 2}, Paper{0x4000, 2},
                         Paper{17383, 2}, Paper{-1, 2}}) {
    EXPECT_EQ(context->ValidatePaperId(nullptr, p.id, 0, 600, 600), p.answer) << p.id;
  }
  // The settings' orientation and resolution reach ValidatePaperId.
  GAttributeComposite settings(1);
  settings.AddChild(new GValueAttribute(90, attrid::kOrientation));
  EXPECT_EQ(context->ValidatePaperInSettings(&settings, 23), 1);
  EXPECT_EQ(context->ValidatePaperInSettings(&settings, 24), 2);
}

TEST_F(DriverContextTest, SettingsOfTheModel) {
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(context->GetResourcePath(), u"res\\trevan");
  EXPECT_EQ(context->GetSetting958(), 1);
  // With a model loaded, its own names are refused; the same "Default" is allowed when there is no
  // model.
  EXPECT_EQ(context->IsNameAllowed("Default"), 0);
  EXPECT_EQ(context->IsNameAllowed("Factory"), 0);
  EXPECT_EQ(context->IsNameAllowed("default"), 1) << "names are compared exactly";
  EXPECT_EQ(context->IsNameAllowed("Default "), 1);
  EXPECT_EQ(context->IsNameAllowed(""), 1);
}

TEST_F(DriverContextTest, ColourCapabilityIsCachedUntilReattach) {
  ASSERT_EQ(Load(), 1);
  // The context counts as stale until the first read of the capability fills the cache.
  EXPECT_TRUE(context->IsStale());
  EXPECT_EQ(context->GetColorCapability(), 1);
  EXPECT_FALSE(context->IsStale());
  auto* setting = FindKind<GValueAttribute>(context->GetPrinterSettings(), attrid::kColorCapability);
  ASSERT_NE(setting, nullptr);
  // Changes the model behind the cache. The next read must still answer 1, which shows that the
  // value does not come from the model again.
  setting->SetValue(0);
  EXPECT_EQ(context->GetColorCapability(), 1) << "cached";
  // Replaces the printer and driver names as well as clearing the cached capability, so a context
  // can go on serving another printer.
  context->Reattach(*Identity(u"P2", u"Other"));
  EXPECT_EQ(context->GetColorCapability(), 0) << "read again after Reattach";
  EXPECT_EQ(context->GetPrinterName(), u"P2");
  EXPECT_EQ(context->GetDriverName(), u"Other");
  EXPECT_EQ(context->GetPortName(), u"LPT1:");
}

// No model is loaded, so job settings do not depend on one. The second call must return the same
// pointer, and after Reattach the old pointer is not used again.
TEST_F(DriverContextTest, JobSettingsAreMadeOnceAndDroppedByReattach) {
  GAttributeComposite* job = context->GetOrCreateJobSettings();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(context->GetOrCreateJobSettings(), job);
  context->Reattach(*Identity(u"P2", kDriverDrvctx));
  EXPECT_FALSE(context->HasJobSettings());
}

// ---- default paper ----------------------------------------------------------------------------------------

TEST(DefaultPaperTest, LetterForItsCountriesElseA4) {
  struct Case {
    int32_t country;
    int16_t paper;
  };
  // The cases sit on both sides of the range limits: 2 and 3, 49 and 50, 59 and 60, 499 and 500,
  // 599 and 600. Country 0 gets paper 1, and -1 falls through to 23.
  const Case cases[] = {{0, 1},   {1, 1},   {2, 1},   {3, 23},  {49, 23},  {50, 1},  {59, 1},  {60, 23},
                        {499, 23}, {500, 1}, {599, 1}, {600, 23}, {44, 23}, {-1, 23}, {33, 23}};
  for (const Case& c : cases) EXPECT_EQ(DefaultPaperForCountry(c.country), c.paper) << c.country;
}

// Sets (or, with null, deletes) the user's country code in the regional settings.
void SetCountry(const char* country) {
  HKEY key = nullptr;
  // Creates the key or opens the existing one, so the function works whether or not the key is
  // there yet.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (country != nullptr) {
    // Widens the text character by character, which is enough for the decimal digits passed here.
    const std::u16string text(country, country + std::strlen(country));
    // The size is in bytes and includes the terminating zero: "44" gives (2 + 1) * 2 = 6.
    RegSetValueExW(key, u"iCountry", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  } else {
    RegDeleteValueW(key, u"iCountry");
  }
  RegCloseKey(key);
}

TEST_F(DriverContextTest, DefaultPaperFollowsTheUsersCountryAndIsComputedOnce) {
  struct Case {
    const char* country;
    int16_t paper;
  };
  for (const Case& c : {Case{nullptr, 1}, Case{"1", 1}, Case{"44", 23}, Case{"52", 1}, Case{"33", 23},
                        Case{"506", 1}}) {
    SetCountry(c.country);
    // A context keeps its first answer, so every country needs a new one. "52" lies in 50 to 59
    // and "506" in 500 to 599, so both give 1, as does a missing value.
    GPlainContext fresh(*Identity(u"P1", kDriverDrvctx));
    EXPECT_EQ(fresh.GetDefaultPaperId(), c.paper) << (c.country != nullptr ? c.country : "none");
  }
  SetCountry("44");
  // The fixture's context has not been asked before, so this call computes the paper for 44 and
  // stores it.
  EXPECT_EQ(context->GetDefaultPaperId(), 23);
  SetCountry("1");
  EXPECT_EQ(context->GetDefaultPaperId(), 23) << "kept from the first call";
}

// ---- the job's resources ----------------------------------------------------------------------------------

TEST_F(DriverContextTest, JobResourcesGetMappingsInOrder) {
  ASSERT_EQ(Load(), 1);
  GResourceMappingList mappings;
  // One call gives two results: the job's resource list as the return value and one mapping per
  // resource in the caller's list.
  GObject* list = context->GetJobSettings(mappings);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetId(), attrid::kJobResources);
  ASSERT_EQ(mappings.GetCount(), 2u);
  // Mappings are numbered in the order of the resources: key 50 goes to 16690 and key 51 to 16691,
  // both with resource id 0.
  for (uint32_t i = 0; i < 2; ++i) {
    auto* mapping = static_cast<GResourceMapping*>(mappings.ChildAt(i));
    EXPECT_EQ(mapping->GetResourceId(), 0);
    EXPECT_EQ(mapping->GetKeyId(), 50 + static_cast<int16_t>(i));
    EXPECT_EQ(mapping->GetMappedId(), 16690 + static_cast<int16_t>(i));
  }
  struct Case {
    int16_t key;
    int answer;
  };
  // 10 and 11 are keys of the model's resource mappings, 50 and 51 those of the job's resources.
  // 12 and 52 are the next number after each group and must be refused.
  for (const Case& c : {Case{10, 1}, Case{11, 1}, Case{50, 1}, Case{51, 1}, Case{52, 0}, Case{12, 0}}) {
    EXPECT_EQ(context->EnsureJobMapping(c.key), c.answer) << c.key;
  }
}

struct EntryCall {
  int16_t key;  // of the mapping handed over, -1 for none
  // The count at the time of the call, before this entry is added: 1 for the second entry, 3 for
  // the fourth.
  int32_t counter;
  std::u16string name;
  // Keeps a missing name apart from an empty one, since both leave name empty.
  bool named;
};
// Passed through the walk as its opaque key. It both records the calls and sets what the callback
// answers, so a test steers the walk by changing answer and findKey.
struct EntryRecorder {
  std::vector<EntryCall> calls;
  int answer = 1;
  int16_t findKey = -1;
};

int RecordEntry(GResourceMapping* mapping, int32_t* counter, void* key, int* found, const std::u16string* name) {
  auto* recorder = static_cast<EntryRecorder*>(key);
  // A missing mapping is recorded as -1. As findKey is also -1 by default, such a call reports a
  // find unless the test sets another key.
  const int16_t id = mapping != nullptr ? mapping->GetKeyId() : -1;
  recorder->calls.push_back({id, *counter, name != nullptr ? *name : u"", name != nullptr});
  *found = id == recorder->findKey ? 1 : 0;
  return recorder->answer;
}

TEST_F(DriverContextTest, ResourceEntriesAreWalkedInTwoPhases) {
  ASSERT_EQ(Load(), 1);
  int32_t counter = 0;
  // RecordEntry would dereference the null key, so the walk has to count the four entries without
  // calling it.
  EXPECT_EQ(context->EnumResourceEntries(&RecordEntry, nullptr, 1, &counter), 1) << "without a key all count";
  EXPECT_EQ(counter, 4);

  // Phase one delivers 10 and 11 without names, phase two 50 and 51 with theirs. No entry equals
  // findKey, so the result is -1 even though all four were visited.
  EntryRecorder all;
  counter = 0;
  EXPECT_EQ(context->EnumResourceEntries(&RecordEntry, &all, 1, &counter), -1) << "nothing found";
  ASSERT_EQ(all.calls.size(), 4u);
  EXPECT_EQ(all.calls[0].key, 10);
  EXPECT_FALSE(all.calls[0].named);
  EXPECT_EQ(all.calls[1].key, 11);
  EXPECT_EQ(all.calls[1].counter, 1);
  EXPECT_EQ(all.calls[2].key, 50);
  EXPECT_EQ(all.calls[2].name, u"Logo");
  EXPECT_EQ(all.calls[3].key, 51);
  EXPECT_EQ(all.calls[3].name, u"Draft");
  EXPECT_EQ(all.calls[3].counter, 3);

  // Entry 10 answers 0, which ends phase one and skips 11. Phase two goes on past 50 despite the
  // same answer and finds 51, so there are three calls, a count of 3 and the result 1.
  EntryRecorder stop;
  stop.answer = 0;
  stop.findKey = 51;
  counter = 0;
  EXPECT_EQ(context->EnumResourceEntries(&RecordEntry, &stop, 1, &counter), 1);
  ASSERT_EQ(stop.calls.size(), 3u) << "an answer other than 1 ends the first phase only";
  EXPECT_EQ(stop.calls[1].key, 50);
  EXPECT_EQ(counter, 3);

  EntryRecorder bare;
  counter = 0;
  // With 0 as the third argument the entries are still counted one by one, but the callback gets
  // neither mapping nor name.
  context->EnumResourceEntries(&RecordEntry, &bare, 0, &counter);
  ASSERT_EQ(bare.calls.size(), 4u);
  for (const EntryCall& call : bare.calls) {
    EXPECT_EQ(call.key, -1) << "no entry is handed over";
    EXPECT_FALSE(call.named);
  }
}

// ---- provider, stores and snapshots -------------------------------------------------------------------

// A provider whose context channels answer a fixed result and record what they were asked.
class GTestSettingsProvider : public GProvider {
 public:
  class Channel : public GPMLDescriptorHelper {
   public:
    Channel(GTestSettingsProvider* owner, const std::string& name, const std::u16string& port)
        : GPMLDescriptorHelper(owner, name, port), owner_(owner) {}
    bool IsReady() const override { return true; }
    // Stores its arguments in the provider, not in the channel, so the test can read them without
    // access to the channel.
    int16_t Query(GObject* settings, int flag) override {
      owner_->queried = settings;
      owner_->flag = flag;
      return owner_->result;
    }

   private:
    GTestSettingsProvider* owner_;
  };
  GPMLDescriptorHelper* CreateContextChannel(GDriverContext*, const std::string& name, uint32_t,
                                             const std::u16string& port) override {
    // Null is how the provider declines a port. The channel is new for each call and the provider
    // keeps no pointer to it.
    return port == servedPort ? new Channel(this, name, port) : nullptr;
  }
  uint32_t GetCapabilities() const override { return provcaps::kSettingsUpdate; }

  std::u16string servedPort = u"LPT1:";
  int16_t result = 0;
  GObject* queried = nullptr;
  // Starts at a value that differs from the expected 1, so the test can tell that Query was
  // called.
  int flag = -1;
};

TEST_F(DriverContextTest, ConnectProviderLetsTheProviderOfThePortUpdateThePrinterSettings) {
  EXPECT_EQ(context->ConnectProvider(0), kNoProvider) << "no provider";
  // The registry gets the address of this local, which is why the test ends by unregistering the
  // name.
  GTestSettingsProvider provider;
  provider.result = 7;
  ASSERT_EQ(GetProviderRegistry().Register(&provider, "TestSettings"), 0);
  EXPECT_EQ(context->ConnectProvider(0), kNoProvider) << "no printer settings";
  ASSERT_EQ(Load(), 1);
  // The result of the channel's Query comes back unchanged. The same call failed before the load
  // because there were no printer settings to hand over.
  EXPECT_EQ(context->ConnectProvider(0), 7);
  EXPECT_EQ(provider.queried, context->GetPrinterSettings());
  EXPECT_EQ(provider.flag, 1);
  provider.servedPort = u"USB001";
  EXPECT_EQ(context->ConnectProvider(0), kNoProvider) << "no provider serves the port";
  GetProviderRegistry().Unregister("TestSettings");
}

TEST_F(DriverContextTest, CopyPrintingValuesCopiesTheNUpChoices) {
  GAttributeComposite source(1);
  // Value takes the value first and the id second, so this is 4 for id 266, 1 for 267, 2 for 268
  // and 9 for 269.
  source.AddChild(Composite(attrid::kPrinting, {Value(4, 266), Value(1, 267), Value(2, 268), Value(9, 269)}));
  GAttributeComposite destination(2);
  // 267 is left out to show that a choice without a counterpart is not added. 269 is present on
  // both sides, so its staying 0 shows that it is not among the values copied.
  destination.AddChild(Composite(attrid::kPageLayout, {Value(0, 266), Value(0, 268), Value(0, 269)}));
  EXPECT_EQ(context->CopyPrintingValues(&source, &destination), &destination);
  GObject* target = destination.FindById(attrid::kPageLayout);
  EXPECT_EQ(FindKind<GValueAttribute>(target, 266)->GetValue(), 4);
  EXPECT_EQ(FindKind<GValueAttribute>(target, 268)->GetValue(), 2);
  EXPECT_EQ(FindKind<GValueAttribute>(target, 269)->GetValue(), 0) << "only the three n-up values";
  EXPECT_EQ(FindKind<GValueAttribute>(target, 267), nullptr) << "nothing is added";
}

class StoredSettingsTest : public DriverContextTest {
 protected:
  void SetUp() override {
    DriverContextTest::SetUp();
    winplat::control::PrinterSetup setup;
    setup.name = u"P1";
    setup.driverName = kDriverDrvctx;
    setup.port = u"LPT1:";
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    // OpenPrinterW takes a pointer to non-const characters, hence a local string and not a
    // literal.
    std::u16string name = u"P1";
    // The tests write printer data through this handle, which needs administrative access to the
    // printer.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &os->printer, &defaults));
    ASSERT_EQ(Load(), 1);
  }
  void TearDown() override {
    // The handle can still be null when SetUp stopped before the printer was opened.
    if (os->printer != nullptr) ClosePrinter(os->printer);
    os->printer = nullptr;
    DriverContextTest::TearDown();
  }
  static std::unique_ptr<GAttributeComposite> Physical(int16_t trays, const char* output) {
    std::unique_ptr<GAttributeComposite> settings(
        Composite(365, {Value(trays, 307), Value(1, 925), new GStringAttribute(output, 316)}));
    return settings;
  }
  // Adds the value without looking for an existing one, so a caller that changes the model must
  // remove the old child first.
  void SetModel(int16_t model) {
    auto* settings = static_cast<GAttributeComposite*>(context->GetPrinterSettings());
    settings->AddChild(Value(model, attrid::kPrinterModel));
  }
};

TEST_F(StoredSettingsTest, NamedStoresRoundTripThroughTheOSServices) {
  EXPECT_FALSE(context->LoadNamedStore(u"VXKBinPool"));
  auto stored = Physical(2, "Stacker");
  ASSERT_EQ(context->SaveNamedStore(u"VXKBinPool", stored.get()), 1);
  GCountedPtr back = context->LoadNamedStore(u"VXKBinPool");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(stored.get()));
}

TEST_F(StoredSettingsTest, AutoConfigurationComparesTheInstalledOptionsWithTheSnapshot) {
  auto current = Physical(2, "Stacker");
  // The check answers 1 when nothing speaks against the configuration, which includes having no
  // snapshot to compare with, and 0 when an option differs.
  EXPECT_EQ(context->CheckAutoConfiguration(current.get()), 1) << "no snapshot";
  // The temporary lives until the end of the full expression, so the raw pointer is valid during
  // the call.
  ASSERT_EQ(context->SaveNamedStore(u"PhySetting", Physical(2, "Stacker").get()), 1);
  EXPECT_EQ(context->CheckAutoConfiguration(nullptr), 1) << "no settings";
  EXPECT_EQ(context->CheckAutoConfiguration(current.get()), 1) << "the same options";
  EXPECT_EQ(context->CheckAutoConfiguration(Physical(3, "Stacker").get()), 0) << "another tray count";
  EXPECT_EQ(context->CheckAutoConfiguration(Physical(2, "Mailbox").get()), 0) << "another output device";
  auto partial = std::unique_ptr<GAttributeComposite>(Composite(365, {Value(1, 925)}));
  EXPECT_EQ(context->CheckAutoConfiguration(partial.get()), 1) << "settings that only one side holds count as equal";
}

TEST_F(StoredSettingsTest, AnUpdateByTheAdministratorOrTheAutomaticConfigurationFailsTheCheck) {
  ASSERT_EQ(context->SaveNamedStore(u"PhySetting", Physical(2, "Stacker").get()), 1);
  auto current = Physical(2, "Stacker");
  GOSFactory* services = GetOSFactory();
  struct Case {
    const char16_t* update;
    int16_t model;
    int answer;
  };
  // Only "Admin" and "Auto" make the check fail, and not for models 14113 and 14119. The installed
  // options equal the snapshot in all cases, so a 0 here comes from the update type.
  const Case cases[] = {{u"Admin", 0, 0},     {u"Auto", 14000, 0},   {u"Admin", 14113, 1},
                        {u"Auto", 14119, 1},  {u"Manual", 14000, 1}, {u"FAILED", 0, 1}};
  for (const Case& c : cases) {
    auto* settings = static_cast<GAttributeComposite*>(context->GetPrinterSettings());
    delete settings->RemoveById(attrid::kPrinterModel);
    if (c.model != 0) SetModel(c.model);
    ASSERT_EQ(services->SetPrinterDataString(context.get(), u"LastUpdateType", c.update), 1);
    EXPECT_EQ(context->CheckAutoConfiguration(current.get()), c.answer)
        << std::string(c.update, c.update + std::char_traits<char16_t>::length(c.update)) << " " << c.model;
  }
}

// ---- driver upgrade ---------------------------------------------------------------------------------------

// A codec that writes the object with `padding` bytes after it per stored byte and reads it back.
class GPaddingCodec : public GCompactSettingsCodec {
 public:
  explicit GPaddingCodec(uint32_t padding) : padding_(padding) {}
  bool Encode(const GObject& object, GValueOutStream& s, int mode) override {
    ++encodes;
    lastMode = mode;
    // The padding grows with the object, so a test can choose the factor by which the output
    // exceeds the plain stored size.
    const uint32_t extra = StoredObjectSize(&object) * padding_;
    s.PutULong(extra);
    // Stops as soon as the stream is full. Encode still returns true then, so the caller has to
    // learn of the overflow from the stream.
    for (uint32_t i = 0; i < extra && s.IsGood(); ++i) s.PutUChar(0);
    WriteObject(s, &object);
    return true;
  }
  GCountedPtr Decode(GValueInStream& s, GDriverContextBase*, int) override {
    uint32_t extra = 0;
    // The count is checked against the bytes that are left before the loop relies on it; an
    // unreadable or too large count gives an empty pointer.
    if (!s.GetULong(extra) || extra > s.Remaining()) return GCountedPtr();
    for (uint32_t i = 0; i < extra; ++i) {
      uint8_t byte = 0;
      s.GetUChar(byte);
    }
    return ReadObject(s);
  }
  int encodes = 0;
  int lastMode = -1;

 private:
  uint32_t padding_;
};

class UpgradeTest : public StoredSettingsTest {
 protected:
  // Writes the object as an earlier version did: the portable encoding.
  void WriteOldStore(const std::u16string& name, const GObject& object) {
    // Goes straight to the blob service, because SaveNamedStore would write the current encoding.
    const std::vector<uint8_t> bytes = StoreToBytes(&object, 0);
    ASSERT_EQ(GetOSFactory()->WriteChunkedBlob(context.get(), name, bytes), 1);
  }
  std::vector<uint8_t> RawStore(const std::u16string& name) {
    // 65536 bytes, ample for the settings made below. The vector is cut to the length read, so two
    // stores can be compared directly; a failed read gives an empty vector.
    std::vector<uint8_t> bytes(1 << 16);
    uint32_t length = 0;
    if (GetOSFactory()->ReadChunkedBlob(context.get(), name, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                        &length) == 0) {
      return {};
    }
    bytes.resize(length);
    return bytes;
  }
  // Settings larger than a 4096-byte buffer.
  static std::unique_ptr<GAttributeComposite> LargeSettings() {
    std::unique_ptr<GAttributeComposite> settings(new GAttributeComposite(366));
    // Ids 1000 to 1219 with the values 0 to 219, all different, so a lost or swapped entry would
    // fail the comparison.
    for (int i = 0; i < 220; ++i) settings->AddChild(Value(static_cast<int16_t>(i), 1000 + i));
    return settings;
  }
  void AddPresetTemplate() {
    auto* settings = static_cast<GAttributeComposite*>(context->GetPrinterSettings());
    settings->AddChild(Composite(attrid::kPresetTemplate, {new GStringAttribute("Template", attrid::kPresetName),
                                                           Value(1, 266), Value(0, 379), Value(2, 328)}));
  }
};

TEST_F(UpgradeTest, AnOldStoreIsSavedAgainInTheCurrentEncoding) {
  auto settings = LargeSettings();
  ASSERT_GT(StoredObjectSize(settings.get()), 4096u);
  WriteOldStore(u"366", *settings);
  EXPECT_FALSE(context->LoadNamedStore(u"366")) << "the binary reader cannot read the old store";
  // Reads the old encoding and saves the object under the same name, after which the normal reader
  // can load it.
  ASSERT_EQ(context->LoadNamedObject("366"), 1);
  GCountedPtr back = context->LoadNamedStore(u"366");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(settings.get()));
  EXPECT_EQ(context->LoadNamedObject("missing"), 0);
}

TEST_F(UpgradeTest, TheCodecStreamGrowsWithTheObjectAndAFailureLeavesTheOldStore) {
  auto settings = LargeSettings();
  struct Case {
    uint32_t padding;  // codec bytes per stored byte, beyond the object
    int answer;
    int encodes;
  };
  // The buffer takes 1.5, 3 and 6 times the stored size in turn.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 2}, Case{4, 1, 3}, Case{6, 0, 3}}) {
    // Written anew in each round, because a successful round has replaced the old store.
    WriteOldStore(u"366", *settings);
    const std::vector<uint8_t> before = RawStore(u"366");
    // With a stored size S the output takes about (1 + padding) * S. Padding 0 fits into 1.5 S at
    // once, 1 needs 2 S and fits into 3 S on the second try, 4 needs 5 S and fits into 6 S on the
    // third, and 6 needs 7 S and fails after three tries.
    GPaddingCodec codec(c.padding);
    context->codec = &codec;
    EXPECT_EQ(context->LoadNamedObject("366"), c.answer) << c.padding;
    EXPECT_EQ(codec.encodes, c.encodes) << c.padding;
    if (c.answer == 0) {
      EXPECT_EQ(RawStore(u"366"), before) << "the old store is left as it was";
    } else {
      GCountedPtr back = context->LoadNamedStore(u"366");
      ASSERT_TRUE(back) << c.padding;
      EXPECT_TRUE(back->Equals(settings.get())) << c.padding;
    }
  }
  // The context holds a plain pointer to a codec that ended with the loop, so it is cleared before
  // the context is used again.
  context->codec = nullptr;
}

TEST_F(UpgradeTest, LegacyPresetsAreRebuiltFromTheModelsTemplate) {
  // The two entries cover both rules: "Mine" has an id of its own, 9, and a setting 999 that the
  // template lacks, while the other entry carries the template's id and a value for 266 that
  // differs from the model's.
  std::unique_ptr<GAttributeComposite> legacy(
      Composite(kLegacyPresetContainer,
                {Composite(9, {new GStringAttribute("Mine", attrid::kPresetName), Value(4, 266), Value(7, 999)}),
                 Composite(attrid::kPresetTemplate,
                           {new GStringAttribute("Default", attrid::kPresetName), Value(3, 266), Value(5, 379)})}));
  WriteOldStore(u"77", *legacy);
  // The rebuild needs the model's template. Without it the call answers 0 and writes nothing under
  // the container's id.
  EXPECT_EQ(context->ReloadNamedObject(77), 0) << "no template in the model";
  EXPECT_FALSE(context->LoadNamedStore(u"1073741916"));

  AddPresetTemplate();
  ASSERT_EQ(context->ReloadNamedObject(77), 1);
  GCountedPtr back = context->LoadNamedStore(u"1073741916");  // the container's own id in decimal
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetId(), kLegacyPresetContainer);
  ASSERT_EQ(back->GetCount(), 2u);
  auto* container = back.As<GAttributeComposite>();
  ASSERT_NE(container, nullptr);

  // Starting from a copy of the template's choices, the preset's 266 = 4 replaces 1 and 328 stays
  // 2. The old id 9 becomes 0.
  GObject* mine = container->ChildAt(0);
  EXPECT_EQ(mine->GetId(), 0);
  EXPECT_EQ(FindKind<GStringAttribute>(mine, attrid::kPresetName)->GetString(), "Mine");
  EXPECT_EQ(FindKind<GValueAttribute>(mine, 266)->GetValue(), 4) << "the preset's own choice";
  EXPECT_EQ(FindKind<GValueAttribute>(mine, 328)->GetValue(), 2) << "the template's choice";
  EXPECT_EQ(mine->FindById(999), nullptr) << "settings the template lacks are dropped";

  // The entry with the template's id keeps that id. Its name and 379 = 5 are taken over, but its
  // 266 = 3 is not, so the template's 1 remains.
  GObject* entry = container->ChildAt(1);
  EXPECT_EQ(entry->GetId(), attrid::kPresetTemplate);
  EXPECT_EQ(FindKind<GStringAttribute>(entry, attrid::kPresetName)->GetString(), "Default");
  EXPECT_EQ(FindKind<GValueAttribute>(entry, 379)->GetValue(), 5);
  EXPECT_EQ(FindKind<GValueAttribute>(entry, 266)->GetValue(), 1) << "a template entry keeps the template's 266";
}

}  // namespace
