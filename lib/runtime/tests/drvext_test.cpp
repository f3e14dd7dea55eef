// Driver extensions with test extension libraries: registration limits and results, the settings lists,
// tray, bin and PJL-key numbering, and the data placed around document and page commands.
#include "runtime/drvext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/modelrec.h"
#include "graphics/cmdclasses.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/passthru.h"
#include "runtime/paperclasses.h"
#include "runtime/paperdev.h"
#include "runtime/tests/drvctxtest.h"
#include "winplat/control.h"
#include "winplat/spooler.h"

namespace {

using drvtest::Composite;
using drvtest::Value;
using Strings = std::vector<std::string>;

// A context whose job settings hold the physical options (365, with empty device names 315 and 316),
// the DEVMODE part (367) and the printer-wide part (368).
class GExtensionContext : public drvtest::GPlainContext {
 public:
  using GPlainContext::GPlainContext;
  // The three parts hang directly under the settings root, where the fixture's List looks each of
  // them up by id. The last two start without children, so there is no extension list until a test
  // or a registration adds one.
  GAttributeComposite* CreateJobSettings() override {
    auto* settings = new GAttributeComposite(700);
    // The two device names start empty so that a test can see registration fill them in and
    // removal clear them again.
    settings->AddChild(Composite(attrid::kPhysicalSettings,
                                 {new GStringAttribute("", 315), new GStringAttribute("", 316), Value(-1, 444)}));
    settings->AddChild(new GAttributeComposite(attrid::kExtensionSettings));
    settings->AddChild(new GAttributeComposite(attrid::kPrinterWideData));
    return settings;
  }
};

// Fixture with one printer, one context and one extension manager working on that context. The
// tests check the manager's work through the context's job settings and named stores, not only
// through the results it answers.
class ExtensionTest : public drvtest::DriverRuntimeTest {
 protected:
  // The base class goes first because it creates `os`, which takes the printer handle below. A
  // failed ASSERT here leaves SetUp early and googletest skips the test body but still runs
  // TearDown, so TearDown has to cope with members that were not set.
  void SetUp() override {
    DriverRuntimeTest::SetUp();
    GClassFactory::Register(CommandClassEntries());
    GClassFactory::Register(PaperClassEntries());
    winplat::control::PrinterSetup setup;
    setup.name = u"P1";
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = u"LPT1:";
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    // OpenPrinterW takes a pointer to non-const characters, so the name needs a writable string
    // rather than a literal.
    std::u16string name = u"P1";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The handle goes straight into the OS services double, whose GetPrinterHandle answers it for
    // whatever context asks.
    ASSERT_TRUE(OpenPrinterW(name.data(), &os->printer, &defaults));
    context = std::make_unique<GExtensionContext>(*drvtest::Identity(u"P1", u"Trevan 5150 PCL XL"));
    // The printer node's settings hold the installed options 228 with an empty bin pool 90; the OS tray
    // map maps tray 5.
    MPersistentComposite model(1);
    model.AddChild(Composite(353, {Composite(76, {Composite(198, {Composite(228, {new GAttributeComposite(90)})})})}));
    // The pair is key id 5 and mapped id 7. Mappings numbers resource ids from 1, so this entry
    // has resource id 1. It stands for the printer's own trays, which registration must leave in
    // place.
    model.AddChild(drvtest::Mappings(84, {{5, 7}}));
    ASSERT_EQ(context->InstallModel(model), 1);
    context->GetOrCreateJobSettings();
    manager = std::make_unique<GExtensionManager>(context.get());
  }
  // The order matters. The manager was given a raw pointer to the context, so it goes first; the
  // context must be gone before the base TearDown, which compares the number of live contexts with
  // the one taken in SetUp and then deletes `os`.
  void TearDown() override {
    manager.reset();
    context.reset();
    // The variable belongs to the whole process, so a length left set would reach the extension
    // libraries in later tests.
    unsetenv("TESTEXT_LENGTH");
    if (os->printer != nullptr) ClosePrinter(os->printer);
    os->printer = nullptr;
    GClassFactory::Unregister(PaperClassEntries());
    GClassFactory::Unregister(CommandClassEntries());
    DriverRuntimeTest::TearDown();
  }

  // Answers null when the container or the list is absent, or when the list is not a composite,
  // since dynamic_cast passes null through. The pointer is borrowed from the job settings.
  GAttributeComposite* List(int32_t container, int32_t list) {
    GObject* c = context->GetOrCreateJobSettings()->FindById(container);
    return c != nullptr ? dynamic_cast<GAttributeComposite*>(c->FindById(list)) : nullptr;
  }
  // The entries of a list as "<text>@<index>", the text being setting `text` of each entry.
  Strings Entries(int32_t container, int32_t list, int32_t text) {
    Strings out;
    GAttributeComposite* l = List(container, list);
    // The null test sits in the loop condition, so a missing list reads as an empty one.
    for (uint32_t i = 0; l != nullptr && i < l->GetCount(); ++i) {
      auto* s = dynamic_cast<GStringAttribute*>(l->ChildAt(i)->FindById(text));
      auto* v = dynamic_cast<GValueAttribute*>(l->ChildAt(i)->FindById(attrid::kExtensionIndex));
      // A "?" takes the place of a missing text or index, so an incomplete entry shows up as a
      // failed comparison instead of a crash. A complete one reads like "Alpha@0".
      out.push_back((s != nullptr ? s->GetString() : "?") + "@" + (v != nullptr ? std::to_string(v->GetValue()) : "?"));
    }
    return out;
  }
  Strings Registered() {
    return Entries(attrid::kPrinterWideData, attrid::kRegisteredExtensions, attrid::kExtensionName);
  }
  // The settings are a separate list in a different container. An entry belongs to an extension by
  // its stored index, not by its position in the list.
  Strings Settings() {
    return Entries(attrid::kExtensionSettings, attrid::kExtensionSettingsList, attrid::kExtensionSettingsBytes);
  }

  // The string children of composite `id` in the command's state.
  static Strings Data(GCommand* command, int32_t id) {
    Strings out;
    // A missing composite gives an empty result. The casts below are unchecked, so `id` must name
    // a composite that holds nothing but strings.
    GObject* c = command->GetStateBag()->FindById(id);
    for (uint32_t i = 0; c != nullptr && i < c->GetCount(); ++i)
      out.push_back(static_cast<GStringAttribute*>(static_cast<GAttributeComposite*>(c)->ChildAt(i))->GetString());
    return out;
  }
  // A command list as its elements: "start", "end", or the pass-through bytes.
  static Strings Elements(const GCountedPtr& command) {
    Strings out;
    auto* list = command.As<GCommandComposite>();
    // A plain command that is not a list also gives an empty result, which no expected element
    // list in these tests matches.
    if (list == nullptr) return out;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      GObject* e = it->Current();
      if (auto* p = dynamic_cast<GPassThroughCommand*>(e)) {
        // The string is built from pointer and length, so the data needs no terminating zero and
        // embedded zeros would be kept.
        out.emplace_back(reinterpret_cast<const char*>(p->GetData()), p->GetLength());
        EXPECT_EQ(p->OwnsData(), 1);
      } else {
        out.push_back(e->TypeId() == GPageStart::kClassId ? "start" : e->TypeId() == GPageEnd::kClassId ? "end" : "?");
      }
    }
    return out;
  }

  // Declared before the manager so that the manager, which points at the context, is also
  // destroyed first if the members are left to their destructors.
  std::unique_ptr<GExtensionContext> context;
  std::unique_ptr<GExtensionManager> manager;
};

// The steps share one manager and build on each other: the alias is refused only because Alpha is
// already there, and Delta only because four extensions are registered by then. Reordering the
// table changes the expected results.
TEST_F(ExtensionTest, RegistrationResultsAndTheLimitOfFour) {
  const struct {
    const char* library;
    int16_t result;
  } steps[] = {
      {"extnoquery.so", extresult::kNoLibrary},   // no QXExt_QueryInterface
      {"missing.so", extresult::kNoLibrary},      // no such library
      {"..\\extalpha.so", extresult::kNoLibrary}, // only bare names from the driver's folder
      {"sub/extalpha.so", extresult::kNoLibrary},
      {"C:extalpha.so", extresult::kNoLibrary},
      {"extblank.so", extresult::kMissingText},   // a required text is empty
      {"extnolib.so", extresult::kMissingText},   // a job-time library flagged but not named
      {"extalpha.so", extresult::kOk},
      {"extalias.so", extresult::kNameTaken},     // the same name with another vendor key
      {"extgamma.so", extresult::kOk},
      {"extbeta.so", extresult::kOk},
      {"extepsilon.so", extresult::kOk},
      {"extdelta.so", extresult::kTooMany},       // a fifth
  };
  for (const auto& s : steps) EXPECT_EQ(manager->Register(s.library), s.result) << s.library;
  // The refused libraries have used up no index: seven fail before Alpha, yet it gets 0, and the
  // refused alias between Alpha and Gamma leaves Gamma at 1.
  EXPECT_EQ(Registered(), (Strings{"Alpha@0", "Gamma@1", "Beta@2", "Epsilon@3"}));
  // The settings travel with their extension's index, also past an extension without settings.
  EXPECT_EQ(Settings(), (Strings{std::string(50, 'a') + "@0", "bbb@2"}));
  GObject* alpha = List(attrid::kPrinterWideData, attrid::kRegisteredExtensions)->ChildAt(0);
  EXPECT_EQ(static_cast<GStringAttribute*>(alpha->FindById(attrid::kExtensionVendor))->GetString(), "Vendor A");
  EXPECT_EQ(static_cast<GStringAttribute*>(alpha->FindById(attrid::kExtensionLibrary))->GetString(), "extalpha.so");
  EXPECT_EQ(static_cast<GValueAttribute*>(alpha->FindById(attrid::kExtensionFlags))->GetValue(), 8);
}

TEST_F(ExtensionTest, DefaultSettingsOverFiftyBytesAreRefused) {
  // The variable sets the length of the default settings that the test libraries report. 50 bytes
  // are accepted and 51 refused, so the limit includes 50.
  setenv("TESTEXT_LENGTH", "51", 1);
  EXPECT_EQ(manager->Register("extalpha.so"), extresult::kSettingsTooLong);
  setenv("TESTEXT_LENGTH", "50", 1);
  EXPECT_EQ(manager->Register("extbeta.so"), extresult::kOk);
  // Beta gets index 1, not 0, although Alpha's registration answered kSettingsTooLong: an
  // extension refused for its settings still counts in the numbering.
  EXPECT_EQ(Settings().back(), std::string(50, 'b') + "@1");
  setenv("TESTEXT_LENGTH", "51", 1);
  // The length is asked for again on removal, so the same limit applies there.
  EXPECT_EQ(manager->Unregister("extbeta.so"), extresult::kSettingsTooLong);
}

// Removing the middle extension moves Beta from index 2 to 1. Its settings entry was second in its
// list before and after, so only the stored index shows whether that list was renumbered too.
TEST_F(ExtensionTest, RemovalRenumbersBothLists) {
  for (const char* library : {"extalpha.so", "extgamma.so", "extbeta.so"}) ASSERT_EQ(manager->Register(library), 0);
  EXPECT_EQ(manager->Unregister("extgamma.so"), extresult::kOk);
  EXPECT_EQ(Registered(), (Strings{"Alpha@0", "Beta@1"}));
  EXPECT_EQ(Settings(), (Strings{std::string(50, 'a') + "@0", "bbb@1"}));
  EXPECT_EQ(manager->Unregister("extgamma.so"), extresult::kNotRegistered);
  // This library was not registered either, yet the answer is kNoLibrary and not kNotRegistered: a
  // library that cannot be used is reported before the list is searched.
  EXPECT_EQ(manager->Unregister("extnoquery.so"), extresult::kNoLibrary);
}

// A list whose entry has index 100 counts as having no extensions. Alpha must replace that entry
// and get index 0 rather than be appended behind it.
TEST_F(ExtensionTest, APlaceholderListCountsAsEmpty) {
  GAttributeComposite* wide = static_cast<GAttributeComposite*>(context->GetOrCreateJobSettings()->FindById(368));
  wide->AddChild(Composite(attrid::kRegisteredExtensions,
                           {Composite(0, {new GStringAttribute("Placeholder", attrid::kExtensionName),
                                          Value(100, attrid::kExtensionIndex)})}));
  EXPECT_EQ(manager->Register("extalpha.so"), extresult::kOk);
  EXPECT_EQ(Registered(), (Strings{"Alpha@0"}));
}

TEST_F(ExtensionTest, TrayBinAndPjlKeyNumbering) {
  // The cases sit at the edges of the ranges. Trays 0 to 19 become number + 32, so 19 gives 51 and
  // 20 gives -1; bins 0 to 29 become number + 30, so 29 gives 59 and 30 gives -1. The two id
  // ranges overlap, so an id alone does not tell a tray from a bin.
  const struct {
    int16_t number, tray, bin;
  } cases[] = {{0, 32, 30}, {1, 33, 31}, {19, 51, 49}, {20, -1, 50}, {29, -1, 59}, {30, -1, -1}, {-1, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionTrayId(c.number), c.tray) << c.number;
    EXPECT_EQ(ExtensionBinId(c.number), c.bin) << c.number;
    EXPECT_EQ(ExtensionPjlBinKey(c.number), c.bin) << c.number;
  }
}

TEST_F(ExtensionTest, TraysAndBinsGoIntoThePoolAndTheMaps) {
  // Without a PDL tray map and a PJL bin map the registration answers 7 (trays are asked first).
  EXPECT_EQ(manager->Register("extdelta.so"), extresult::kNoTrayMaps);
  // The failed registration has to be taken back before the second attempt below, and removal
  // reports the missing maps with the same code.
  ASSERT_EQ(manager->Unregister("extdelta.so"), extresult::kNoTrayMaps);

  // Empty maps are enough: registration needs them to exist and adds its own entries. Each
  // temporary list is deleted at the end of its statement, and the checks below load the stores
  // again by name.
  ASSERT_EQ(context->SaveNamedStore(u"VXKPDLTrayMap", std::make_unique<MAssociationList>(85).get()), 1);
  ASSERT_EQ(context->SaveNamedStore(u"VXKPJLBinMap", std::make_unique<MAssociationList>(93).get()), 1);
  ASSERT_EQ(manager->Register("extdelta.so"), extresult::kOk);

  GCountedPtr pool = context->LoadNamedStore(u"VXKBinPool");
  ASSERT_TRUE(pool);
  // Collects tray and bin ids alike in iteration order, so a bin that ended up in the feeder, or a
  // tray in the stacker, would show in the comparison.
  auto ids_of = [](GObject* device) {
    std::vector<int> ids;
    std::unique_ptr<GIterator> it = device->CreateIterator();
    while (it->Next()) {
      if (auto* t = dynamic_cast<GTray*>(it->Current())) ids.push_back(t->GetId());
      if (auto* b = dynamic_cast<GBin*>(it->Current())) ids.push_back(b->GetId());
    }
    return ids;
  };
  GPaperHandlingDevice* feeder = nullptr;
  GPaperHandlingDevice* stacker = nullptr;
  // The devices are picked by name, so the test does not depend on their order in the pool. Both
  // pointers are borrowed and valid only while `pool` holds this object.
  for (uint32_t i = 0; i < pool->GetCount(); ++i) {
    auto* d = dynamic_cast<GPaperHandlingDevice*>(static_cast<GAttributeComposite*>(pool.Get())->ChildAt(i));
    if (d != nullptr && d->GetName() == "Feeder") feeder = d;
    if (d != nullptr && d->GetName() == "Stacker") stacker = d;
  }
  ASSERT_NE(feeder, nullptr);
  ASSERT_NE(stacker, nullptr);
  EXPECT_EQ(feeder->GetKind(), GPaperHandlingDevice::kInput);
  EXPECT_EQ(stacker->GetKind(), GPaperHandlingDevice::kOutput);
  EXPECT_EQ(ids_of(feeder), (std::vector<int>{33, 34}));   // tray 20 (id 52) is out of range
  EXPECT_EQ(ids_of(stacker), (std::vector<int>{31, 59}));  // bin 30 (id 60) is out of range

  GCountedPtr os_trays = context->LoadNamedStore(u"VXKOSTrayMap");
  auto* mappings = os_trays.As<GResourceMappingList>();
  ASSERT_NE(mappings, nullptr);
  // Tray 1 is found under key 33 with resource id 10551 and mapped id 289; tray 2 under key 34
  // with 10552 and 290.
  for (int16_t number : {1, 2}) {
    GResourceMapping* m = mappings->FindByKeyId(static_cast<int16_t>(number + 32));
    ASSERT_NE(m, nullptr) << number;
    EXPECT_EQ(m->GetResourceId(), number + 10550);
    EXPECT_EQ(m->GetMappedId(), number + 288);
  }
  EXPECT_NE(mappings->FindByKeyId(5), nullptr) << "the model's own trays stay";
  EXPECT_EQ(mappings->FindByKeyId(52), nullptr);

  GCountedPtr pdl = context->LoadNamedStore(u"VXKPDLTrayMap");
  // The map is searched with a key object, so the tray id, here 33 for tray 1, is wrapped in an
  // attribute on the stack.
  GValueAttribute key33(33, 0);
  auto* pdl_value = dynamic_cast<GValueAttribute*>(pdl.As<MAssociationList>()->FindValue(&key33));
  ASSERT_NE(pdl_value, nullptr);
  EXPECT_EQ(pdl_value->GetValue(), 7);

  // The PJL bin map is keyed by the bin id itself, the id setting 248 names.
  GCountedPtr pjl = context->LoadNamedStore(u"VXKPJLBinMap");
  auto* bins = pjl.As<MAssociationList>();
  ASSERT_NE(bins, nullptr);
  EXPECT_EQ(bins->GetCount(), 2u);
  // The ids come from bins 1 and 29 by adding 30. With the count of 2 checked above, this also
  // shows that the refused bin 30 left no entry.
  for (auto [id, name] : {std::pair<int16_t, const char*>{31, "FACEUP"}, {59, "TOPBIN"}}) {
    GValueAttribute key(id, 0);
    auto* s = dynamic_cast<GSelectionString*>(bins->FindValue(&key));
    ASSERT_NE(s, nullptr) << id;
    EXPECT_EQ(s->GetString(), name);
  }
  GObject* physical = context->GetOrCreateJobSettings()->FindById(attrid::kPhysicalSettings);
  EXPECT_EQ(static_cast<GStringAttribute*>(physical->FindById(315))->GetString(), "Feeder");
  EXPECT_EQ(static_cast<GStringAttribute*>(physical->FindById(316))->GetString(), "Stacker");

  // Removal undoes it.
  ASSERT_EQ(manager->Unregister("extdelta.so"), extresult::kOk);
  // Loading again lets go of the earlier pool, so `feeder` and `stacker` must not be used from
  // here on. The store itself stays after removal, only without devices.
  pool = context->LoadNamedStore(u"VXKBinPool");
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->GetCount(), 0u);
  EXPECT_EQ(context->LoadNamedStore(u"VXKOSTrayMap").As<GResourceMappingList>()->FindByKeyId(33), nullptr);
  EXPECT_EQ(context->LoadNamedStore(u"VXKPJLBinMap")->GetCount(), 0u);
  EXPECT_EQ(static_cast<GStringAttribute*>(physical->FindById(315))->GetString(), "");
  EXPECT_EQ(static_cast<GStringAttribute*>(physical->FindById(316))->GetString(), "");
}

TEST_F(ExtensionTest, JobTimeDataAroundDocumentAndPageCommands) {
  for (const char* library : {"extalpha.so", "extgamma.so", "extbeta.so"}) ASSERT_EQ(manager->Register(library), 0);
  GCountedPtr start(new GDocumentStart());
  manager->LoadAll(start.As<GDocumentStart>());
  // Gamma is loaded and counted too, although it contributes none of the data expected below.
  EXPECT_EQ(manager->GetState().count, 3);
  // PJL lines (985) and raw data (986) at document start, in extension order. Alpha reads its 50 bytes
  // of settings into a buffer of 4 (2: the buffer is shorter), Beta its 3 (11: the settings are shorter);
  // value code 10 has no back-end to answer for (1).
  EXPECT_EQ(Data(start.As<GCommand>(), attrid::kPjlExtraLines), (Strings{"A:32:2:aaaa", "B:32:11:bbb"}));
  EXPECT_EQ(Data(start.As<GCommand>(), attrid::kRawStrings), (Strings{"A:128:1:0"}));

  // The number in each string differs by place: 512 at the start of a first page, 2048 at the
  // start of a second, 1024 and 4096 at their ends. Data from the wrong place is therefore
  // recognisable. Start data follows the start command, and end data comes before the end command.
  const struct {
    bool page_start;
    bool second;
    Strings elements;
  } cases[] = {
      {true, false, {"start", "A:512", "B:512"}},
      {true, true, {"start", "A:2048"}},
      {false, false, {"A:1024", "end"}},
      {false, true, {"A:4096", "B:4096", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page_start) + "/" + std::to_string(c.second));
    // The cast gives both branches of the conditional one pointer type; without it the two
    // unrelated command pointers would not compile.
    GCountedPtr page(c.page_start ? static_cast<GCommand*>(new GPageStart()) : new GPageEnd());
    GCountedPtr goes = c.page_start ? manager->InsertBefore(page.As<GPageStart>(), c.second)
                                    : manager->InsertAfter(page.As<GPageEnd>(), c.second);
    EXPECT_EQ(Elements(goes), c.elements);
  }

  GCountedPtr end(new GDocumentEnd());
  manager->UnloadAll(end.As<GDocumentEnd>());
  EXPECT_EQ(Data(end.As<GCommand>(), attrid::kPjlExtraLines), (Strings{"A:64"}));
  EXPECT_EQ(Data(end.As<GCommand>(), attrid::kRawStrings), (Strings{"A:256"}));
  EXPECT_EQ(manager->GetState().info[0], nullptr);

  // After the job no extension gives data: the page command goes on itself.
  GCountedPtr page(new GPageStart());
  // The very same object must come back, not a list with the page command as its only element.
  EXPECT_EQ(manager->InsertBefore(page.As<GPageStart>(), false).Get(), page.Get());
}

TEST_F(ExtensionTest, ExtensionSettingsByName) {
  ASSERT_EQ(manager->Register("extalpha.so"), 0);
  ASSERT_EQ(manager->Register("extgamma.so"), 0);
  GCountedPtr start(new GDocumentStart());
  manager->LoadAll(start.As<GDocumentStart>());
  // Alpha has 50 bytes of settings: a length of 50 fits, 60 answers 11 because the settings are
  // shorter, and 10 answers 2 because the buffer is. Gamma, which has no settings, and an unknown
  // name both answer 10.
  const struct {
    const char* name;
    int16_t length;
    int16_t result;
  } cases[] = {{"Alpha", 50, 0}, {"Alpha", 60, 11}, {"Alpha", 10, 2}, {"Gamma", 10, 10}, {"Nobody", 10, 10}};
  for (const auto& c : cases) {
    uint8_t buffer[64] = {};
    EXPECT_EQ(QXDrv_GetExtSettings(buffer, c.length, c.name, manager.get()), c.result) << c.name << c.length;
    if (c.result != 10) {
      // Results 2 and 11 still copy what fits. The last byte expected is at index 49 for lengths
      // 50 and 60, and at index 9 for length 10.
      EXPECT_EQ(buffer[std::min<int>(c.length, 50) - 1], 'a');
    }
  }
  GCountedPtr end(new GDocumentEnd());
  manager->UnloadAll(end.As<GDocumentEnd>());
}

TEST_F(ExtensionTest, DriverQueryInterface) {
  // The table starts zeroed, so a null GetValue after the refused call shows that the call did not
  // fill it in.
  GDriverCallbacks table{};
  EXPECT_EQ(QXDrv_QueryInterface(49, &table), 5);
  EXPECT_EQ(table.GetValue, nullptr);
  EXPECT_EQ(QXDrv_QueryInterface(50, &table), 0);
  EXPECT_EQ(table.GetValue, &QXDrv_GetValue);
  EXPECT_EQ(table.GetExtSettings, &QXDrv_GetExtSettings);
  EXPECT_EQ(table.SetExtSettings, &QXDrv_SetExtSettings);
  EXPECT_EQ(QXDrv_GetValue(10, nullptr, manager.get()), 1);
  EXPECT_EQ(QXDrv_SetExtSettings(nullptr, 0, "Alpha", manager.get()), 5);
}

}  // namespace

namespace {

TEST_F(ExtensionTest, TheContextRegistersExtensionsOnlyWhereThePrinterAllowsThem) {
  // Setting 984 missing counts as 0: extensions are not allowed.
  EXPECT_EQ(context->RegisterExtension("", 0), 0);
  EXPECT_EQ(context->RegisterExtension("extalpha.so", 0), 5);
  EXPECT_TRUE(Registered().empty());

  auto* settings = dynamic_cast<GAttributeComposite*>(context->GetPrinterSettings());
  ASSERT_NE(settings, nullptr);
  // The setting is added to the live printer settings and takes effect on the next call, without
  // installing the model again.
  settings->AddChild(Value(1, 984));
  EXPECT_EQ(context->RegisterExtension("", 0), 1) << "an empty name answers the setting";
  EXPECT_EQ(context->RegisterExtension("extalpha.so", 0), extresult::kOk);
  EXPECT_EQ(context->RegisterExtension("../extbeta.so", 0), extresult::kNoLibrary);
  // The fixture's own manager takes no part here: the context's registration is visible because
  // Registered reads the job settings of that same context.
  EXPECT_EQ(Registered(), (Strings{"Alpha@0"}));
  EXPECT_EQ(context->RegisterExtension("extalpha.so", 7), extresult::kOk) << "any other flag unregisters";
  EXPECT_TRUE(Registered().empty());
}

}  // namespace
