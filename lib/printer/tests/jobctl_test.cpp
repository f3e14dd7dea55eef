/*
 * Drives a job controller through documents, pages and drawings and checks which hooks a recording
 * back-end at its chain gets, in what order, and which codes come back. Settings are changed
 * either in the job's tree before the device is made or in the printer's tree before the job is
 * prepared, since preparation and the document start turn them into modes and states. Table tests
 * cover who makes the copies, pass-through and the render mode. The rest cover the delayed page
 * start, the single abort after an error, the command hook, grey conversion, page scaling and the
 * watermark definition.
 */
#include "printer/jobctl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/wmrecord.h"
#include "graphics/passthru.h"
#include "jobtest.h"

namespace {

using Strings = std::vector<std::string>;
using namespace jobtest;

class JobControllerTest : public JobTest {};

// Three pages are run: one with two drawings, one with a single drawing and one with none. The
// events are compared as a whole list at the end, so a page start sent twice, late or not at all
// shows up as a wrong order.
TEST_F(JobControllerTest, PageStartWaitsForTheFirstDrawingAndCommandsKeepTheirOrder) {
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(backEnd->Events(), Strings{"OnDocumentStart"});

  device->AnnouncePage();
  // Announcing the page sends nothing yet.
  EXPECT_EQ(backEnd->Events(), Strings{"OnDocumentStart"});
  // An announced page does not count yet; the three pages below are counted by the end of the
  // document, the empty one included.
  EXPECT_EQ(device->GetPageCount(), 0u);
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->EndPage(), 0);
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->EndPage(), 0);
  // A page without drawings still starts before it ends.
  device->AnnouncePage();
  // No drawing has released the pending page start, so EndPage itself has to send it first;
  // otherwise the back-end would get a page end without a start.
  ASSERT_EQ(device->EndPage(), 0);
  ASSERT_EQ(device->EndDocument(), 0);

  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart", "DrawRectangle", "DrawRectangle", "OnPageEnd",
                                     "OnPageStart", "DrawRectangle", "OnPageEnd", "OnPageStart", "OnPageEnd",
                                     "OnDocumentEnd"}));
  EXPECT_EQ(device->GetPageCount(), 3u);
  EXPECT_EQ(device->GetJobState(), GJobController::kRunning);
  EXPECT_EQ(backEnd->jobName, "REPORT.TXT");
  ASSERT_TRUE(backEnd->documentState);
  EXPECT_EQ(backEnd->documentState->GetId(), attrid::kDocumentState);
  // One page state arrives for each page start, so the empty page has its own too.
  EXPECT_EQ(backEnd->pageStates.size(), 3u);
  EXPECT_EQ(backEnd->pageStates[0]->GetId(), attrid::kPageState);
}

// The job is prepared but no document is announced. The controller fails on its own check, and as
// the back-end has seen no document start, it gets no abort either.
TEST_F(JobControllerTest, StartWithoutAnnouncedDocumentFailsWithoutSubmitting) {
  MakeDevice();
  device->PrepareJob();
  EXPECT_EQ(device->StartJob(), jobresult::kNoDocument);
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
  EXPECT_TRUE(backEnd->Events().empty());
}

// The code of the failing hook comes back unchanged from Draw. The page start precedes the drawing
// because this is the first one on the page, and after the failure the abort takes the place of
// the page end and document end.
TEST_F(JobControllerTest, FirstErrorSendsExactlyOneJobAbortDownTheChain) {
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  backEnd->fail = {{"DrawRectangle", 7}};
  EXPECT_EQ(device->Draw(), 7);
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart", "DrawRectangle", "OnJobAbort"}));
}

// Here the error comes back as a command in the answer, not as a hook's result. Walking the list
// in order gives 0, 7, 9: the 0 is passed over, 7 becomes the result and 9 comes too late to
// change it or to cause a second abort.
TEST_F(JobControllerTest, TheFirstNonZeroCodeOfNestedErrorsCountsAndOneAbortGoes) {
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  // The back-end answers a drawing with a list holding errors 0, 7 and (nested) 9.
  auto* list = new GCommandComposite();
  // An error command with code 0 reports no error. It stands first to show that the search goes on
  // past it.
  list->AddChild(new GErrorCommand(0, nullptr, 0));
  list->AddChild(new GErrorCommand(7, nullptr, 0));
  auto* inner = new GCommandComposite();
  inner->AddChild(new GErrorCommand(9, nullptr, 0));
  list->AddChild(inner);
  backEnd->answer.Reset(list);
  backEnd->answerFor = GRectangleGraphic::kClassId;
  EXPECT_EQ(device->Draw(), 7);
  EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "OnJobAbort"), 1);
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
}

// A list is submitted as one command, yet a failure within it must stop the rest: the first
// rectangle succeeds, the second answers 6, and the third never reaches the back-end, so the
// events hold two drawings and then the abort.
TEST_F(JobControllerTest, AFailureInsideACommandListIsAnsweredAndAbortsTheJob) {
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  // Three drawings in one list; the second fails with 6.
  backEnd->fail = {{"DrawRectangle", 6}};
  // Without this the fail entry would apply to the first drawing already. Calls are counted from
  // 1.
  backEnd->failOnlyCall = 2;
  auto* list = new GCommandComposite();
  for (int i = 0; i < 3; ++i) list->AddChild(new GRectangleGraphic(GShortRect{0, 0, 10, 10}, nullptr, 0));
  EXPECT_EQ(device->SubmitChecked(list), 6);
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart", "DrawRectangle", "DrawRectangle", "OnJobAbort"}));
}

// The page start is sent on behalf of the first drawing, so its code 12 is what Draw answers. The
// rectangle must not follow, as it would land on a page the back-end never opened.
TEST_F(JobControllerTest, AFailedPageStartKeepsTheDrawingBackAndAbortsOnce) {
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  backEnd->fail = {{"OnPageStart", 12}};
  EXPECT_EQ(device->Draw(), 12);
  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart", "OnJobAbort"}));
}

// Two gates are tried in turn. The job check stops a drawing before the page start goes out, while
// the hook judges each command by itself, so the page start passes and only the rectangle is held.
// Neither refusal sends an abort, and the job keeps running.
TEST_F(JobControllerTest, JobCheckAndCommandHookHoldCommandsBack) {
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  device->jobCheck = 5;
  EXPECT_EQ(device->Draw(), 5);
  // Nothing went out, not even the page start.
  EXPECT_EQ(backEnd->Events(), Strings{"OnDocumentStart"});
  // The page start stays pending, so the next drawing that passes the check can still send it.
  EXPECT_EQ(device->IsPageStartPending(), 1);
  device->jobCheck = 0;

  class Veto : public MJobCommandHandler {
   public:
    explicit Veto(int* released) : released_(released) {}
    void OnAttach(GJobCommandHook&, int) override {}
    // Only rectangles are refused, with 9. The 0 for other commands lets the page start and the
    // pass-through below go through.
    int16_t Verdict(GCommand* c) override { return c->TypeId() == GRectangleGraphic::kClassId ? 9 : 0; }
    bool Accepts(int argument) const override { return argument == 1; }
    void OnRelease(int) override { ++*released_; }

   private:
    int* released_;
  };
  int released = 0;
  // The hook takes over the handler, which keeps a bare pointer to the local counter. The handler
  // is therefore released before the test ends and the counter goes out of scope.
  device->GetCommandHook().Attach(std::make_unique<Veto>(&released), 0);
  EXPECT_EQ(device->Draw(), 9);
  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart"}));
  EXPECT_EQ(device->GetJobState(), GJobController::kRunning);

  // A pass-through that suspends the hook lets everything through up to and including itself.
  const uint8_t bytes[] = {0x41, 0x42};
  EXPECT_EQ(device->SendPassThrough(bytes, 2, classid::kOstrel, 0, 1, 1), 0);
  EXPECT_FALSE(device->GetCommandHook().IsSuspended());
  // The suspension covered just the pass-through, so the same handler refuses rectangles again.
  EXPECT_EQ(device->Draw(), 9);

  // The argument 1 is the one the handler accepts. The release answers 1, later ones answer 2, and
  // the counter stays at 1, so the handler is told just once. After that a rectangle gets through.
  EXPECT_EQ(device->GetCommandHook().Release(1), 1);
  EXPECT_EQ(device->GetCommandHook().Release(0), 2);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(device->GetCommandHook().Release(0), 2);
  EXPECT_EQ(device->Draw(), 0);
  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart", "OnPassThrough", "DrawRectangle"}));
}

// The back-end is switched off between the jobs to make the reset visible. The list of calls runs
// on over both jobs, so two document starts mean one for each.
TEST_F(JobControllerTest, ASecondJobResetsTheUsedChainFirst) {
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  backEnd->Deactivate();
  ASSERT_EQ(Start(u"second"), 0);
  // The reset made the back-end active again, so it saw the second document start.
  EXPECT_TRUE(backEnd->IsActive());
  EXPECT_EQ(std::count(backEnd->calls.begin(), backEnd->calls.end(), "OnDocumentStart"), 2);
}

// ---- copies ----------------------------------------------------------------------------------------------

struct CopiesCase {
  // The names differ from the attributes they are written to: mopier goes to kPrinterCollates and
  // hardwareCollate to kPrinterMakesCopies. The printer makes the copies when mopier is set
  // together with collate, hardwareCollate or two-sided printing; otherwise the driver does.
  int16_t mopier, collate, hardwareCollate, copies;
  // In each row the product of these two equals the copies asked for, for example 1 x 3 or 3 x 1.
  // If both sides repeated the job, 3 copies would come out as 9.
  int16_t printerCopies, driverCopies;
  int16_t duplex = 0;  // 0 one-sided, 2 two-sided on the long edge
};

class CopiesTest : public JobTest, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(CopiesTest, ThePrinterOrTheDriverMakesTheCopies) {
  const CopiesCase& c = GetParam();
  Setting(settings->FindById(attrid::kPhysicalSettings), attrid::kPrinterCollates)->SetValue(c.mopier);
  Setting(settings->FindById(attrid::kPhysicalSettings), attrid::kPrinterMakesCopies)->SetValue(c.hardwareCollate);
  Setting(settings->FindById(attrid::kPrintingDocument), attrid::kCollate)->SetValue(c.collate);
  Setting(settings->FindById(attrid::kPrintingDocument), attrid::kCopies)->SetValue(c.copies);
  Setting(settings->FindById(attrid::kPrinting), attrid::kDuplex)->SetValue(c.duplex);
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->EndPage(), 0);

  // The document start carries the printer's copies, every page end the driver's.
  EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kPrinterCopies)->GetValue(), c.printerCopies);
  // The number asked for travels along unchanged, whichever side makes the copies.
  EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kCopies)->GetValue(), c.copies);
  ASSERT_EQ(backEnd->pageEndStates.size(), 1u);
  EXPECT_EQ(Setting(backEnd->pageEndStates[0].Get(), attrid::kDriverCopies)->GetValue(), c.driverCopies);
}

INSTANTIATE_TEST_SUITE_P(Table, CopiesTest,
                         ::testing::Values(CopiesCase{0, 0, 0, 3, 1, 3},  // no mopier: the driver repeats
                                           CopiesCase{1, 0, 0, 3, 1, 3},  // mopier without collation
                                           CopiesCase{1, 1, 0, 3, 3, 1},  // collated in the printer
                                           CopiesCase{1, 0, 1, 4, 4, 1},  // hardware collation installed
                                           CopiesCase{0, 1, 1, 2, 1, 2},
                                           // two-sided: a page's own copies would print on its back, so
                                           // the printer makes collated sets whatever the choice
                                           CopiesCase{1, 0, 0, 3, 3, 1, 2},
                                           CopiesCase{1, 1, 0, 3, 3, 1, 2}));

// The range of 1 to 99 is put into the root's own configuration, and the root is told of the
// change before the job is prepared. SetCopies hands back the value it replaces and puts the
// stored one into its second argument: the request for 3 returns 1, then 150 returns 3 and stores
// 99.
TEST_F(JobControllerTest, SetCopiesClampsTheRequest) {
  MakeDevice();
  auto* config = static_cast<GPeripheralComposite*>(device->GetChainRoot())->GetOwnConfiguration();
  config->AddChild(new GRangeAttribute(1, 99, 1, 1, attrid::kCopiesRange));
  static_cast<GPeripheral*>(device->GetChainRoot())->OnConfigurationChanged(nullptr);
  device->PrepareJob();
  struct {
    int32_t requested;
    int16_t stored;
  } cases[] = {{-5, 1}, {0, 1}, {3, 3}, {150, 99}};  // at least one copy
  int16_t previous = 1;
  for (const auto& c : cases) {
    // No request is stored as -1, so an output that SetCopies left untouched would show.
    int16_t out = -1;
    EXPECT_EQ(device->SetCopies(c.requested, out), previous) << c.requested;
    EXPECT_EQ(out, c.stored) << c.requested;
    EXPECT_EQ(Setting(Sub(attrid::kPrintingDocument), attrid::kCopies)->GetValue(), c.stored);
    // Without a mopier the driver makes them.
    EXPECT_EQ(Setting(Sub(attrid::kPrintingPage), attrid::kDriverCopies)->GetValue(), c.stored);
    previous = c.stored;
  }
}

// ---- preparation -----------------------------------------------------------------------------------------

struct PassThroughCase {
  // The number in the name is that of kPassThroughPolicy; 561 and 562 below are kProtocolClass and
  // kProtocolRevision. The results come in two sets only: with pass-through class 3, revision 0
  // and "PCL XL", without it class 2, revision 1 and "none".
  int16_t setting1115;
  int32_t data;  // -1: no printer data
  int16_t mode561Before;
  int passThrough;
  int16_t mode561, flag562;
  const char* protocol;
};

class PassThroughTest : public JobTest, public ::testing::WithParamInterface<PassThroughCase> {};

TEST_P(PassThroughTest, PrinterDataAndSetting1115DecidePassThrough) {
  const PassThroughCase& c = GetParam();
  MakeDevice();
  GObject* printer = device->GetPrinterSettings();
  printer->AddChild(Value(attrid::kPassThroughPolicy, c.setting1115));
  printer->AddChild(Value(attrid::kProtocolClass, c.mode561Before));
  // Neither outcome leaves a 9, so every row proves that preparation writes the revision.
  printer->AddChild(Value(attrid::kProtocolRevision, 9));
  printer->AddChild(Text(attrid::kPassThroughLanguage, "none"));
  if (c.data >= 0) {
    ASSERT_TRUE(os->SetPrinterDataDword(device.get(), u"PassThrough", static_cast<DWORD>(c.data)));
  }
  device->PrepareJob();
  EXPECT_EQ(device->IsPassThrough(), c.passThrough);
  EXPECT_EQ(Setting(printer, attrid::kProtocolClass)->GetValue(), c.mode561);
  EXPECT_EQ(Setting(printer, attrid::kProtocolRevision)->GetValue(), c.flag562);
  EXPECT_EQ(FindKind<GStringAttribute>(printer, attrid::kPassThroughLanguage)->GetString(), c.protocol);
}

INSTANTIATE_TEST_SUITE_P(Table, PassThroughTest,
                         ::testing::Values(PassThroughCase{0, -1, 2, 0, 2, 1, "none"},
                                           PassThroughCase{0, 1, 2, 1, 3, 0, "PCL XL"},
                                           PassThroughCase{1, 7, 2, 1, 3, 0, "PCL XL"},
                                           PassThroughCase{1, 7, 4, 1, 2, 1, "none"},
                                           PassThroughCase{1, 0, 3, 0, 2, 1, "none"},
                                           // Only the low 16 bits of the data count.
                                           PassThroughCase{1, 0x10000, 3, 0, 2, 1, "none"},
                                           PassThroughCase{2, 1, 3, 0, 2, 1, "none"}));

// This test sets no printer data, and still the other back-end class gets pass-through. The
// capability is added afterwards and takes effect with the second PrepareJob, which shows that the
// decision is made anew each time.
TEST_F(JobControllerTest, OtherBackEndsPassThroughUnlessTheCapabilityForbidsIt) {
  MakeDevice();
  backEnd->kind = classid::kPcl5e;
  device->PrepareJob();
  EXPECT_EQ(device->IsPassThrough(), 1);
  EXPECT_EQ(device->GetBackEndClass(), classid::kPcl5e);
  device->GetPrinterSettings()->FindById(attrid::kCapabilityList)->AddChild(new GCapabilities(565, 8, 0));
  device->PrepareJob();
  EXPECT_EQ(device->IsPassThrough(), 0);
}

struct RenderCase {
  int16_t setting255;  // -1: absent
  int appFlags;
  // This matters when both 0x400000 and 0x04000000 are set: the mode is 3 without the capability
  // and 2 with it. In the last row 0x08000000 gives 3 although the capability is there.
  bool capability136Bit1;
  int16_t mode;
};

class RenderModeTest : public JobTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderModeTest, SettingFlagsAndCapabilitiesChooseTheRenderMode) {
  const RenderCase& c = GetParam();
  // For -1 no attribute is added at all, so those rows test a missing setting and not a strange
  // value; with no flags the mode is then 1.
  if (c.setting255 >= 0)
    settings->FindById(attrid::kPrintingDocument)->AddChild(Value(attrid::kRenderMode, c.setting255));
  MakeDevice();
  if (c.capability136Bit1)
    device->GetPrinterSettings()->FindById(attrid::kCapabilityList)->AddChild(new GCapabilities(136, 8, 1));
  device->SetFlags(c.appFlags);
  device->PrepareJob();
  EXPECT_EQ(device->GetRenderMode(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderModeTest,
                         ::testing::Values(RenderCase{-1, 0, false, 1}, RenderCase{2, 0, false, 2},
                                           RenderCase{7, 0x200000, false, 3}, RenderCase{-1, 0x400000, false, 2},
                                           RenderCase{-1, 0x400000 | 0x04000000, false, 3},
                                           RenderCase{-1, 0x400000 | 0x04000000, true, 2},
                                           RenderCase{1, 0x08000000, true, 3}));

// A method is used only when the configuration holds what it needs: 2 finds the weights, while 1
// has no tables at first and falls back to luminance. Once full-sized tables are added and the
// root is told, the document start can choose them.
TEST_F(JobControllerTest, GreyRoutineFollowsTheHalftoneAndTheRootConfiguration) {
  MakeDevice();
  auto* root = static_cast<GPeripheralComposite*>(device->GetChainRoot());
  const std::string weights("\x01\x02\x03\x04", 4);
  root->GetOwnConfiguration()->AddChild(
      Group(attrid::kGrayEntry, {new GStringAttribute(weights, attrid::kGrayWeights)}));
  root->OnConfigurationChanged(nullptr);
  device->SelectGrayMethod(2);
  EXPECT_EQ(device->GetGrayMethod(), GGrayRoutine::kWeighted);
  // No tables in the configuration: luminance.
  device->SelectGrayMethod(1);
  EXPECT_EQ(device->GetGrayMethod(), GGrayRoutine::kLuminance);
  // Method 2 is chosen again first, so that the unknown 5 has to change something; otherwise the
  // luminance left from the step before would hide a call that did nothing.
  device->SelectGrayMethod(2);
  device->SelectGrayMethod(5);
  EXPECT_EQ(device->GetGrayMethod(), GGrayRoutine::kLuminance);

  // Halftone 22 of the printing document asks for the tables when the document starts.
  root->GetOwnConfiguration()
      ->FindById(attrid::kGrayEntry)
      ->AddChild(new GStringAttribute(std::string(GGrayConverter::kTableBytes, '\x10'), attrid::kGrayTables));
  root->OnConfigurationChanged(nullptr);
  Sub(attrid::kPrintingDocument)->AddChild(Value(attrid::kDitherKey, 22));
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(device->GetGrayMethod(), GGrayRoutine::kTables);
  EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kDitherKey)->GetValue(), 22);
}

TEST_F(JobControllerTest, ChainScalingQueriesTheRootOncePerPageThroughNoCommands) {
  MakeDevice();
  backEnd->scale = GPageScale{0.5f, 0.5f};
  device->GetPrinterSettings()->FindById(attrid::kCapabilityList)->AddChild(new GCapabilities(135, 8));
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(device->GetChainPageScaling(), 1);
  device->AnnouncePage();
  // A no-command prints nothing but still counts as the first use of the page, so it releases the
  // pending page start and has the scale asked for.
  EXPECT_EQ(device->SubmitNoCommand(), 0);
  // The page start went, with the scale asked for; the no-command stopped at the root.
  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart"}));
  // An exact comparison is fine here, as 0.5 has an exact binary form.
  EXPECT_EQ(device->GetPageScalePair().x, 0.5f);
  EXPECT_EQ(device->IsPageScaled(), 1);
  EXPECT_EQ(device->SubmitNoCommand(), 0);
  ASSERT_EQ(device->EndPage(), 0);
  // The end of the page forgets the cached flags, so the next page asks the chain afresh.
  EXPECT_EQ(device->GetCachedTransformFlags(), GJobController::kTransformNotAsked);
  // No page has been announced since the last one ended, so this must not start one: the events
  // still hold a single page start.
  EXPECT_EQ(device->SubmitNoCommand(), 0);
  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart", "OnPageEnd"}));

  // The printer scales itself: capability 135 with bit 1 in vector mode switches the chain's scaling off.
  device->GetPrinterSettings()->FindById(attrid::kCapabilityList)->RemoveAll();
  device->GetPrinterSettings()->FindById(attrid::kCapabilityList)->AddChild(new GCapabilities(135, 8, 1));
  device->PrepareJob();
  EXPECT_EQ(device->GetChainPageScaling(), 0);
}

// Names are compared with their case, so "LPT1:" gives 1 but "lpt1:" gives 3, the same as "FILE:".
// Each row makes a new device because the port is given when it is made.
TEST_F(JobControllerTest, PortKindAndDeviceValueReachTheDocumentState) {
  struct {
    std::u16string port;
    int16_t kind;
  } cases[] = {{u"USB001", 1}, {u"LPT1:", 1}, {u"DOT4_001", 1}, {u"lpt1:", 3}, {u"FILE:", 3}};
  for (const auto& c : cases) {
    MakeDevice(c.port);
    device->SetDeviceValue(77);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kPortKind)->GetValue(), c.kind);
    EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kDeviceValue)->GetValue(), 77);
    // No watermark: the composite 379 with pages 2.
    GObject* watermark = backEnd->documentState->FindById(attrid::kWatermark);
    ASSERT_NE(watermark, nullptr);
    EXPECT_EQ(Setting(watermark, attrid::kWatermarkPages)->GetValue(), 2);
  }
}

// The job's watermark chooses a record of the list by its name (383, with 381 = 0); the definition the
// chain gets is a copy of that record within bounds, with the job's pages and 381 = 0 added.
TEST_F(JobControllerTest, WatermarkDefinitionIsTheListsRecordTheJobNames) {
  GObject* list = settings->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
  list->AddChild(Group(attrid::kWatermarkRecord, {Text(attrid::kWatermarkText, "Nameless"), Value(attrid::kWatermarkNumber, 7)}));
  // This record carries pages of its own, and 2 means no watermark. The row asking for pages 0
  // must get 0, so it shows that the job's value replaces the record's.
  list->AddChild(Group(attrid::kWatermarkRecord, {Text(attrid::kWatermarkEntryName, "Draft"), Text(attrid::kWatermarkText, "Draft"),
                                                  Value(attrid::kWatermarkSize, 220), Value(attrid::kWatermarkPages, 2)}));
  list->AddChild(Group(attrid::kWatermarkRecord, {Text(attrid::kWatermarkEntryName, "Secret"), Text(attrid::kWatermarkText, "Secret"),
                                                  Value(attrid::kWatermarkSize, 30)}));
  const struct {
    const char* name;
    // Each row has its own object, since it becomes a child of that row's watermark group and goes
    // when the next row drops the group.
    GObject* source;  // 381, none: missing
    int16_t pages;
    const char* found;  // the record's message; none: no watermark
  } cases[] = {
      {"Secret", Value(attrid::kWatermarkSource, 0), 1, "Secret"},
      {"Draft", Value(attrid::kWatermarkSource, 0), 0, "Draft"},
      {"Draft", Value(attrid::kWatermarkSource, 0), 2, nullptr},      // no pages
      {"draft", Value(attrid::kWatermarkSource, 0), 0, nullptr},      // names are exact
      {"", Value(attrid::kWatermarkSource, 0), 0, nullptr},           // none chosen
      {"Nameless", Value(attrid::kWatermarkSource, 0), 0, nullptr},   // a record without a name is never chosen
      {"Draft", Value(attrid::kWatermarkSource, 1), 0, nullptr},      // not taken from the list
      {"Draft", nullptr, 0, nullptr},
      {"Draft", Text(attrid::kWatermarkSource, "Draft"), 0, nullptr},
  };
  GObject* document = settings->FindById(attrid::kPrintingDocument);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.pages));
    // The group of the row before must go first, or a search by id could still find it.
    if (GObject* old = document->RemoveById(attrid::kWatermark)) DropObject(old);
    auto* watermark = Group(attrid::kWatermark, {Value(attrid::kWatermarkPages, c.pages),
                                                 Text(attrid::kWatermarkChosenName, c.name)});
    if (c.source != nullptr) watermark->AddChild(c.source);
    document->AddChild(watermark);
    MakeDevice();
    // This answer depends on the job's pages alone: it is 1 for "draft" too, although no record
    // matches and the definition below comes out empty.
    EXPECT_EQ(device->IsWatermarkOn(), c.pages != 2 ? 1 : 0);
    GCountedPtr found(device->GetWatermarkAttribute());
    EXPECT_EQ(found->GetId(), attrid::kWatermark);
    if (c.found == nullptr) {
      // No watermark: the definition of no pages.
      EXPECT_EQ(found->GetCount(), 1u);
      EXPECT_EQ(Setting(found.Get(), attrid::kWatermarkPages)->GetValue(), 2);
      continue;
    }
    auto* text = FindKind<GStringAttribute>(found.Get(), attrid::kWatermarkText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetString(), c.found);
    // The job's pages replace any the record carries; 381 = 0 says the definition holds its watermark.
    EXPECT_EQ(Setting(found.Get(), attrid::kWatermarkPages)->GetValue(), c.pages);
    EXPECT_EQ(Setting(found.Get(), attrid::kWatermarkSource)->GetValue(), 0);
  }
  // The list is left as it was.
  EXPECT_EQ(list->GetCount(), 3u);
  // A shared record would now hold the pages of a job, so the 2 still in place shows that the
  // changes went to a copy.
  EXPECT_EQ(Setting(wmrecord::FindRecord(list, "Draft"), attrid::kWatermarkPages)->GetValue(), 2);
}

// A record from the stores is brought within bounds in the job's copy: message and names cut, the angle
// to 0-360 and the size into the printer's range of sizes.
TEST_F(JobControllerTest, TheWatermarkDefinitionIsWithinBounds) {
  const std::string longName(40, 'N');
  GObject* list = settings->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
  list->AddChild(Group(attrid::kWatermarkRecord,
                       {Text(attrid::kWatermarkEntryName, longName.c_str()), Text(attrid::kWatermarkText, std::string(300, 'T').c_str()),
                        Text(attrid::kWatermarkFont, std::string(40, 'F').c_str()), Value(attrid::kWatermarkSize, 999),
                        Value(attrid::kWatermarkAngle, 400)}));
  // The job names the record by the longer name a DEVMODE may carry: what counts is the stored length.
  settings->FindById(attrid::kPrintingDocument)
      ->AddChild(Group(attrid::kWatermark, {Value(attrid::kWatermarkSource, 0), Value(attrid::kWatermarkPages, 0),
                                            Text(attrid::kWatermarkChosenName, (longName + "...").c_str())}));
  MakeDevice();
  // The range is added after the device is made, so the limit has to be read when the definition
  // is asked for.
  device->GetChainRoot()->GetConfiguration()->AddChild(new GRangeAttribute(6, 300, 1, 80, attrid::kWatermarkSizeRange));
  GCountedPtr found(device->GetWatermarkAttribute());
  EXPECT_EQ(FindKind<GStringAttribute>(found.Get(), attrid::kWatermarkText)->GetString(), std::string(255, 'T'));
  EXPECT_EQ(FindKind<GStringAttribute>(found.Get(), attrid::kWatermarkEntryName)->GetString(), std::string(31, 'N'));
  EXPECT_EQ(FindKind<GStringAttribute>(found.Get(), attrid::kWatermarkFont)->GetString(), std::string(31, 'F'));
  EXPECT_EQ(Setting(found.Get(), attrid::kWatermarkSize)->GetValue(), 300);
  EXPECT_EQ(Setting(found.Get(), attrid::kWatermarkAngle)->GetValue(), 360);
  // The stored record keeps what it holds.
  EXPECT_EQ(Setting(wmrecord::FindRecord(list, longName), attrid::kWatermarkSize)->GetValue(), 999);
}

}  // namespace
