// A whole job from the controller through the chain root and the printer node to a memory channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/provider.h"
#include "graphics/outstrm.h"
#include "jobtest.h"
#include "printer/printer.h"

namespace {

using Strings = std::vector<std::string>;
using namespace jobtest;

// Results live here rather than in the channel because the job destroys the channel before the
// test reads them. live goes up in the channel's constructor and down in its destructor, so 0
// after a job means each channel made is gone.
struct ChannelRecord {
  std::string bytes;
  std::u16string openedAs;
  GJobController* device = nullptr;
  int made = 0;
  int live = 0;
  int aborted = 0;
};
// Points at the running fixture's record between SetUp and TearDown. GMemoryChannel uses it
// unchecked, even in its destructor, so a channel must not outlive this setting.
ChannelRecord* g_channel = nullptr;

class GMemoryChannel : public GOutputStream {
 public:
  explicit GMemoryChannel(std::u16string name) : GOutputStream(std::move(name)) { ++g_channel->live; }
  ~GMemoryChannel() override { --g_channel->live; }
  int16_t Open(std::u16string_view document) override {
    g_channel->openedAs = document;
    return GOutputStream::Open(document);
  }
  // Takes the whole block and reports it as written, so callers never see a short write; the bytes
  // stay in arrival order.
  int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) override {
    g_channel->bytes.append(static_cast<const char*>(data), length);
    written = length;
    return 0;
  }
  int16_t Abort() override {
    ++g_channel->aborted;
    return GOutputStream::Abort();
  }
  int IsUsable() const override { return 1; }
};

class GMemoryProvider : public GProvider {
 public:
  uint32_t GetCapabilities() const override { return 1; }
  // Hands out a bare new channel; the caller has to delete it, which the tests check through live.
  GOutputStream* CreateChannel(GJobController* device, const std::string&, uint32_t,
                               const std::u16string& port) override {
    ++g_channel->made;
    g_channel->device = device;
    return new GMemoryChannel(port);
  }
};

// Writes one byte per event into the job's channel: the back-end (101) and the job-language node (106).
class GWritingNode : public GRecordingBackEnd {
 public:
  // base fills the high half of each byte and the event the low half: 0xB0 with a drawing, 0x05,
  // gives 0xB5, while the job-language node writes 0xA0 and up.
  GWritingNode(int32_t id, uint8_t base, bool device) : base_(base), device_(device) {
    SetId(id);
    SetName(id == attrid::kPageDescriptionNode ? "PCLXL" : "PJL");
  }
  // Both nodes share the recording base class, so with device_ false this one denies the two
  // device ids itself; otherwise the job-language node would also answer as a back-end.
  bool IsKindOf(ClassId id) const override {
    if (!device_ && (id == classid::kPdlDevice || id == kind)) return false;
    return GRecordingBackEnd::IsKindOf(id);
  }
  // The channel has to be fetched before Put, which drops the byte without one. The byte is
  // written whatever the base class returns.
  int16_t OnDocumentStart(GDocumentStart* c) override {
    channel_ = c->GetOutputChannel();
    const int16_t r = GRecordingBackEnd::OnDocumentStart(c);
    Put(0x01);
    return r;
  }
  // The end byte must go out before the pointer is cleared, and the pointer must not be kept,
  // since the channel is destroyed at the end of the job.
  int16_t OnDocumentEnd(GDocumentEnd* c) override {
    Put(0x02);
    channel_ = nullptr;
    return GRecordingBackEnd::OnDocumentEnd(c);
  }
  int16_t OnPageStart(GPageStart* c) override {
    const int16_t r = GRecordingBackEnd::OnPageStart(c);
    Put(0x03);
    return r;
  }
  int16_t OnPageEnd(GPageEnd* c) override {
    Put(0x04);
    return GRecordingBackEnd::OnPageEnd(c);
  }
  // A drawing that fails leaves no byte, so the channel shows the successful drawings while the
  // event list shows the attempts too.
  int16_t DrawRectangle(GRectangleGraphic* g) override {
    const int16_t r = GRecordingBackEnd::DrawRectangle(g);
    if (r == 0) Put(0x05);
    return r;
  }
  // Clears the pointer without writing, so an aborted job gets no closing byte from either node.
  int16_t OnJobAbort(GJobAbort* c) override {
    channel_ = nullptr;
    return GRecordingBackEnd::OnJobAbort(c);
  }

 private:
  void Put(uint8_t low) {
    if (channel_ == nullptr) return;
    const std::string byte(1, static_cast<char>(base_ | low));
    uint32_t written = 0;
    channel_->Write(byte, written);
  }
  uint8_t base_;
  bool device_;
  // Borrowed from the document start command and never deleted here; null outside a document.
  GOutputStream* channel_ = nullptr;
};

class JobFlowTest : public JobTest {
 protected:
  // The record and the provider must be in place before a job starts, because that is when the
  // channel is created. MakeDevice builds a chain of its own, which the Reset at the end replaces
  // with this one.
  void SetUp() override {
    JobTest::SetUp();
    g_channel = &channel;
    ASSERT_EQ(GetProviderRegistry().Register(&provider, "Memory"), 0);
    MakeDevice();
    // The chain: root -> printer node 76 -> job-language node 106 and back-end 101.
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    auto* printer = new GPrinter("printer", nullptr, nullptr, attrid::kPrinterNode);
    // backEnd, the base fixture's pointer, must name the same node as pdl, or it would still point
    // into the chain that is replaced below.
    backEnd = pdl = new GWritingNode(attrid::kPageDescriptionNode, 0xB0, true);
    pjl = new GWritingNode(attrid::kJobLanguageNode, 0xA0, false);
    printer->AddChild(pdl);
    printer->AddChild(pjl);
    root->AddChild(printer);
    device->chainRoot.Reset(root);
  }
  // The device goes first: a test that stopped halfway may leave it with an open channel, whose
  // destructor still needs g_channel. The provider is a fixture member, so it is unregistered
  // before the fixture is destroyed.
  void TearDown() override {
    device.reset();
    GetProviderRegistry().Unregister("Memory");
    g_channel = nullptr;
    JobTest::TearDown();
  }

  ChannelRecord channel;
  GMemoryProvider provider;
  GWritingNode* pdl = nullptr;
  GWritingNode* pjl = nullptr;
};

TEST_F(JobFlowTest, AJobReachesTheChannelInOrder) {
  ASSERT_EQ(Start(u"C:\\docs\\Quarterly.txt"), 0);
  EXPECT_EQ(channel.made, 1);
  EXPECT_EQ(channel.device, device.get());
  EXPECT_EQ(channel.openedAs, u"C:\\docs\\Quarterly.txt");
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->EndPage(), 0);
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->EndPage(), 0);
  ASSERT_EQ(device->EndDocument(), 0);

  // Header, document start, page 1 with two drawings, page 2 with one (the page ends reach the back-end,
  // then the job-language node), document end, trailer.
  EXPECT_EQ(Hex(channel.bytes), "a1b1" "b3b5b5b4a4" "b3b5b4a4" "b2a2");
  // The channel is already gone after EndDocument, while the device still exists.
  EXPECT_EQ(channel.live, 0);
  EXPECT_EQ(channel.aborted, 0);
  EXPECT_EQ(pdl->jobName, "QUARTERLY.TXT");
  // Page starts and drawings are missing here because they stay with the back-end; page ends reach
  // both nodes.
  EXPECT_EQ(pjl->Events(), (Strings{"OnDocumentStart", "OnPageEnd", "OnPageEnd", "OnDocumentEnd"}));
}

TEST_F(JobFlowTest, TheFirstErrorAbortsTheJobOnceAndTheChannelGoes) {
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  // Set only after one good drawing, so the next one returns 31 in the middle of an open page.
  pdl->fail = {{"DrawRectangle", 31}};
  EXPECT_EQ(device->Draw(), 31);
  EXPECT_EQ(device->GetJobState(), GJobController::kFailed);
  // The failed drawing is recorded as well, and the abort follows it directly: neither a page end
  // nor a document end is sent.
  EXPECT_EQ(pdl->Events(), (Strings{"OnDocumentStart", "OnPageStart", "DrawRectangle", "DrawRectangle", "OnJobAbort"}));
  EXPECT_EQ(pjl->Events(), (Strings{"OnDocumentStart", "OnJobAbort"}));
  EXPECT_EQ(channel.aborted, 1);
  EXPECT_EQ(channel.live, 0);
  // Header a1, document b1, page b3 and the first drawing b5; the failed drawing and the abort add
  // nothing.
  EXPECT_EQ(Hex(channel.bytes), "a1b1b3b5");
}

TEST_F(JobFlowTest, CopiesTheDriverRepeatsTravelWithEveryPageEnd) {
  Setting(Sub(attrid::kPrintingDocument), attrid::kCopies)->SetValue(2);
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->EndPage(), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  // The page is sent once, not twice: its page end carries 2 as the driver's copies while the
  // printer's copies stay at 1, so the two counts do not multiply.
  ASSERT_EQ(pdl->pageEndStates.size(), 1u);
  EXPECT_EQ(Setting(pdl->pageEndStates[0].Get(), attrid::kDriverCopies)->GetValue(), 2);
  EXPECT_EQ(Setting(pdl->documentState.Get(), attrid::kPrinterCopies)->GetValue(), 1);
}

TEST_F(JobFlowTest, LetterheadAddsABlankPageOnTheChannel) {
  Setting(Sub(attrid::kPhysicalSettings), attrid::kLetterhead)->SetValue(1);
  FindKind<GStringAttribute>(Sub(attrid::kPrintingDocument), attrid::kMediaType)->SetString("Letterhead");
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  ASSERT_EQ(device->EndPage(), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  // The second page is b3 b4 a4, with no b5 because nothing is drawn on it, and it comes before
  // the document end b2.
  EXPECT_EQ(Hex(channel.bytes), "a1b1" "b3b5b4a4" "b3b4a4" "b2a2");
}

}  // namespace
