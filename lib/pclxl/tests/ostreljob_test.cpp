// What the PCL XL back-end takes from the job that issued the document: the job controller for the
// channel providers, the application flags and the printer settings of the driver context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coloropt.h"
#include "core/assoc.h"
#include "graphics/dither.h"
#include "ostreltest.h"
#include "printer/printer.h"
#include "support/pclxl_tokenizer.h"

namespace {

using drvtest::XLTokenize;
using xltest::ChannelProvider;
using xltest::Job;
using xltest::Originator;
using xltest::ValueConfiguration;
using xltest::ValueState;

// gtest's ASSERT macros need a function that returns void, hence EXPECT here. A tokenizer error is
// recorded as a failure, but the lines are still returned and the calling test goes on.
std::vector<std::string> LinesOstreljob(Job& job) {
  const auto tokens = XLTokenize(job.Out());
  EXPECT_TRUE(tokens.ok) << tokens.error;
  return tokens.Lines();
}

// The provider is built on the job's log before Start, so that it is in place when the document
// start arrives. Exactly one recorded originator is expected for the whole start.
TEST(OstrelJob, TheProvidersGetTheJobControllerBehindTheDocumentStart) {
  Originator originator;
  Job job;
  ChannelProvider provider(job.log);
  ASSERT_EQ(job.Start(nullptr, true, &originator), 0);
  ASSERT_EQ(provider.originators.size(), 1u);
  EXPECT_EQ(provider.originators[0], originator.GetJobController());
  // Originator converts to both interfaces, and with several bases each base can sit at its own
  // address. The casts compare the same base pointer that the getter returns.
  EXPECT_EQ(job.device->GetDriverContext(), static_cast<GDriverContext*>(&originator));
  EXPECT_EQ(job.device->GetOriginator(), static_cast<MJobOriginator*>(&originator));
}

// The configuration asks for class 3;0 through 561 and 562. The header follows it with flags 0 but
// reads 2;0 with 0x2000, so the flag outranks the configuration. The 16 characters compared end at
// the semicolon after the second number, which keeps the comment text out of the check.
TEST(OstrelJob, ApplicationFlagForcesProtocolClass20) {
  for (const int flags : {0, 0x2000}) {
    SCOPED_TRACE(flags);
    Originator originator(nullptr, flags);
    Job job(ValueConfiguration({{561, 3}, {562, 0}}));
    ASSERT_EQ(job.Start(nullptr, false, &originator), 0);
    EXPECT_EQ(LinesOstreljob(job)[0].substr(0, 16), flags != 0 ? ") QX-PCL XL;2;0;" : ") QX-PCL XL;3;0;");
  }
}

// An absent 1023 and a 1023 of zero are different cases: the first gives raster mode 4, the second
// mode 0. The raster setting stays 1 in both runs.
TEST(OstrelJob, RasterSettingOneDependsOnThePrinterSettings) {
  for (const bool zero : {false, true}) {
    SCOPED_TRACE(zero);
    Originator originator(zero ? ValueConfiguration({{1023, 0}}) : ValueConfiguration({}));
    Job job;
    ASSERT_EQ(job.Start(ValueState(246, {{405, 1}, {297, 8}}), false, &originator), 0);
    EXPECT_EQ(job.device->GetRasterMode(), zero ? 0 : 4);
    EXPECT_EQ(job.device->GetRasterSetting(), 1);
  }
}

// A page with duplex value 1 gets DuplexPageMode 0 while 1123 is 0. With 1123 at 1 the attribute
// is left out and BeginPage carries the orientation alone.
TEST(OstrelJob, PrinterSetting1123SuppressesTheDuplexAttributes) {
  for (const int16_t value : {0, 1}) {
    SCOPED_TRACE(value);
    Originator originator(ValueConfiguration({{1123, value}}));
    Job job;
    ASSERT_EQ(job.Start(nullptr, false, &originator), 0);
    // Drops the output of the document start, so that index 0 below is the page's first command.
    job.Clear();
    ASSERT_EQ(job.Page(ValueState(256, {{253, 1}})), 0);
    EXPECT_EQ(LinesOstreljob(job)[0], value != 0 ? "BeginPage Orientation=ubyte(0)"
                                        : "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(0)");
  }
}

// Printer setting 1245 with value 5 turns the colour treatment into a vendor command, 1364725764
// being 0x51581004. The keys still go through table 552, which maps each code to code + 33: 8
// becomes 41, 9 becomes 42 and 10 becomes 43.
TEST(OstrelJob, ColourTreatmentFormFromThePrinterSettings) {
  auto* config = ValueConfiguration({});
  auto* srgb = new MAssociationList(552);
  for (int16_t code = 8; code <= 10; ++code)
    srgb->SetAssociation(new MPersistentAssociation(new GValueAttribute(code, 0),
                                                    new GValueAttribute(static_cast<int16_t>(code + 33), 0), 0));
  config->AddChild(srgb);
  Originator originator(ValueConfiguration({{1245, 5}}));
  Job job(config);
  ASSERT_EQ(job.Start(nullptr, false, &originator), 0);
  job.Clear();
  auto* page = new GState(256);
  // After the id come three groups of three for text, vector and raster objects, with the key for
  // table 552 last in each group. The other options are left at 0.
  page->SetAttribute(new GChromalisEnhancedAttributeVer2(1201, 0, 0, 8, 0, 0, 9, 0, 0, 10, 0));
  ASSERT_EQ(job.Page(page), 0);
  const auto lines = LinesOstreljob(job);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "VendorUnique VUExtension=uint32(1364725764) VUAttr1=ubyte(41) VUAttr2=ubyte(42) VUAttr3=ubyte(43)");
}

// The job's dither set (physical setting 1243) picks, through the configuration's table 1244, the
// composite whose matrices replace the configuration's list 330 before the job's matrix is chosen.
TEST(OstrelJob, TheJobsDitherSetReplacesTheMatricesOfTheConfiguration) {
  const uint8_t standard[] = {1, 2, 3, 4, 5, 6};
  const uint8_t fine[] = {9, 8, 7, 6, 5, 4};
  // Table 1244 lists 41 and 43. Only 41 is both listed and the id of a composite in the
  // configuration; 40 and 42 are neither, although 42 lies between two listed values.
  const struct {
    int16_t set;  // 0: no setting
    bool replaced;
  } cases[] = {{41, true}, {40, false}, {42, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    auto* config = ValueConfiguration({});
    auto* list = new MPersistentComposite(330);
    // Both matrices share size, resolution and keys, so either would suit the job. The pointer
    // comparison after Start is what tells which list the choice was made from.
    auto* standardMatrix = new GDitherMatrix(3, 2, standard, 600, 600, 2, 18, 0, 0);
    list->AddChild(standardMatrix);
    config->AddChild(list);
    auto* table = new MPersistentComposite(1244);
    table->AddChild(new GValueAttribute(int16_t{41}, 0));
    table->AddChild(new GValueAttribute(int16_t{43}, 0));
    config->AddChild(table);
    auto* set = new MPersistentComposite(41);
    auto* fineMatrix = new GDitherMatrix(3, 2, fine, 600, 600, 2, 18, 0, 0);
    set->AddChild(fineMatrix);
    config->AddChild(set);
    auto* physical = new GAttributeComposite(365);
    // The value comes first and the attribute id second. For set 0 composite 365 stays empty,
    // which tests an absent setting and not a zero one.
    if (c.set != 0) physical->AddChild(new GValueAttribute(c.set, 1243));
    auto* jobSettings = new GAttributeComposite(360);
    jobSettings->AddChild(physical);

    Originator originator(nullptr, 0, jobSettings);
    Job job(config);
    ASSERT_EQ(job.Start(nullptr, false, &originator), 0);
    EXPECT_EQ(job.device->GetDitherMatrix(), c.replaced ? fineMatrix : standardMatrix);
    // A count of 1 shows that the list's old matrix was exchanged and the new one not merely
    // appended.
    EXPECT_EQ(list->GetCount(), 1u);
  }
}

}  // namespace

namespace {

// A child node of the back-end that notes, for each event, whether the back-end was in a page then.
class Child : public GPeripheral {
  DRV_PERSISTENT_CLASS(Child, GPeripheral, 3991)

 public:
  Child() = default;
  // The page handlers read parent_, so an object that is to receive page events must be made with
  // this constructor; the default one leaves the pointer null.
  Child(GOstrel* parent, GState* defaults) : GPeripheral("child", defaults, nullptr, 0, 0, 6, 2), parent_(parent) {}
  uint32_t GetTransformFlags() override { return 0; }
  int16_t OnPageStart(GPageStart* c) override {
    // Noted before the base class handles the event, so the entry shows the back-end's state at
    // the moment of arrival.
    seen.push_back(std::string("PageStart:") + (parent_->IsInPage() ? "in" : "out"));
    return GPeripheral::OnPageStart(c);
  }
  int16_t OnPageEnd(GPageEnd* c) override {
    seen.push_back(std::string("PageEnd:") + (parent_->IsInPage() ? "in" : "out"));
    return GPeripheral::OnPageEnd(c);
  }
  std::vector<std::string> seen;

 private:
  GOstrel* parent_ = nullptr;
};

// "in" at both events fixes the order: at page start the back-end has already entered the page
// when the child is called, and at page end it has not yet left it.
TEST(OstrelJob, ChildrenSeePageEndsBeforeAndOtherCommandsAfterTheBackEnd) {
  Job job;
  auto* child = new Child(job.device.get(), nullptr);
  // Keeps a reference of the test's own, so that the child can still be read at the end.
  GCountedPtr hold(child);
  job.device->AddChild(child);
  ASSERT_EQ(job.Start(), 0);
  ASSERT_EQ(job.Page(), 0);
  ASSERT_EQ(job.EndPage(), 0);
  EXPECT_EQ(child->seen, (std::vector<std::string>{"PageStart:in", "PageEnd:in"}));
}

// No document is started: AddChild alone has to bring value 4 of attribute 501 into the parent's
// current and default states.
TEST(OstrelJob, ConfigurationChangeMergesTheChildsStates) {
  Job job;
  auto* defaults = new GState(243);
  defaults->SetAttribute(new GValueAttribute(4, 501));
  auto* child = new Child(job.device.get(), defaults);
  GCountedPtr hold(child);
  job.device->AddChild(child);
  const auto* merged = FindKind<GValueAttribute>(job.device->GetCurrentState(), 501);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->GetValue(), 4);
  EXPECT_NE(FindKind<GValueAttribute>(job.device->GetDefaultState(), 501), nullptr);
  // The child works on the merged states too.
  EXPECT_NE(FindKind<GValueAttribute>(child->GetCurrentState(), 501), nullptr);
}

}  // namespace

namespace {

TEST(OstrelJob, AJobThroughThePrinterNodeReadsBack) {
  xltest::ChannelLog log;
  ChannelProvider provider(log);
  GPrinter printer("printer", nullptr, ValueConfiguration({}), 0);
  // The last argument is the attribute id under which the printer node finds its page description
  // child; with another id the check below would not be sure to find the back-end.
  auto* back_end = new GOstrel("xl", nullptr, ValueConfiguration({}), attrid::kPageDescriptionNode);
  printer.AddChild(back_end);
  ASSERT_EQ(printer.GetPageDescriptionChild(), back_end);
  // Sends one command and reduces the answer to a number: the code of an error command, or 0 for
  // an answer of another kind.
  auto submit = [&printer](GCommand* command) {
    GCountedPtr answer = printer.Submit(GCountedPtr(command));
    auto* error = answer.As<GErrorCommand>();
    return error != nullptr ? static_cast<int>(error->GetCode()) : 0;
  };
  ASSERT_EQ(submit(new GDocumentStart(u"doc", "job", u"PORT1:", nullptr, new GState(246), 0)), 0);
  // Angle 90 becomes Orientation 1, and the 257 given at the page end becomes PageCopies 1.
  ASSERT_EQ(submit(new GPageStart(ValueState(256, {{265, 90}}), 0)), 0);
  ASSERT_EQ(submit(new GPageEnd(ValueState(256, {{257, 1}}), 0)), 0);
  ASSERT_EQ(submit(new GDocumentEnd(u"doc", u"PORT1:", 0)), 0);
  // The log is not cleared in this test, so its bytes run from the stream header to EndSession.
  const auto tokens = XLTokenize(log.bytes);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  EXPECT_EQ(tokens.Lines(),
            (std::vector<std::string>{
                ") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver. Version 4.2.1.8",
                "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)",
                "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)",
                "BeginPage Orientation=ubyte(1)",
                "SetClipMode ClipMode=ubyte(0)",
                "EndPage PageCopies=uint16(1)",
                "CloseDataSource",
                "EndSession",
            }));
}

}  // namespace
