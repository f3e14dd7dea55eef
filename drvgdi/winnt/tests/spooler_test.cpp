// The job's output through the "Basic Spooler" provider: the spooler stream on a printer of the
// platform's spooler, and the file stream of a job without a device.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/objstream.h"
#include "core/provider.h"
#include "support/platform_fixture.h"
#include "winnt/fileostr.h"
#include "winnt/platnt.h"
#include "winnt/spoolprv.h"
#include "winnt/spoolstr.h"
#include "winplat/control.h"
#include "winplat/files.h"
#include "winplat/spooler.h"

namespace {

const std::u16string kPrinterSpooler = u"Trevan 5150";
const std::u16string kPort = u"IP_10.0.0.7";

// Stands for a job's device: the platform services answer its printer handle and port name.
class GTestPlatform final : public GPlatformNT {
 public:
  // Opened in SetUp and closed in TearDown; the platform only hands it out.
  HANDLE printer = nullptr;

 protected:
  // The controller argument is ignored, which lets the tests pass a pointer that is no real
  // controller.
  HANDLE GetDevicePrinterHandle(GJobController*) override { return printer; }
  std::u16string GetDevicePortName(GJobController*) override { return kPort; }
};

class SpoolerTest : public drvtest::PlatformFixture {
 protected:
  // The order matters: the printer must exist before it can be opened, and the handle must be open
  // before a document can start on it.
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    winplat::control::PrinterSetup setup;
    setup.name = kPrinterSpooler;
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = kPort;
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    platform = new GTestPlatform();
    // OpenPrinterW takes a writable string, so it gets a local copy of the constant name.
    std::u16string name = kPrinterSpooler;
    ASSERT_TRUE(OpenPrinterW(name.data(), &platform->printer, nullptr));
    std::u16string document = u"Report";
    DOC_INFO_1W doc{document.data(), nullptr, nullptr};
    // The fixture starts the document, not the stream. Everything a stream writes goes into this
    // one document until FinishJob ends it. StartDocPrinterW answers 0 when it fails.
    ASSERT_NE(StartDocPrinterW(platform->printer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    // The registry is given the address of a fixture member, so TearDown has to unregister it
    // before the fixture is destroyed.
    ASSERT_EQ(GetProviderRegistry().Register(&provider, GSpoolerProvider::kRegisteredName), 0);
  }
  void TearDown() override {
    GetProviderRegistry().Unregister(GSpoolerProvider::kRegisteredName);
    // The handle is kept in the platform, so it is closed before the platform is deleted. It is
    // still null if opening the printer failed.
    if (platform->printer != nullptr) ClosePrinter(platform->printer);
    delete platform;
    drvtest::PlatformFixture::TearDown();
  }
  // Ends the document and answers the job the spooler kept.
  winplat::control::Job FinishJob() {
    // Ending the document comes first, so that the job is complete when it is read.
    EndDocPrinter(platform->printer);
    const auto jobs = winplat::control::Jobs();
    EXPECT_EQ(jobs.size(), 1u);
    // The size check above does not stop the test, so an empty list answers a blank job instead of
    // calling back() on it.
    return jobs.empty() ? winplat::control::Job{} : jobs.back();
  }
  // A channel for a job that has a device, as the printer node asks for one.
  std::unique_ptr<GOutputStream> DeviceChannel() {
    return std::unique_ptr<GOutputStream>(GetProviderRegistry().CreateChannel(Device(), kPort, 0));
  }
  // Only the difference between null and non-null matters here: with a controller the provider
  // makes a spooler stream, and without one a file stream. The address of a static variable is
  // enough for that.
  static GJobController* Device() {
    static int token;
    return reinterpret_cast<GJobController*>(&token);  // never looked into
  }
  // Expects the write to succeed and answers the count taken, which the caller compares. A literal
  // converted to string_view ends at its first zero byte, so the texts passed here contain none.
  static uint32_t WriteText(GOutputStream& s, std::string_view text) {
    uint32_t written = 0;
    EXPECT_EQ(s.Write(text, written), 0);
    return written;
  }

  GTestPlatform* platform = nullptr;
  GSpoolerProvider provider;
};

TEST_F(SpoolerTest, AJobReachesTheSpoolerWithItsBytesAndPageEnds) {
  auto channel = DeviceChannel();
  auto* stream = dynamic_cast<GSpoolerStream*>(channel.get());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetName(), kPort);
  EXPECT_EQ(stream->GetPrinterHandle(), platform->printer);
  EXPECT_EQ(stream->IsUsable(), 1);

  // Opening goes straight to the in-page state, so a job can write at once.
  ASSERT_EQ(stream->Open(u"Report"), 0);
  EXPECT_EQ(stream->GetState(), GOutputStream::kInPage);  // the first write needs no page begin
  EXPECT_EQ(WriteText(*stream, "\x1B%-12345X"), 9u);
  EXPECT_EQ(WriteText(*stream, ") QX-PCL XL;2;0\n"), 16u);
  EXPECT_EQ(stream->EndPage(), 0);
  EXPECT_EQ(stream->GetState(), GOutputStream::kOpen);
  EXPECT_EQ(stream->EndPage(), 0);  // only open: no page end reaches the spooler
  EXPECT_EQ(WriteText(*stream, "\x41\x42"), 2u);  // begins the next page by itself
  // Closing ends the page that the last write began, which gives the second page end below.
  EXPECT_EQ(stream->Close(), 0);
  EXPECT_EQ(stream->IsClosed(), 1);

  const auto job = FinishJob();
  EXPECT_EQ(job.bytes, std::vector<BYTE>({0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x29, 0x20,
                                          0x51, 0x58, 0x2D, 0x50, 0x43, 0x4C, 0x20, 0x58, 0x4C, 0x3B, 0x32,
                                          0x3B, 0x30, 0x0A, 0x41, 0x42}));
  // Page ends are recorded as byte positions: 9 + 16 = 25 for the first page and 25 + 2 = 27 for
  // the second. Had the EndPage in the open state been passed on, 25 would appear twice.
  EXPECT_EQ(job.pageEnds, std::vector<uint64_t>({25, 27}));
}

TEST_F(SpoolerTest, AShortWriteAnswers5WithTheCountTaken) {
  auto channel = DeviceChannel();
  ASSERT_EQ(channel->Open(u"Report"), 0);
  const std::string bytes(200, 'x');
  // The spooler takes only 100 of the 200 bytes. The stream answers an error but still reports the
  // 100, so a caller can tell how much went out.
  winplat::control::InjectShortWrite(100);
  uint32_t written = 0;
  EXPECT_EQ(channel->WriteBytes(bytes.data(), 200, written), GSpoolerStream::kWriteFailed);
  EXPECT_EQ(written, 100u);
  // This fault takes no bytes at all, so the count is 0. It affects one write only, and the stream
  // stays usable for the next.
  winplat::control::InjectFault(winplat::control::Fault::WritePrinter);
  EXPECT_EQ(channel->Write(bytes, written), GSpoolerStream::kWriteFailed);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(channel->Write("ok", written), 0);
  channel->Close();
  // 100 bytes from the short write, none from the failed one and 2 from "ok".
  EXPECT_EQ(FinishJob().bytes.size(), 102u);
}

TEST_F(SpoolerTest, AFailedPageEndAnswers1) {
  auto channel = DeviceChannel();
  ASSERT_EQ(channel->Open(u"Report"), 0);
  EXPECT_EQ(WriteText(*channel, "page"), 4u);
  // Ends the document behind the stream's back, so the spooler refuses the page end that follows.
  EndDocPrinter(platform->printer);  // the spooler has no document any more
  EXPECT_EQ(channel->EndPage(), GSpoolerStream::kPageEndFailed);
  // The stream leaves the page even though ending it failed, so it does not stay stuck in the
  // in-page state.
  EXPECT_EQ(channel->GetState(), GOutputStream::kOpen);
}

TEST_F(SpoolerTest, StatesAndResultsWithAndWithoutAPrinterHandle) {
  GSpoolerStream stream(platform->printer, kPort);
  // Starts at 7 to show that a refused write sets the count to 0.
  uint32_t written = 7;
  // Closed: nothing is written and the caller is told.
  EXPECT_EQ(stream.WriteBytes("a", 1, written), 1);
  EXPECT_EQ(written, 0u);
  // On a closed stream, ending a page is harmless and answers 0, while beginning one answers 1.
  EXPECT_EQ(stream.EndPage(), 0);
  EXPECT_EQ(stream.BeginPage(), 1);
  ASSERT_EQ(stream.Open(u"doc"), 0);
  EXPECT_EQ(stream.Open(u"doc"), 1);
  // Open already put the stream in a page, so this succeeds, and the job still ends up with a
  // single page end.
  EXPECT_EQ(stream.BeginPage(), 0);
  EXPECT_EQ(stream.Abort(), 0);
  EXPECT_EQ(stream.GetState(), GOutputStream::kAborted);
  EXPECT_EQ(stream.IsUsable(), 0);
  EXPECT_EQ(stream.WriteBytes("a", 1, written), 1);
  EXPECT_EQ(FinishJob().pageEnds, std::vector<uint64_t>({0}));  // the abort ended the open page

  // Opening needs no printer handle and succeeds without one. Every later call that has to reach
  // the spooler answers 1.
  GSpoolerStream orphan(nullptr, kPort);
  ASSERT_EQ(orphan.Open(u"doc"), 0);
  EXPECT_EQ(orphan.WriteBytes("a", 1, written), 1);
  EXPECT_EQ(orphan.EndPage(), 1);
  EXPECT_EQ(orphan.BeginPage(), 1);
  EXPECT_EQ(orphan.GetState(), GOutputStream::kOpen);  // the page in progress fell back
  EXPECT_EQ(orphan.IsUsable(), 1);
}

TEST_F(SpoolerTest, ProviderServesOutputRequestsWithinItsCapabilities) {
  // The value 3 is the two bits 0x1 and 0x2. A request for a bit outside them, such as 0x4 or
  // 0x10000, gets no channel, while 0x3 asks for exactly what is offered.
  EXPECT_EQ(provider.GetCapabilities(), 3u);
  EXPECT_TRUE(provider.HasCapability(0x1));
  EXPECT_FALSE(provider.HasCapability(0x4));
  EXPECT_EQ(GetProviderRegistry().FindProvider("Basic Spooler"), &provider);
  EXPECT_EQ(GetProviderRegistry().CountProviders(0x10000), 0);
  EXPECT_EQ(GetProviderRegistry().CreateChannel(Device(), kPort, 0x10000), nullptr);
  EXPECT_EQ(GetProviderRegistry().CreateChannel(Device(), kPort, 0x4), nullptr);
  std::unique_ptr<GOutputStream> channel(GetProviderRegistry().CreateChannel(Device(), kPort, 0x3));
  EXPECT_NE(dynamic_cast<GSpoolerStream*>(channel.get()), nullptr);
}

TEST_F(SpoolerTest, ProviderPersistsItsVersionAndIsEqualOnlyToItself) {
  // Restoring creates the object through the class factory, so the entries must be registered
  // before RestoreFromBytes. They are taken out again at the end, in reverse order.
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(SpoolerClassEntries());
  GSpoolerProvider p;
  p.SetSerial(7);
  EXPECT_TRUE(p.IsKindOf(953));
  EXPECT_TRUE(p.IsKindOf(952));
  EXPECT_TRUE(p.IsKindOf(751));
  EXPECT_EQ(GClassFactory::NameOf(953), "GSpoolerProvider");
  const auto bytes = StoreToBytes(&p, kBinaryKind);
  // The bytes 0xB9 0x03 are the class number 953, low byte first. Between the opening 0x7B and the
  // closing 0x7D lie five 32-bit values, the 20 bytes that StoreSize answers, and the third holds
  // the serial 7 set above.
  const std::vector<uint8_t> expected = {0x3A, 0xB9, 0x03, 0x7B, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0,
                                         1,    0,    0,    0,    1, 0, 0, 0, 0x7D};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(p.StoreSize(), 20u);
  std::string error;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_NE(back.As<GSpoolerProvider>(), nullptr);
  // Equality is identity: the restored copy carries the same stored data and is still not equal to
  // the provider it came from.
  EXPECT_FALSE(back->Equals(&p));
  EXPECT_TRUE(p.Equals(&p));
  GClassFactory::Unregister(SpoolerClassEntries());
  GClassFactory::Unregister(CoreClassEntries());
}

TEST_F(SpoolerTest, AJobWithoutADeviceGoesToAFileNamedByThePort) {
  const std::string path = Root() + "/job.prn";
  const std::u16string name = winplat::WindowsPath(path);
  // Without a controller, the port name is taken as the path of the file to write.
  std::unique_ptr<GOutputStream> channel(GetProviderRegistry().CreateChannel(nullptr, name, 0));
  auto* file = dynamic_cast<GFileOutputStreamNT*>(channel.get());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Open(u"Report"), 0);
  EXPECT_EQ(WriteText(*file, "\x01\x02\x03"), 3u);
  EXPECT_EQ(file->EndPage(), 0);
  EXPECT_EQ(WriteText(*file, "\xFF"), 1u);
  // The count is 3 + 1, so ending a page adds no bytes to a file.
  EXPECT_EQ(file->GetCount(), 4u);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(file->IsUsable(), 1);
  std::ifstream in(path, std::ios::binary);
  const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length is given because the comparison is on raw bytes, not on a text that ends at a zero.
  EXPECT_EQ(contents, std::string("\x01\x02\x03\xFF", 4));

  // Opening again truncates the file and counts from 0.
  ASSERT_EQ(file->Open(u"Again"), 0);
  EXPECT_EQ(file->GetCount(), 0u);
  EXPECT_EQ(WriteText(*file, "z"), 1u);
  channel.reset();  // an open stream is closed on the way out
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), "z");
}

TEST_F(SpoolerTest, FileStreamErrorsAnswer1) {
  // Constructing the stream reports nothing about the missing folder; the error shows only when
  // Open tries to create the file.
  GFileOutputStreamNT missing(winplat::WindowsPath(Root() + "/no/such/folder/job.prn"));
  EXPECT_EQ(missing.Open(u"Report"), 1);
  EXPECT_EQ(missing.IsUsable(), 0);
  uint32_t written = 9;
  EXPECT_EQ(missing.WriteBytes("a", 1, written), 1);
  EXPECT_EQ(written, 0u);

  GFileOutputStreamNT file(winplat::WindowsPath(Root() + "/abort.prn"));
  ASSERT_EQ(file.Open(u"Report"), 0);
  EXPECT_EQ(file.Abort(), 0);
  EXPECT_EQ(file.GetState(), GOutputStream::kAborted);
  EXPECT_EQ(file.WriteBytes("a", 1, written), 1);
  // Aborting is final for this job: later writes answer 1, and so does Close, which answers 0 on a
  // stream that is still open.
  EXPECT_EQ(file.Close(), 1);
}

}  // namespace
