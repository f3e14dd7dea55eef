/*
 * Tests the colour-options filter by running small jobs through a chain of that filter and a
 * recording back-end, then reading the options found in the recorded page states. MakeChain builds
 * the device for one option version and colour capability and has to run before a document is
 * started. The cases cover the filter being off, one combined attribute per page, stamping single
 * drawings, options that must not be read, and storing the version. Option codes are distinct
 * small numbers, so a swapped field shows up as a wrong value.
 */
#include "filters/chromalis.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/coloropt.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "filters/filterclasses.h"
#include "fonts/textgfx.h"
#include "graphics/bundle.h"
#include "graphics/shape.h"
#include "printer/tests/jobtest.h"

namespace {

using jobtest::Value;

// Adds the filter and colour-option classes to the job fixture and keeps a pointer to the filter
// under test, so that a case can ask for its state or submit a command to it directly.
class ChromalisTest : public jobtest::JobTest {
 protected:
  void SetUp() override {
    jobtest::JobTest::SetUp();
    // The class factory is shared by the whole process, so what is registered here has to be taken
    // out again in TearDown.
    GClassFactory::Register(FilterClassEntries());
    GClassFactory::Register(ColorOptionClassEntries());
  }
  void TearDown() override {
    // The base fixture is torn down while the classes are still registered; they then leave in the
    // reverse order of their registration.
    jobtest::JobTest::TearDown();
    GClassFactory::Unregister(ColorOptionClassEntries());
    GClassFactory::Unregister(FilterClassEntries());
  }

  // The device over a chain of the colour-options filter of the option version and the back-end; the
  // job's colour options and the model's colour capability as given.
  void MakeChain(int32_t optionVersion, GObject* options, int16_t capability = 1) {
    // The options go into the job's document settings before the device is made from those
    // settings. Passing null gives a job without colour options.
    if (options != nullptr) settings->FindById(attrid::kPrintingDocument)->AddChild(options);
    device = std::make_unique<jobtest::GTestDevice>(u"USB001", settings.Get());
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    filter = new GChromalisFilter("", nullptr, nullptr, 0, optionVersion);
    root->AddChild(filter);
    backEnd = new jobtest::GRecordingBackEnd();
    root->AddChild(backEnd);
    device->chainRoot.Reset(root);
    device->printerSettings.Reset(BuildPrinterSettings());
    // The capability has to be in the printer settings before a document starts, as the cases
    // expect it to decide whether the job's options are read.
    device->printerSettings->AddChild(Value(attrid::kColorCapability, capability));
    GCountedPtr model(new MPersistentComposite());
    auto* mappings = new GResourceMappingList(attrid::kPaperMappings);
    mappings->AddUniqueKey(new GResourceMapping(0, 1, 1, 0));
    model->AddChild(mappings);
    // A failed ASSERT leaves only this function, and the calling test goes on.
    ASSERT_EQ(device->InstallModel(*model), 1);
  }
  // Starts a document, prints the given number of pages and ends it. The first nonzero result
  // stops the run and is returned, so a caller that expects 0 covers every step.
  int16_t PrintDocument(int count) {
    if (const int16_t r = Start(); r != 0) return r;
    for (int i = 0; i < count; ++i) {
      device->AnnouncePage();
      if (const int16_t r = device->Draw(); r != 0) return r;
      if (const int16_t r = device->EndPage(); r != 0) return r;
    }
    return device->EndDocument();
  }

  // Set anew by MakeChain, which puts the filter into the chain held by the device.
  GChromalisFilter* filter = nullptr;
};

// The options of one page state: how many combined attributes it holds, and the one of the class.
int CountOfClass(GObject* state, ClassId id) {
  // Class ids are compared exactly, so an attribute of a derived class is not counted.
  int n = 0;
  std::unique_ptr<GIterator> it = state->CreateIterator();
  while (it && it->Next()) n += it->Current() != nullptr && it->Current()->TypeId() == id ? 1 : 0;
  return n;
}

// Reads one option code by kind and aspect. An attribute of another class, or an option it does
// not have, fails the test but still returns a code, because ASSERT cannot be used in a function
// that returns a value.
uint16_t Code(GObject* attribute, int kind, int aspect) {
  uint16_t code = 0;
  auto* options = dynamic_cast<GChromalisAttribute*>(attribute);
  EXPECT_NE(options, nullptr);
  if (options != nullptr) {
    EXPECT_TRUE(options->GetOption(kind, aspect, code));
  }
  return code;
}

TEST_F(ChromalisTest, OptionVersionZeroKeepsTheFilterOut) {
  // The job does carry options here, so their absence from the page shows that the version alone
  // keeps the filter out.
  MakeChain(GChromalisFilter::kOff, new GChromalisEnhancedAttributeVer2(attrid::kColorOptions, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  ASSERT_EQ(Start(), 0);
  EXPECT_FALSE(filter->IsActive());
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(backEnd->pageStates.size(), 1u);
  EXPECT_EQ(CountOfClass(backEnd->pageStates[0].Get(), classid::kChromalisEnhancedAttributeVer2), 0);
}

TEST_F(ChromalisTest, VersionFourPutsOneCombinedAttributeOnEveryPage) {
  MakeChain(GChromalisFilter::kEnhancedSRGB,
            new GChromalisEnhancedAttributeVer2(attrid::kColorOptions, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  ASSERT_EQ(PrintDocument(3), 0);
  ASSERT_EQ(backEnd->pageStates.size(), 3u);
  for (const GCountedPtr& state : backEnd->pageStates) {
    // Exactly one is required, since the lookup by class below would not reveal a second one.
    ASSERT_EQ(CountOfClass(state.Get(), classid::kChromalisEnhancedAttributeVer2), 1);
    GObject* options = state->FindByClassId(classid::kChromalisEnhancedAttributeVer2);
    EXPECT_EQ(options->GetId(), attrid::kColorOptions);
    // For text, graphics and photo: neutral greys, halftone, sRGB; then edge control.
    EXPECT_EQ(Code(options, 0, 0), 1);
    // The ten constructor values run in threes: 1 to 3 for text, 4 to 6 for graphics, 7 to 9 for
    // photo, then 10 for edge control. Photo halftone is therefore the eighth value, read as kind
    // 2, aspect 1.
    EXPECT_EQ(Code(options, 0, 1), 2);
    EXPECT_EQ(Code(options, 0, 3), 3);
    EXPECT_EQ(Code(options, 1, 0), 4);
    EXPECT_EQ(Code(options, 2, 1), 8);
    EXPECT_EQ(Code(options, 2, 3), 9);
    EXPECT_EQ(Code(options, 3, 2), 10);
  }
}

// With capability 2 instead of 1 the page still receives the combined attribute, but its codes are
// 0xFF and not the values the job asked for.
TEST_F(ChromalisTest, AModelOfAnotherColourCapabilityReadsNoOptions) {
  MakeChain(GChromalisFilter::kEnhancedSRGB,
            new GChromalisEnhancedAttributeVer2(attrid::kColorOptions, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 2);
  ASSERT_EQ(PrintDocument(1), 0);
  ASSERT_EQ(backEnd->pageStates.size(), 1u);
  GObject* options = backEnd->pageStates[0]->FindByClassId(classid::kChromalisEnhancedAttributeVer2);
  ASSERT_NE(options, nullptr);
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(Code(options, kind, 0), 0xFF);
    EXPECT_EQ(Code(options, kind, 1), 0xFF);
  }
}

TEST_F(ChromalisTest, ADocumentWhoseOptionsAreNotReadUsesNoneOfTheEarlierOnes) {
  MakeChain(GChromalisFilter::kEnhancedSRGB,
            new GChromalisEnhancedAttributeVer2(attrid::kColorOptions, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  ASSERT_EQ(PrintDocument(1), 0);
  // The flag is already down again once the document has ended, so the next document has to read
  // the options for itself.
  EXPECT_FALSE(filter->AreOptionsRead());
  // The same filter and back-end serve both documents; only the capability changes, so codes kept
  // from the first document would show on the second page.
  jobtest::Setting(device->printerSettings.Get(), attrid::kColorCapability)->SetValue(2);
  device->Reattach(*device->GetIdentity());
  ASSERT_EQ(PrintDocument(1), 0);
  ASSERT_EQ(backEnd->pageStates.size(), 2u);
  // The text halftone is 2 on the first document's page and 0xFF on the second's. Both states are
  // checked at the end, which also shows that the second document left the first page's state
  // alone.
  EXPECT_EQ(Code(backEnd->pageStates[0]->FindByClassId(classid::kChromalisEnhancedAttributeVer2), 0, 1), 2);
  EXPECT_EQ(Code(backEnd->pageStates[1]->FindByClassId(classid::kChromalisEnhancedAttributeVer2), 0, 1), 0xFF);
}

TEST_F(ChromalisTest, VersionOneStampsDrawingsUnlessTheyCarryTheirOwn) {
  // The values are pairs of colour map and halftone: 11 and 12 for text, 21 and 22 for graphics.
  MakeChain(GChromalisFilter::kBasic, new GChromalisAttribute(attrid::kColorOptions, 11, 12, 21, 22, 31, 32));
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(filter->IsActive());
  // A text run that carries its own halftone keeps it and gets the text colour map.
  auto* bundle = new GGraphicBundle();
  bundle->SetAttribute(new GHalftone(99, 0));
  GCountedPtr text(new GTextStringGraphic());
  text.As<GCommand>()->SetState(bundle);
  GCountedPtr answer = filter->Submit(text);
  // The filter stamps the command in place and hands back the same object, so the checks below can
  // look at the state of text.
  ASSERT_EQ(answer.Get(), text.Get());
  GObject* state = text.As<GCommand>()->GetState();
  // The run's own halftone 99 must be the only one; the job's 12 is neither added beside it nor
  // put in its place.
  EXPECT_EQ(CountOfClass(state, classid::kHalftone), 1);
  EXPECT_EQ(dynamic_cast<GColorAttribute*>(state->FindByClassId(classid::kHalftone))->GetCode(), 99);
  EXPECT_EQ(dynamic_cast<GColorAttribute*>(state->FindByClassId(classid::kColorMap))->GetCode(), 11);
  // A rectangle is graphics.
  GCountedPtr shape(new GRectangleGraphic(GShortRect{0, 0, 10, 10}, new GGraphicBundle(), 0));
  // This bundle starts without a halftone or colour map, so both graphics values, 22 and 21, have
  // to come from the filter.
  filter->Submit(shape);
  state = shape.As<GCommand>()->GetState();
  EXPECT_EQ(dynamic_cast<GColorAttribute*>(state->FindByClassId(classid::kHalftone))->GetCode(), 22);
  EXPECT_EQ(dynamic_cast<GColorAttribute*>(state->FindByClassId(classid::kColorMap))->GetCode(), 21);
  // Pages get nothing in version 1.
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(backEnd->pageStates.size(), 1u);
  EXPECT_EQ(backEnd->pageStates[0]->FindByClassId(classid::kChromalisEnhancedAttributeVer2), nullptr);
}

// Takes each option version, off included, through a binary store and restore. Reading back
// creates the filter by its class, which relies on the registration in SetUp.
TEST_F(ChromalisTest, TheOptionVersionIsStoredWithTheChain) {
  for (int32_t version : {GChromalisFilter::kOff, GChromalisFilter::kBasic, GChromalisFilter::kEnhanced,
                          GChromalisFilter::kEnhancedSRGB}) {
    GCountedPtr stored(new GChromalisFilter("colour", nullptr, nullptr, 7, version));
    GCountedPtr restored = RestoreFromBytes(StoreToBytes(stored.Get(), kBinaryKind), kBinaryKind);
    auto* filter = restored.As<GChromalisFilter>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetOptionVersion(), version);
    // Comparing the whole filter also covers the base part that is stored along with the version.
    EXPECT_TRUE(filter->Equals(stored.Get()));
  }
}

}  // namespace
