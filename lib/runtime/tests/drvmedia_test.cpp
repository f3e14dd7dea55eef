// The driver context's media, forms and trays: the media lists, the media size enumeration, custom forms
// and paper sizes, the trays of the installed devices, and the installed options of the extension maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/custsize.h"
#include "runtime/paperclasses.h"
#include "runtime/paperdev.h"
#include "runtime/tests/drvctxtest.h"
#include "winplat/control.h"
#include "winplat/spooler.h"

namespace {

using drvtest::Composite;
using drvtest::GPlainContext;
using drvtest::Identity;
using drvtest::Mappings;
using drvtest::Value;

// A media with margins of 100 dots on every side.
GMedia* Media(const char* name, int16_t id, int16_t w, int16_t h, int32_t rotation = 0, uint16_t res = 600) {
  const GShortSize printable{static_cast<int16_t>(w - 200), static_cast<int16_t>(h - 200)};
  return new GMedia(name, {w, h}, printable, {100, 100}, rotation, id, res, res);
}

// The media list 189: Letter (1) at 0 and 90 degrees with uneven margins, A4 (23), Legal (5, without a
// paper mapping), a 300-dpi Letter, and the custom limits 17384/17385 and 17388/17389.
GMediaPool* MediaList() {
  auto* pool = new GMediaPool(attrid::kMediaList);
  // Margins left 50, top 200, right 150, bottom 100.
  pool->AddChoice(new GMedia("Letter", {5100, 6600}, {4900, 6300}, {50, 200}, 0, 1, 600, 600));
  pool->AddChoice(Media("Letter", 1, 6600, 5100, 90));
  pool->AddChoice(Media("A4", 23, 4960, 7016));
  pool->AddChoice(Media("Legal", 5, 5100, 8400));
  pool->AddChoice(Media("Letter", 1, 2550, 3300, 0, 300));
  pool->AddChoice(Media("Custom max", mediaid::kCustomMaximum, 7000, 8000));
  pool->AddChoice(Media("Custom min", mediaid::kCustomMinimum, 2000, 3000));
  pool->AddChoice(Media("Largest", mediaid::kLargestCustomSize, 6000, 9000));
  pool->AddChoice(Media("Smallest", mediaid::kSmallestCustomSize, 1800, 2400));
  pool->AddChoice(Media("Largest", mediaid::kLargestCustomSize, 9000, 6000, 90));
  pool->AddChoice(Media("Smallest", mediaid::kSmallestCustomSize, 2400, 1800, 90));
  return pool;
}

GAttributeComposite* TraySet(std::initializer_list<int16_t> ids) {
  auto* set = new GAttributeComposite(0);
  for (int16_t id : ids) set->AddChild(new GTray("Tray " + std::to_string(id), id));
  return set;
}

// Devices 90: the main input device (sets 1: trays 1, 2; 2: tray 3), an optional lower unit (tray 5),
// a second optional input unit "Envelope" (tray 6), an optional output finisher (sets 1, 2) and a fixed
// output device.
GAttributeComposite* Devices() {
  auto* devices = new GAttributeComposite(attrid::kPaperHandlingDevices);
  auto* main = new GPaperHandlingDevice("Main", GPaperHandlingDevice::kInput, 0, 1, 2, 0);
  main->AddElement(1, TraySet({1, 2}));
  main->AddElement(2, TraySet({3}));
  auto* lower = new GPaperHandlingDevice("Lower", GPaperHandlingDevice::kInput, 1, 1, 2, 0);
  lower->AddElement(1, TraySet({5}));
  auto* envelope = new GPaperHandlingDevice("Envelope", GPaperHandlingDevice::kInput, 1, 0, 2, 0);
  envelope->AddElement(1, TraySet({6}));
  envelope->AddElement(2, TraySet({7}));
  auto* finisher = new GPaperHandlingDevice("Finisher", GPaperHandlingDevice::kOutput, 1, 0, 2, 0);
  finisher->AddElement(1, new GAttributeComposite(0));
  finisher->AddElement(2, new GAttributeComposite(0));
  auto* top = new GPaperHandlingDevice("Top", GPaperHandlingDevice::kOutput, 0, 1, 2, 0);
  top->AddElement(1, new GAttributeComposite(0));
  for (GAttribute* d : std::initializer_list<GAttribute*>{main, lower, envelope, finisher, top}) devices->AddChild(d);
  return devices;
}

// An output-language device for the printer node.
class GTestBackEnd : public GAttributeComposite {
 public:
  explicit GTestBackEnd(int32_t id) : GAttributeComposite(id) {}
  bool IsKindOf(ClassId id) const override { return id == 765 || GAttributeComposite::IsKindOf(id); }
};

class DriverMediaTest : public drvtest::DriverRuntimeTest {
 protected:
  void SetUp() override {
    DriverRuntimeTest::SetUp();
    GClassFactory::Register(PaperClassEntries());
    context = std::make_unique<GPlainContext>(*Identity(u"P1", u"Trevan 5150 PCL XL"));
  }
  void TearDown() override {
    context.reset();
    GClassFactory::Unregister(PaperClassEntries());
    DriverRuntimeTest::TearDown();
  }

  // Installs the model with these printer settings extras: paper mappings 1 <-> 1, 23 <-> 9, custom
  // size 0x4000 <-> 256, 0x4001 <-> 257; tray map 1 <-> 15, 5 <-> 7.
  void Install(std::initializer_list<GAttribute*> extra = {}) {
    std::unique_ptr<GObject> model = Model(extra);
    ASSERT_EQ(context->InstallModel(*model), 1);
  }

  static std::unique_ptr<GObject> Model(std::initializer_list<GAttribute*> extra = {}) {
    auto* settings = Composite(attrid::kConfiguration, {MediaList(), new GMediaPool(attrid::kMarginEmulationMediaList),
                                                        Composite(attrid::kInstalledOptions, {Devices()})});
    settings->FindById(attrid::kMarginEmulationMediaList)->AddChild(Media("Emulated", 1, 5100, 6600));
    for (GAttribute* a : extra) settings->AddChild(a);
    auto* backEnd = new GTestBackEnd(attrid::kPageDescriptionNode);
    backEnd->AddChild(Composite(attrid::kConfiguration, {Value(0, 317)}));
    auto* printer =
        Composite(attrid::kPrinterNode,
                  {settings, Composite(attrid::kJobLanguageNode, {Composite(attrid::kConfiguration, {})}), backEnd});
    auto model = std::make_unique<MPersistentComposite>(1);
    model->AddChild(Composite(attrid::kSettingsRoot, {printer}));
    model->AddChild(Mappings(attrid::kPaperMappings, {{1, 1}, {23, 9}, {0x4000, 256}, {0x4001, 257}}));
    model->AddChild(Mappings(attrid::kOSTrayMap, {{1, 15}, {5, 7}}));
    return model;
  }

  GAttributeComposite* Job() { return context->GetOrCreateJobSettings(); }

  GPaperHandlingDevice* Device(const char* name) {
    std::unique_ptr<GIterator> it = context->GetPaperHandlingDevices()->CreateIterator();
    while (it->Next()) {
      auto* d = dynamic_cast<GPaperHandlingDevice*>(it->Current());
      if (d != nullptr && d->GetName() == name) return d;
    }
    return nullptr;
  }

  std::unique_ptr<GPlainContext> context;
};

// ---- media size enumeration ----

struct MediaWalk {
  std::vector<std::string> names;
  std::vector<int16_t> papers;  // paper code of each media's mapping, 0 without
  int stopAfter = 0;            // answer 0 after this many, when non-zero
  int foundFrom = 0;            // report found from this call on (1-based), 0 for every call
};

int CollectMedia(GMedia* media, GResourceMapping* mapping, int32_t*, void* key, int* found) {
  auto* walk = static_cast<MediaWalk*>(key);
  walk->names.push_back(media->GetName() + "@" + std::to_string(media->GetRotation()));
  walk->papers.push_back(mapping != nullptr ? mapping->GetMappedId() : 0);
  const int call = static_cast<int>(walk->names.size());
  if (walk->foundFrom == 0 || call >= walk->foundFrom) *found = 1;
  return walk->stopAfter != 0 && call >= walk->stopAfter ? 0 : 1;
}

TEST_F(DriverMediaTest, MediaSizesAreEnumeratedByOrientationResolutionLimitsAndMapping) {
  Install();
  using Names = std::vector<std::string>;
  const struct {
    int16_t orientation, res;
    int useMapping, customLimits;
    Names expected;
    int32_t count;
  } cases[] = {
      {0, 600, 0, 0,
       {"Letter@0", "A4@0", "Legal@0", "Custom max@0", "Custom min@0", "Largest@0", "Smallest@0"}, 7},
      {90, 600, 0, 0, {"Letter@90", "Largest@90", "Smallest@90"}, 3},
      {0, 300, 0, 0, {"Letter@0"}, 1},
      // Only media with a paper mapping: Letter, A4 and none of the others.
      {0, 600, 1, 0, {"Letter@0", "A4@0"}, 2},
      // Within 2000x3000 .. 7000x8000: Legal (8400 high), the 1800-wide smallest and the 9000-high
      // largest fall out; the limit media themselves lie on the bounds.
      {0, 600, 0, 1, {"Letter@0", "A4@0", "Custom max@0", "Custom min@0"}, 4},
      // No limit media at 90 degrees: the limits stay open.
      {90, 600, 0, 1, {"Letter@90", "Largest@90", "Smallest@90"}, 3},
      {180, 600, 0, 0, {}, 0},
  };
  for (const auto& c : cases) {
    MediaWalk walk;
    int32_t counter = 0;
    const int answer = context->EnumMediaSizes(&CollectMedia, &walk, c.orientation, c.res, c.res, c.useMapping,
                                               c.customLimits, &counter);
    EXPECT_EQ(walk.names, c.expected) << c.orientation << " " << c.res << " " << c.useMapping << c.customLimits;
    EXPECT_EQ(counter, c.count);
    EXPECT_EQ(answer, c.expected.empty() ? -1 : 1);
  }
  // The mapping handed along gives the paper code.
  MediaWalk walk;
  context->EnumMediaSizes(&CollectMedia, &walk, 0, 600, 600, 1, 0, nullptr);
  EXPECT_EQ(walk.papers, (std::vector<int16_t>{1, 9}));
}

TEST_F(DriverMediaTest, MediaAndTraysOfAModelLoadedFromTheDriverDataFile) {
  os->dataFile = drvtest::WriteFile(modelPath, StoreToBytes(Model().get(), 1));
  ASSERT_EQ(GDriverServer::LoadModelData(*context), 1);
  MediaWalk walk;
  EXPECT_EQ(context->EnumMediaSizes(&CollectMedia, &walk, 0, 600, 600, 1, 1, nullptr), 1);
  EXPECT_EQ(walk.names, (std::vector<std::string>{"Letter@0", "A4@0"}));
  EXPECT_EQ(walk.papers, (std::vector<int16_t>{1, 9}));
  EXPECT_EQ(context->HasTrayCode(7), 1);
  EXPECT_EQ(context->HasTrayCode(8), 0);
}

TEST_F(DriverMediaTest, EnumerationStopsOnACallbackAnswerAndCountsFoundOnlyWhenReported) {
  Install();
  MediaWalk walk;
  walk.stopAfter = 2;
  int32_t counter = 10;
  EXPECT_EQ(context->EnumMediaSizes(&CollectMedia, &walk, 0, 600, 600, 0, 0, &counter), 1);
  EXPECT_EQ(walk.names.size(), 2u);
  EXPECT_EQ(counter, 12);
  // Nothing reported found: -1 though every media was seen.
  MediaWalk none;
  none.foundFrom = 100;
  EXPECT_EQ(context->EnumMediaSizes(&CollectMedia, &none, 90, 600, 600, 0, 0, nullptr), -1);
  EXPECT_EQ(none.names.size(), 3u);
  // Without a key no callback is made and every media counts.
  counter = 0;
  EXPECT_EQ(context->EnumMediaSizes(&CollectMedia, nullptr, 90, 600, 600, 0, 0, &counter), 1);
  EXPECT_EQ(counter, 3);
}

TEST_F(DriverMediaTest, MediaSizesFollowTheJobsMarginSettings) {
  Install();
  GMediaPool* list = context->GetMediaSizes();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetId(), attrid::kMediaList);
  // Symmetric margins: a derived list, built once.
  Job()->AddChild(Value(1, attrid::kSymmetricMargins));
  GMediaPool* derived = context->GetMediaSizes();
  ASSERT_NE(derived, nullptr);
  EXPECT_NE(derived, list);
  EXPECT_EQ(derived->GetId(), 0);
  EXPECT_EQ(context->GetMediaSizes(), derived);
  ASSERT_EQ(derived->GetCount(), list->GetCount());
  auto* letter = dynamic_cast<GMedia*>(derived->ChildAt(0));
  ASSERT_NE(letter, nullptr);
  // Letter: left 50 and right 150 become 150 each; top 200 and bottom 100 become 200 each.
  EXPECT_EQ(letter->GetPrintableOrigin(), (GShortPoint{150, 200}));
  EXPECT_EQ(letter->GetPrintableSize(), (GShortSize{4800, 6200}));
  EXPECT_EQ(letter->GetSize(), (GShortSize{5100, 6600}));
  EXPECT_EQ(letter->GetId(), 1);
  EXPECT_EQ(letter->GObject::GetId(), 190);
  EXPECT_EQ(letter->GetName(), "Letter");
  // Margin emulation wins over symmetric margins.
  Job()->AddChild(Value(1, attrid::kMarginEmulation));
  GMediaPool* emulated = context->GetMediaSizes();
  ASSERT_NE(emulated, nullptr);
  EXPECT_EQ(emulated->GetId(), attrid::kMarginEmulationMediaList);
  // Reattach drops the derived list with the job settings.
  context->Reattach(*Identity(u"P2", u"Trevan 5150 PCL XL"));
  EXPECT_EQ(context->GetMediaSizes(), list);
}

TEST_F(DriverMediaTest, LookupsWithoutAModelAnswerTheirDefaults) {
  EXPECT_EQ(context->GetMediaSizes(), nullptr);
  EXPECT_EQ(context->EnumMediaSizes(&CollectMedia, nullptr, 0, 600, 600, 0, 0, nullptr), -1);
  EXPECT_EQ(context->FindTrayForMedia(nullptr, nullptr, 0, nullptr), -1);
  EXPECT_EQ(context->HasTrayCode(7), 0);
  EXPECT_EQ(context->GetOutputDevice(), nullptr);
  EXPECT_EQ(context->IsPaperSizeAllowed(0x4000, nullptr), 0);
  EXPECT_EQ(context->ApplyExtensionMaps(nullptr), 0);
}

// ---- forms ----

TEST_F(DriverMediaTest, FormIsPrintableByMediaOrByAFittingCustomSizeOfTheJob) {
  Install();
  // A4 maps to paper 9; Legal has no mapping; paper 256 is the job's custom size 0x4000.
  EXPECT_EQ(context->IsFormPrintable(0, 600, 600, 0, 9), 1);
  EXPECT_EQ(context->IsFormPrintable(0, 300, 300, 0, 1), 1);
  EXPECT_EQ(context->IsFormPrintable(90, 600, 600, 0, 9), 1);  // no job settings yet
  Job();
  EXPECT_EQ(context->IsFormPrintable(90, 600, 600, 0, 9), 0);
  EXPECT_EQ(context->IsFormPrintable(0, 600, 600, 0, 256), 0);  // no custom sizes
  // 4 x 6 inches: 2400 x 3600 dots at 600 dpi, within the custom limits; 14 x 20 inches is too large for
  // them (7000 x 8000) but fits the open limits.
  Job()->AddChild(Composite(attrid::kCustomSizes,
                            {new GCustomMediaSize(0x4000, "Card", kUnitTenThousandthInch, 40000, 60000, 0),
                             new GCustomMediaSize(0x4001, "Poster", kUnitTenThousandthInch, 140000, 200000, 0)}));
  const struct {
    int16_t orientation, res;
    int customLimits;
    int16_t paper;
    int expected;
  } cases[] = {
      {0, 600, 1, 256, 1}, {90, 600, 1, 256, 1}, {0, 600, 0, 257, 1}, {0, 600, 1, 257, 0},
      {0, 600, 1, 258, 0}, {0, 300, 1, 257, 1},  // at 300 dpi no limit media: open limits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(context->IsFormPrintable(c.orientation, c.res, c.res, c.customLimits, c.paper), c.expected)
        << c.orientation << " " << c.res << " " << c.customLimits << " " << c.paper;
  }
}

std::vector<int16_t> Codes(GObject& list) {
  std::vector<int16_t> codes;
  std::unique_ptr<GIterator> it = list.CreateIterator();
  while (it->Next()) codes.push_back(dynamic_cast<GCustomMediaSize*>(it->Current())->GetPaperCode());
  return codes;
}

TEST_F(DriverMediaTest, CustomFormsTakeTheLowestFreeCodeAndReplaceTheirName) {
  GAttributeComposite list(attrid::kCustomSizes);
  list.AddChild(new GCustomMediaSize(16385, "A", kUnitMillimetre, 100, 100, 0));
  list.AddChild(new GCustomMediaSize(16387, "B", kUnitMillimetre, 100, 100, 0));
  auto* c = new GCustomMediaSize(0, "C", kUnitMillimetre, 100, 100, 0);
  EXPECT_EQ(context->AddCustomForm(&list, c), 1);
  EXPECT_EQ(c->GetPaperCode(), 16386);
  // A new "A" takes the next free code and replaces the old "A".
  auto* a = new GCustomMediaSize(0, "A", kUnitMillimetre, 200, 200, 0);
  EXPECT_EQ(context->AddCustomForm(&list, a), 1);
  EXPECT_EQ(Codes(list), (std::vector<int16_t>{16387, 16386, 16388}));
  // Deleting by identity.
  EXPECT_EQ(context->DeleteCustomForm(&list, c), 1);
  GCustomMediaSize stranger(16386, "C", kUnitMillimetre, 100, 100, 0);
  EXPECT_EQ(context->DeleteCustomForm(&list, &stranger), 0);
  EXPECT_EQ(Codes(list), (std::vector<int16_t>{16387, 16388}));
}

TEST_F(DriverMediaTest, ACustomFormListWithoutAFreeCodeRefusesAndAddsNothing) {
  GAttributeComposite list(attrid::kCustomSizes);
  for (int code = 16385; code <= 17383; ++code)
    list.AddChild(new GCustomMediaSize(static_cast<int16_t>(code), "S" + std::to_string(code), 0, 100, 100, 0));
  auto extra = std::make_unique<GCustomMediaSize>(0, "S16385", kUnitMillimetre, 100, 100, 0);
  EXPECT_EQ(context->AddCustomForm(&list, extra.get()), 0);
  EXPECT_EQ(list.GetCount(), 999u);
  EXPECT_EQ(extra->GetPaperCode(), 0);
  EXPECT_NE(list.FindById(0), nullptr);
}

TEST_F(DriverMediaTest, PaperSizeIsAllowedBetweenTheSmallestAndTheLargestCustomMedia) {
  Install();
  // Settings: orientation and resolution, and the custom sizes; printable areas without margins.
  const auto settings = [](int16_t orientation, int16_t res, uint32_t w, uint32_t h) {
    auto* s = Composite(
        700, {Value(orientation, attrid::kOrientation),
              Composite(attrid::kResolution, {Value(res, attrid::kResolutionX), Value(res, attrid::kResolutionY)}),
              Composite(attrid::kCustomSizes, {new GCustomMediaSize(0x4000, "Job", kUnitTenThousandthInch, w, h, 0)})});
    return std::unique_ptr<GAttributeComposite>(s);
  };
  const struct {
    int16_t orientation, res;
    uint32_t w, h;  // ten-thousandths of an inch
    int expected;
  } cases[] = {
      {0, 600, 50000, 100000, 1},   // 3000 x 6000 dots within 1800x2400 .. 6000x9000
      {0, 600, 30000, 40000, 1},    // exactly the smallest
      {0, 600, 100000, 150000, 1},  // exactly the largest
      {0, 600, 29999, 100000, 0},   // narrower than the smallest
      {0, 600, 50000, 150020, 0},   // higher than the largest (9001)
      {90, 600, 50000, 100000, 1},  // turned: 6000 x 3000 within 2400x1800 .. 9000x6000
      {90, 600, 100000, 160000, 0}, // turned: 9600 x 6000 is wider than the largest
      {0, 300, 50000, 100000, 0},   // no limit media at 300 dpi
  };
  for (const auto& c : cases) {
    auto s = settings(c.orientation, c.res, c.w, c.h);
    EXPECT_EQ(context->IsPaperSizeAllowed(0x4000, s.get()), c.expected) << c.orientation << " " << c.w << "x" << c.h;
  }
  auto s = settings(0, 600, 50000, 100000);
  EXPECT_EQ(context->IsPaperSizeAllowed(0x4001, s.get()), 0);  // no such custom size
  EXPECT_EQ(context->IsPaperSizeAllowed(0x4000, nullptr), 0);  // the job settings hold none
}

// ---- trays ----

struct TrayWalk {
  std::vector<int16_t> trays;
  std::vector<int16_t> bins;  // mapped bin code, 0 without a mapping
  int16_t stopAt = -1;        // answer 0 at this tray
};

int CollectTray(GTray* tray, GResourceMapping* mapping, int32_t*, void* key, int* found) {
  auto* walk = static_cast<TrayWalk*>(key);
  walk->trays.push_back(tray->GetId());
  walk->bins.push_back(mapping != nullptr ? mapping->GetMappedId() : 0);
  *found = 1;
  return tray->GetId() == walk->stopAt ? 0 : 1;
}

TEST_F(DriverMediaTest, TraysOfInstalledInputDevicesAreVisitedInOrder) {
  Install();
  TrayWalk walk;
  int32_t counter = 0;
  // Main (selected set 1: trays 1, 2) and Lower (tray 5); Envelope is not installed.
  EXPECT_EQ(context->FindTrayForMedia(&CollectTray, &walk, 0, &counter), 1);
  EXPECT_EQ(walk.trays, (std::vector<int16_t>{1, 2, 5}));
  EXPECT_EQ(walk.bins, (std::vector<int16_t>{15, 0, 7}));
  EXPECT_EQ(counter, 3);
  // With the tray map only mapped trays count.
  TrayWalk mapped;
  counter = 0;
  EXPECT_EQ(context->FindTrayForMedia(&CollectTray, &mapped, 1, &counter), 1);
  EXPECT_EQ(mapped.trays, (std::vector<int16_t>{1, 5}));
  EXPECT_EQ(counter, 2);
  // A callback answer other than 1 ends the pass.
  TrayWalk stopped;
  stopped.stopAt = 2;
  context->FindTrayForMedia(&CollectTray, &stopped, 0, nullptr);
  EXPECT_EQ(stopped.trays, (std::vector<int16_t>{1, 2}));
  // Without a key: found without calls.
  counter = 0;
  EXPECT_EQ(context->FindTrayForMedia(&CollectTray, nullptr, 0, &counter), 1);
  EXPECT_EQ(counter, 3);
  // Reselecting the main device's set and removing the lower unit change the trays visited.
  ASSERT_TRUE(Device("Main")->Select(2));
  ASSERT_TRUE(Device("Lower")->SetInstalled(0));
  TrayWalk after;
  context->FindTrayForMedia(&CollectTray, &after, 0, nullptr);
  EXPECT_EQ(after.trays, (std::vector<int16_t>{3}));
  EXPECT_EQ(context->HasTrayCode(7), 0);
}

TEST_F(DriverMediaTest, PreferredTrayOrderMakesOnePassPerEntry) {
  Install({Composite(attrid::kPreferredTrayOrder, {Value(5, 0), Value(2, 0), Value(9, 0), Value(1, 0)})});
  TrayWalk walk;
  walk.stopAt = 2;  // ends the pass of tray 2 only
  int32_t counter = 0;
  EXPECT_EQ(context->FindTrayForMedia(&CollectTray, &walk, 0, &counter), 1);
  EXPECT_EQ(walk.trays, (std::vector<int16_t>{5, 2, 1}));
  EXPECT_EQ(counter, 3);
}

TEST_F(DriverMediaTest, AnEmptyPreferredTrayOrderVisitsNoTray) {
  Install({Composite(attrid::kPreferredTrayOrder, {})});
  TrayWalk walk;
  EXPECT_EQ(context->FindTrayForMedia(&CollectTray, &walk, 0, nullptr), -1);
  EXPECT_TRUE(walk.trays.empty());
}

TEST_F(DriverMediaTest, TrayCodesOfInstalledTrays) {
  Install();
  EXPECT_EQ(context->HasTrayCode(15), 1);
  EXPECT_EQ(context->HasTrayCode(7), 1);
  EXPECT_EQ(context->HasTrayCode(8), 0);
}

TEST_F(DriverMediaTest, OutputDeviceIsTheFirstOutputLanguageNodeOfThePrinter) {
  Install();
  GObject* device = context->GetOutputDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetId(), attrid::kPageDescriptionNode);
}

// ---- installed options ----

class ExtensionMapsTest : public DriverMediaTest {
 protected:
  void TearDown() override {
    if (os->printer != nullptr) ClosePrinter(os->printer);
    os->printer = nullptr;
    DriverMediaTest::TearDown();
  }
  // Physical settings 365 with the installed-option values.
  static GAttributeComposite* Physical(const char* output, const char* input, int16_t trayFive,
                                       std::initializer_list<GAttribute*> extra = {}) {
    auto* p = Composite(attrid::kPhysicalSettings, {new GStringAttribute(output, attrid::kOutputAccessory),
                                                    new GStringAttribute(input, attrid::kInputAccessory),
                                                    Value(trayFive, attrid::kEnvelopeFeeder)});
    for (GAttribute* a : extra) p->AddChild(a);
    return p;
  }
};

TEST_F(ExtensionMapsTest, DevicesAreInstalledAndSelectedFromThePhysicalSettings) {
  Install();
  std::unique_ptr<GAttributeComposite> p(
      Physical("Finisher", "Envelope", 0,
               {Value(2, attrid::kSelectedOutputSet), Value(2, attrid::kSelectedInputSet),
                Value(2, attrid::kSelectedFixedInputSet)}));
  EXPECT_EQ(context->ApplyExtensionMaps(p.get()), 1);
  EXPECT_EQ(Device("Finisher")->IsInstalled(), 1);
  EXPECT_EQ(Device("Finisher")->GetSelectedId(), 2);
  EXPECT_EQ(Device("Envelope")->IsInstalled(), 1);
  EXPECT_EQ(Device("Envelope")->GetSelectedId(), 2);
  EXPECT_EQ(Device("Lower")->IsInstalled(), 0);  // not named, no tray-5 request
  EXPECT_EQ(Device("Main")->GetSelectedId(), 2);
  EXPECT_EQ(Device("Top")->IsInstalled(), 1);
  // The trays now visited: main set 2 (tray 3) and the envelope unit's set 2 (tray 7).
  TrayWalk walk;
  context->FindTrayForMedia(&CollectTray, &walk, 0, nullptr);
  EXPECT_EQ(walk.trays, (std::vector<int16_t>{3, 7}));
}

TEST_F(ExtensionMapsTest, UnnamedOutputDevicesAreUninstalledAndTrayFiveInstallsItsUnit) {
  Install();
  Device("Finisher")->SetInstalled(1);
  // The physical settings are found inside the subtree given.
  std::unique_ptr<GAttributeComposite> outer(Composite(366, {Physical("Nothing", "", 1)}));
  EXPECT_EQ(context->ApplyExtensionMaps(outer.get()), 1);
  EXPECT_EQ(Device("Finisher")->IsInstalled(), 0);
  EXPECT_EQ(Device("Lower")->IsInstalled(), 1);
  EXPECT_EQ(Device("Envelope")->IsInstalled(), 0);
  EXPECT_EQ(Device("Main")->GetSelectedId(), 1);
}

TEST_F(ExtensionMapsTest, InstalledOptionValuesAreCopiedWhereBothExist) {
  Install({Value(0, 245), Value(0, 915)});
  // Installed options of O: 201, 1011, 204, 231, 226, 441 and 976; 202 only in O, so it is added to D.
  auto* o = context->GetPrinterSettings()->FindById(attrid::kInstalledOptions);
  for (int32_t id : {201, 1011, 204, 231, 226, 441, 976}) o->AddChild(Value(0, id));
  o->AddChild(Value(0, 202));
  std::unique_ptr<GAttributeComposite> p(Physical(
      "", "", 0,
      {Value(1, 307), Value(2, 925), Value(3, 918), Value(4, 308), Value(5, 245), Value(6, 310), Value(8, 317),
       Value(1, 239), Value(9, 441), Value(10, 915), Value(11, 976)}));
  ASSERT_EQ(context->ApplyExtensionMaps(p.get()), 1);
  GObject* settings = context->GetPrinterSettings();
  GObject* d = GetNodeConfiguration(context->GetOutputDevice());
  ASSERT_NE(d, nullptr);
  const auto value = [](GObject* tree, int32_t id) {
    auto* v = FindKind<GValueAttribute>(tree, id);
    return v != nullptr ? v->GetValue() : -1;
  };
  EXPECT_EQ(value(d, 202), 1);
  EXPECT_EQ(value(o, 201), 2);
  EXPECT_EQ(value(o, 1011), 3);
  EXPECT_EQ(value(o, 204), 4);
  EXPECT_EQ(value(settings, 245), 5);
  EXPECT_EQ(value(o, 231), 6);
  EXPECT_EQ(value(o, 226), 1);
  EXPECT_EQ(value(d, 317), 8);
  EXPECT_EQ(value(o, 441), 9);
  EXPECT_EQ(value(settings, 915), 10);
  EXPECT_EQ(value(o, 976), 11);
  // 239 other than 1 turns 226 off; missing 311 leaves nothing to copy.
  std::unique_ptr<GAttributeComposite> p2(Physical("", "", 0, {Value(2, 239)}));
  context->ApplyExtensionMaps(p2.get());
  EXPECT_EQ(value(o, 226), 0);
  EXPECT_EQ(value(settings, 311), -1);
}

TEST_F(ExtensionMapsTest, ExtensionStoresReplaceTheBinPoolAndTheTrayMaps) {
  // The stores live in the printer's data.
  winplat::control::PrinterSetup setup;
  setup.name = u"P1";
  setup.driverName = u"Trevan 5150 PCL XL";
  setup.port = u"LPT1:";
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
  std::u16string name = u"P1";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &os->printer, &defaults));
  Install();
  // A bin pool with one fixed input device (tray 9), and an OS tray map 9 <-> 4.
  auto pool = std::make_unique<GAttributeComposite>(0);
  auto* only = new GPaperHandlingDevice("Only", GPaperHandlingDevice::kInput, 0, 1, 2, 0);
  only->AddElement(1, TraySet({9}));
  pool->AddChild(only);
  ASSERT_EQ(context->SaveNamedStore(u"VXKBinPool", pool.get()), 1);
  std::unique_ptr<GObject> trayMap(Mappings(0, {{9, 4}}));
  ASSERT_EQ(context->SaveNamedStore(u"VXKOSTrayMap", trayMap.get()), 1);
  std::unique_ptr<GAttributeComposite> p(Physical("", "", 0));
  ASSERT_EQ(context->ApplyExtensionMaps(p.get()), 1);
  EXPECT_EQ(context->GetOSTrayMap()->GetId(), attrid::kOSTrayMap);
  EXPECT_EQ(context->HasTrayCode(4), 1);
  EXPECT_EQ(context->HasTrayCode(15), 0);
  TrayWalk walk;
  context->FindTrayForMedia(&CollectTray, &walk, 0, nullptr);
  EXPECT_EQ(walk.trays, (std::vector<int16_t>{9}));
}

}  // namespace
