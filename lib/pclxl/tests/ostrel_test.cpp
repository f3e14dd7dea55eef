// The PCL XL back-end: session, document events, output path and the object itself.
#include "pclxl/ostrel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "core/trace.h"
#include "core/vstream.h"
#include "graphics/passthru.h"
#include "ostreltest.h"
#include "support/pclxl_capture.h"
#include "support/pclxl_tokenizer.h"
#include "xlclasses.h"

namespace {

using drvtest::XLBytes;
using drvtest::XLHex;
using drvtest::XLTokenize;
using xltest::ChannelLog;
using xltest::ChannelProvider;
using xltest::Job;
using xltest::ValueConfiguration;
using xltest::ValueState;

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::string> LinesOstrel(const std::vector<uint8_t>& bytes) {
  const auto tokens = XLTokenize(bytes);
  EXPECT_TRUE(tokens.ok) << tokens.error;
  return tokens.Lines();
}

// ---- session ----------------------------------------------------------------------------------------------

TEST(OstrelSession, DocumentStartWritesHeaderBeginSessionAndOpenDataSource) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  // Compared byte for byte, so that order and encoding are fixed and not just the meaning. Each
  // value stands before its attribute, and 16-bit numbers go low byte first: 58 02 is 0x0258, or
  // 600.
  const std::vector<uint8_t> expected = Concat({
      Text(") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver. Version 4.2.1.8\n"),
      // BeginSession UnitsPerMeasure (600, 600), Measure 0, ErrorReport 3
      XLBytes("D1 58 02 58 02 F8 89  C0 00 F8 86  C0 03 F8 8F  41"),
      // OpenDataSource SourceType 0, DataOrg 1
      XLBytes("C0 00 F8 88  C0 01 F8 82  48"),
  });
  EXPECT_EQ(XLHex(job.Out()), XLHex(expected));
  EXPECT_TRUE(job.device->IsDocumentStarted());
  EXPECT_TRUE(job.device->IsInDocument());
  EXPECT_EQ(job.device->GetPageSideCounter(), 0);
  EXPECT_EQ(job.device->GetLastMediaSource(), -1);
  // A channel the document start carries is never opened by the back-end.
  EXPECT_EQ(job.log.events, std::vector<std::string>{});
}

TEST(OstrelSession, BeginSessionFollowsResolutionAndErrorReportSettings) {
  // Both axes must be given for composite 249 to count: 323 = 1200 without 324 leaves 600 by 600.
  // Setting 1237 lowers ErrorReport to 1 only when it is 0; absent, 1 and 7 all give 3.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int16_t>> resolution;  // composite 249, when given
    int16_t error_report;                                 // setting 1237; -99: absent
    const char* begin_session;
  } cases[] = {
      {"defaults", {}, -99, "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)"},
      {"1200x600", {{323, 1200}, {324, 600}}, -99,
       "BeginSession UnitsPerMeasure=uint16_xy(1200,600) Measure=ubyte(0) ErrorReport=ubyte(3)"},
      {"only x", {{323, 1200}}, -99,
       "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)"},
      {"1237 = 0", {}, 0, "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(1)"},
      {"1237 = 1", {}, 1, "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)"},
      {"1237 = 7", {}, 7, "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* doc = new GState(246);
    // Attached only when the case has values, so the default case has no composite 249 at all
    // rather than an empty one.
    if (!c.resolution.empty()) {
      auto* res = new GAttributeComposite(249);
      for (const auto& [id, v] : c.resolution) res->AddChild(new GValueAttribute(v, id));
      doc->SetAttribute(res);
    }
    if (c.error_report != -99) doc->SetAttribute(new GValueAttribute(c.error_report, 1237));
    Job job;
    ASSERT_EQ(job.Start(doc), 0);
    const auto lines = LinesOstrel(job.Out());
    // The lines are the header, BeginSession and OpenDataSource. The assertion guards the index
    // that follows.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], c.begin_session);
  }
}

// The text after the driver name comes from document setting 956, the protocol class from the
// device configuration. The version is cut at its last semicolon, which is kept, so "Model;A;B
// 7.1" gives ";B 7.1"; without a semicolon nothing is appended. Line ends go even from the middle,
// as a newline would end the header early. Settings 561 and 562 must both be there: 561 = 3 alone
// leaves class 2;0.
TEST(OstrelSession, StreamHeaderCommentAndProtocolClass) {
  struct Case {
    const char* name;
    const char* version;  // setting 956, none when null
    std::vector<std::pair<int32_t, int16_t>> config;
    const char* header;
  } cases[] = {
      {"library version", nullptr, {}, ") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver. Version 4.2.1.8"},
      {"from the last semicolon", "Model;A;B 7.1", {},
       ") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver. ;B 7.1"},
      {"no semicolon", "Model 7.1", {}, ") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver."},
      {"line ends stripped", "x;1\r\n2\n", {}, ") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver. ;12"},
      {"class 3.0", nullptr, {{561, 3}, {562, 0}},
       ") QX-PCL XL;3;0;Comment Trevan 5150 PCL XL driver. Version 4.2.1.8"},
      {"class without revision", nullptr, {{561, 3}},
       ") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver. Version 4.2.1.8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* doc = new GState(246);
    if (c.version != nullptr) doc->SetAttribute(new GStringAttribute(c.version, 956));
    auto* config = ValueConfiguration({});
    for (const auto& [id, v] : c.config) config->AddChild(new GValueAttribute(v, id));
    Job job(config);
    ASSERT_EQ(job.Start(doc), 0);
    const auto tokens = XLTokenize(job.Out());
    ASSERT_TRUE(tokens.ok) << tokens.error;
    EXPECT_EQ(tokens.header, c.header);
  }
}

TEST(OstrelSession, LongVersionTextIsCutToTheCommentArea) {
  auto* doc = new GState(246);
  // The version part is longer than the area, so the cut falls among the z characters. What
  // remains after the word Comment is kHeaderCommentArea - 1 characters, and the driver name in
  // front of the version counts towards them.
  doc->SetAttribute(new GStringAttribute("v;" + std::string(400, 'z'), 956));
  Job job;
  ASSERT_EQ(job.Start(doc), 0);
  const auto tokens = XLTokenize(job.Out());
  ASSERT_TRUE(tokens.ok) << tokens.error;
  const std::string lead = ") QX-PCL XL;2;0;Comment";
  ASSERT_EQ(tokens.header.compare(0, lead.size(), lead), 0);
  EXPECT_EQ(tokens.header.size() - lead.size(), GOstrel::kHeaderCommentArea - 1);
  EXPECT_EQ(tokens.header.back(), 'z');
}

TEST(OstrelSession, PlainHeaderHasAnEmptyComment) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  // Drops the header of the document start, so that only the second one is compared.
  job.Clear();
  job.device->WriteStreamHeader(true);
  // The stream buffers its output and the log is read directly here, so the bytes must be pushed
  // to the channel first.
  XLStreamFlush(job.device->GetStream());
  EXPECT_EQ(std::string(job.log.bytes.begin(), job.log.bytes.end()), ") QX-PCL XL;2;0;Comment\n");
}

// Setting 900 adds a VendorUnique command after the three usual session lines and carries its
// value in VUAttr1. Setting 932 = 0 adds no line; it switches the memory budget off.
TEST(OstrelSession, VendorValueAndBudgetFlagFromTheDocumentSettings) {
  Job job;
  ASSERT_EQ(job.Start(ValueState(246, {{900, 7}, {932, 0}})), 0);
  const auto lines = LinesOstrel(job.Out());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "VendorUnique VUExtension=uint32(1364729858) VUAttr1=ubyte(7)");
  EXPECT_FALSE(job.device->GetMemoryBudget().IsEnabled());
}

// Setting 405 goes before 297: with 405 = 0 and 297 = 8 the mode is 4. Under 405 = 0, setting 1012
// can change that: 1 or 2 gives 512, while 5 lets 297 decide, here 16. A 405 of 7 leaves 297 in
// force. Colour needs an explicit 296 = 0; absent and 1 both leave it off.
TEST(OstrelSession, DocumentSettingsSetColourResolutionAndRasterMode) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int16_t>> doc;
    int16_t raster_mode;
    bool color;
    int16_t duplex;
  } cases[] = {
      {"defaults", {}, 1, false, 0},
      {"297 alone", {{297, 8}}, 8, false, 0},
      {"405 = 0 without 1012", {{405, 0}, {297, 8}}, 4, false, 0},
      {"405 = 0 with 1012 = 2", {{405, 0}, {1012, 2}}, 512, false, 0},
      {"405 = 0 with 1012 = 1", {{405, 0}, {1012, 1}}, 512, false, 0},
      {"405 = 0 with 1012 = 5", {{405, 0}, {1012, 5}, {297, 16}}, 16, false, 0},
      {"405 = 1 without a driver context", {{405, 1}}, 4, false, 0},
      {"405 = 2", {{405, 2}}, 512, false, 0},
      {"405 = 7 keeps 297", {{405, 7}, {297, 2}}, 2, false, 0},
      {"colour", {{296, 0}}, 1, true, 0},
      {"grey", {{296, 1}}, 1, false, 0},
      {"duplex", {{253, 2}}, 1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* doc = new GState(246);
    for (const auto& [id, v] : c.doc) doc->SetAttribute(new GValueAttribute(v, id));
    Job job;
    ASSERT_EQ(job.Start(doc), 0);
    EXPECT_EQ(job.device->GetRasterMode(), c.raster_mode);
    EXPECT_EQ(job.device->IsColor(), c.color);
    EXPECT_EQ(job.device->GetDuplexMode(), c.duplex);
  }
}

// The strings of composite 986 go out in order with nothing between them, their line ends included
// and without any PCL XL encoding, so the test compares bytes instead of tokens.
TEST(OstrelSession, JobStringsGoRawToTheChannelAtStartAndEnd) {
  auto* doc = new GState(246);
  auto* strings = new GAttributeComposite(986);
  strings->AddChild(new GStringAttribute("\x1b%-12345X@RAW one\r\n", 0));
  strings->AddChild(new GStringAttribute("two", 0));
  doc->SetAttribute(strings);
  Job job;
  ASSERT_EQ(job.Start(doc), 0);
  const std::string raw = "\x1b%-12345X@RAW one\r\ntwo";
  const std::string start(job.log.bytes.begin(), job.log.bytes.end());
  ASSERT_GE(start.size(), raw.size());
  // The raw text follows the session's opening commands, so it is looked for at the very end of
  // the bytes.
  EXPECT_EQ(start.substr(start.size() - raw.size()), raw);
  // Marks where the bytes of the document end begin.
  const size_t before = job.log.bytes.size();
  ASSERT_EQ(job.End(), 0);
  const std::string end(job.log.bytes.begin() + static_cast<long>(before), job.log.bytes.end());
  // The strings again, before the session closes.
  EXPECT_EQ(XLHex(std::vector<uint8_t>(end.begin(), end.end())),
            XLHex(Concat({Text(raw), XLBytes("49 42")})));
}

// ---- document end, abort, channel ownership ---------------------------------------------------------------

TEST(OstrelDocument, DocumentEndClosesTheSession) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  // The length taken here splits the log: what lies behind it belongs to the document end alone.
  const size_t before = job.Out().size();
  ASSERT_EQ(job.End(), 0);
  EXPECT_EQ(XLHex(std::vector<uint8_t>(job.log.bytes.begin() + static_cast<long>(before), job.log.bytes.end())),
            "49 42");  // CloseDataSource, EndSession
  EXPECT_FALSE(job.device->IsDocumentStarted());
  EXPECT_FALSE(job.device->IsInDocument());
  // The carried channel is left to its owner.
  EXPECT_EQ(job.log.events, std::vector<std::string>{});
  // The device keeps its pointer to a channel it does not own, whereas the pointer to an own
  // channel is cleared when that is deleted.
  EXPECT_EQ(job.device->GetOutputStream(), job.carried.get());
}

// With true as its second argument, Start sends a document start that carries no channel. The
// device gets one from the provider under the port's name, opens it and also puts it into the
// document start, so both hold the same pointer. Since the device deletes that channel at the end,
// both pointers have to be cleared then.
TEST(OstrelDocument, OwnChannelIsOpenedClosedAndDeletedByTheDevice) {
  Job job;
  ChannelProvider provider(job.log);
  ASSERT_EQ(job.Start(nullptr, true), 0);
  EXPECT_EQ(provider.ports, std::vector<std::u16string>{u"PORT1:"});
  auto* start = job.start.As<GDocumentStart>();
  ASSERT_NE(start->GetOutputChannel(), nullptr);
  EXPECT_EQ(start->GetOutputChannel(), job.device->GetOutputStream());
  EXPECT_EQ(job.device->OwnsOutputStream(), 1);
  ASSERT_EQ(job.End(), 0);
  EXPECT_EQ(job.log.events, (std::vector<std::string>{"Open", "Close", "Deleted"}));
  EXPECT_EQ(job.device->GetOutputStream(), nullptr);
  // The document start no longer refers to the deleted channel.
  EXPECT_EQ(start->GetOutputChannel(), nullptr);
  EXPECT_EQ(LinesOstrel(job.Out()).back(), "EndSession");
}

TEST(OstrelDocument, AbortClosesTheSessionAndDeletesTheOwnChannel) {
  Job job;
  ChannelProvider provider(job.log);
  ASSERT_EQ(job.Start(nullptr, true), 0);
  // Leaves a page open, so that the abort has to finish the session in the middle of a page.
  ASSERT_EQ(job.Page(), 0);
  ASSERT_EQ(job.Abort(), 0);
  const auto lines = LinesOstrel(job.Out());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "CloseDataSource");
  EXPECT_EQ(lines.back(), "EndSession");
  EXPECT_EQ(job.log.events.back(), "Deleted");
  // Deleted is the last event, so finding Abort anywhere shows that it reached the channel before
  // the deletion.
  EXPECT_NE(std::find(job.log.events.begin(), job.log.events.end(), "Abort"), job.log.events.end());
  EXPECT_FALSE(job.device->IsDocumentStarted());
  EXPECT_EQ(job.device->GetOutputStream(), nullptr);
  // A second abort has no session to close.
  const size_t before = job.log.bytes.size();
  ASSERT_EQ(job.Abort(), 0);
  EXPECT_EQ(job.log.bytes.size(), before);
}

TEST(OstrelDocument, NoUsableChannelFailsTheDocumentStartWith601) {
  {
    Job job;  // no provider at all
    EXPECT_EQ(job.Start(nullptr, true), kNoOutputChannel);
  }
  {
    Job job;
    ChannelProvider provider(job.log);
    // A channel that reports itself unusable is dropped before it is opened: nothing is written
    // and Deleted is the single event. The answer is the same as with no provider.
    job.log.usable = 0;
    EXPECT_EQ(job.Start(nullptr, true), kNoOutputChannel);
    EXPECT_TRUE(job.log.bytes.empty());
    EXPECT_EQ(job.log.events, std::vector<std::string>{"Deleted"});
  }
}

TEST(OstrelDocument, FailedOpenIsAnsweredBeforeAnythingIsWritten) {
  Job job;
  ChannelProvider provider(job.log);
  // The channel's own code comes back unchanged from the document start, and not even the stream
  // header has gone out.
  job.log.open_result = 9;
  EXPECT_EQ(job.Start(nullptr, true), 9);
  EXPECT_TRUE(job.log.bytes.empty());
}

TEST(OstrelDocument, FailedWriteIsReportedOnceAndStopsTheOutput) {
  Job job;
  ChannelProvider provider(job.log);
  ASSERT_EQ(job.Start(nullptr, true), 0);
  // Counted from the writes made so far, so the very next write to the channel is the one that
  // fails.
  job.log.fail_from_write = job.log.writes;
  job.log.fail_code = 42;
  EXPECT_EQ(job.Page(), 0);  // nothing flushed yet
  // The page end flushes the buffered output and so is the first call to meet the failure.
  EXPECT_EQ(job.EndPage(), 42);
  EXPECT_FALSE(job.device->IsWriting());
  job.log.fail_from_write = -1;  // the channel works again, but the job writes nothing more
  const size_t before = job.log.bytes.size();
  // The failure has been answered once. Later calls answer 0 and drop their output, even though
  // the channel would now take it.
  EXPECT_EQ(job.Page(), 0);
  EXPECT_EQ(job.EndPage(), 0);
  // Document end still closes the own channel and answers the close's failure only when there is one.
  job.log.close_result = 0;
  EXPECT_EQ(job.End(), 0);
  EXPECT_EQ(job.log.bytes.size(), before);
  EXPECT_EQ(job.log.events.back(), "Deleted");
}

TEST(OstrelDocument, WriteFailureAtDocumentEndIsAnsweredWhenTheCloseSucceeds) {
  // The close's own code wins over the write's: close 7 answers 7, close 0 answers 42. The channel
  // is deleted either way.
  for (const int16_t close : {0, 7}) {
    SCOPED_TRACE(close);
    Job job;
    ChannelProvider provider(job.log);
    ASSERT_EQ(job.Start(nullptr, true), 0);
    job.log.fail_from_write = job.log.writes;
    job.log.fail_code = 42;
    job.log.close_result = close;
    EXPECT_EQ(job.End(), close != 0 ? close : 42);
    EXPECT_EQ(job.log.events.back(), "Deleted");
  }
}

TEST(OstrelDocument, TheFailedChannelWriteLeavesOneTraceLine) {
  std::vector<std::string> trace;
  // The callback holds a reference to the vector, so the vector is declared first and outlives the
  // sink.
  drvtrace::ScopedSink sink([&](std::string_view line) { trace.emplace_back(line); });
  Job job;
  ChannelProvider provider(job.log);
  ASSERT_EQ(job.Start(nullptr, true), 0);
  job.log.fail_from_write = job.log.writes;
  job.log.fail_code = 42;
  EXPECT_EQ(job.End(), 42);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NE(trace[0].find("output channel failed (42)"), std::string::npos) << trace[0];
}

TEST(OstrelDocument, ManualDuplexFirstHalfWritesTheCommentAndEndsThePage) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  // The call under test ends a page on the channel, so one is begun there first. Clearing
  // afterwards leaves only what that call produces.
  job.carried->BeginPage();
  job.Clear();
  ASSERT_EQ(job.device->OnManualDuplexFirstHalf(nullptr), 0);
  // The array length 120 fits one byte and goes as C0 78; after it come the 120 letters, the
  // attribute and the operator.
  const std::vector<uint8_t> expected =
      Concat({XLBytes("C8 C0 78"), std::vector<uint8_t>(120, 0x48), XLBytes("F8 81 47")});
  EXPECT_EQ(XLHex(job.Out()), XLHex(expected));
  EXPECT_EQ(job.log.events, std::vector<std::string>{"EndPage"});
  EXPECT_EQ(LinesOstrel(job.Out()), std::vector<std::string>{"Comment CommentData=ubyte_array(\"" +
                                                           std::string(120, 'H') + "\")"});
}

TEST(OstrelDocument, PassThroughIsWrittenOnlyForThisBackEnd) {
  // The zero byte inside shows that the length, not a terminator, bounds the data.
  const uint8_t data[] = {0x1B, 'E', 0x00, 0xFF};
  // For this back-end the operator is followed by a 32-bit length, low byte first, and the four
  // bytes unchanged. Commands for the other targets also answer 0 but leave nothing in the stream.
  struct Case {
    int16_t target;
    const char* bytes;
  } cases[] = {
      {classid::kOstrel, "BF FA 04 00 00 00 1B 45 00 FF"},
      {classid::kPostScript, ""},
      {classid::kPcl5e, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Job job;
    ASSERT_EQ(job.Start(), 0);
    job.Clear();
    EXPECT_EQ(job.Play(GCountedPtr(new GPassThroughCommand(data, 4, c.target, 0))), 0);
    XLStreamFlush(job.device->GetStream());
    EXPECT_EQ(XLHex(job.log.bytes), c.bytes);
  }
}

// ---- operations of the device -----------------------------------------------------------------------------

TEST(OstrelDevice, AcceptPassThroughByModeAndProtocolClass) {
  // Without setting 1130 the text decides, and the one holding an exclamation mark is accepted.
  // With 1130 = 1 the protocol class decides instead: "a!c" is refused at 2.0, while "abc" is
  // accepted at 3.0 but not at 2.1.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int16_t>> config;
    const char* text;
    int accept;
  } cases[] = {
      {"no 1130, plain", {}, "abc", 0},
      {"no 1130, bang", {}, "a!c", 1},
      {"1130 = 1, class 2.0", {{1130, 1}}, "a!c", 0},
      {"1130 = 1, class 3.0", {{1130, 1}, {561, 3}, {562, 0}}, "abc", 1},
      {"1130 = 1, class 2.1", {{1130, 1}, {561, 2}, {562, 1}}, "abc", 0},
      {"1130 = 2, bang", {{1130, 2}, {561, 3}, {562, 0}}, "!", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* config = ValueConfiguration({});
    for (const auto& [id, v] : c.config) config->AddChild(new GValueAttribute(v, id));
    GOstrel device("xl", nullptr, config, 0);
    EXPECT_EQ(device.AcceptPassThrough(c.text), c.accept);
  }
}

// The revision counts only when the classes are equal. A device of 3.1 has 2.5, as its class is
// higher, but has neither 3.2 nor 4.0.
TEST(OstrelDevice, HasProtocolClassComparesClassThenRevision) {
  GOstrel device("xl", nullptr, ValueConfiguration({{561, 3}, {562, 1}}), 0);
  EXPECT_TRUE(device.HasProtocolClass(3, 0));
  EXPECT_TRUE(device.HasProtocolClass(3, 1));
  EXPECT_FALSE(device.HasProtocolClass(3, 2));
  EXPECT_TRUE(device.HasProtocolClass(2, 5));
  EXPECT_FALSE(device.HasProtocolClass(4, 0));
}

TEST(OstrelDevice, CodeRemapperSkipsThePassThroughRange) {
  GOstrelFontCodeRemapper remapper;
  EXPECT_EQ(remapper.GetNextCode(), 256);
  // This makes 7935 steps, from 256 to 8191. The next step jumps over 8192 to 8447 and lands on
  // 8448, so no remapped code falls in between.
  for (int i = 256; i < 8191; ++i) remapper.AdvanceNextCode();
  EXPECT_EQ(remapper.GetNextCode(), 8191);
  remapper.AdvanceNextCode();
  EXPECT_EQ(remapper.GetNextCode(), 8448);
}

TEST(OstrelDevice, RemoveFontWritesRemoveFont) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  job.device->RemoveFont("F1");
  XLStreamFlush(job.device->GetStream());
  // The name's length 2 goes as a 16-bit value, low byte first, followed by its two letters, the
  // attribute and the operator.
  EXPECT_EQ(XLHex(job.log.bytes), "C8 C1 02 00 46 31 F8 A8 55");
}

TEST(OstrelDevice, ClassIdentityAndRegistration) {
  GOstrel device;
  EXPECT_EQ(device.TypeId(), 767);
  for (ClassId id : {767, 765, 770, 760, 753, 751}) EXPECT_TRUE(device.IsKindOf(id)) << id;
  EXPECT_FALSE(device.IsKindOf(768));
  const auto entries = PclXlClassEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, 767);
  EXPECT_STREQ(entries[0].name, "GOstrel");
  // The entry's create function hands over a raw pointer, so the test takes ownership in order to
  // delete the object.
  std::unique_ptr<GObject> made(entries[0].create());
  EXPECT_EQ(made->TypeId(), 767);
}

TEST(OstrelDevice, StoredFormRoundTripsThePersistedFields) {
  xltest::GLayerClasses registration;
  Job job;
  ASSERT_EQ(job.Start(ValueState(246, {{296, 0}})), 0);
  GOstrel& device = *job.device;
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  device.Store(*MakeFileFormOutStream(sink));
  // The device parts add 18 and 20 bytes to the chain node's stored form, as their sizes say.
  GPeripheralComposite base("xl", nullptr, new GConfiguration(198), 0, 0, 6, 2);
  GOstrel fresh("xl", nullptr, new GConfiguration(198), 0);
  std::vector<uint8_t> base_bytes, fresh_bytes;
  GVectorSink base_sink(base_bytes), fresh_sink(fresh_bytes);
  base.Store(*MakeFileFormOutStream(base_sink));
  fresh.Store(*MakeFileFormOutStream(fresh_sink));
  EXPECT_EQ(fresh_bytes.size() - base_bytes.size(), 38u);
  EXPECT_EQ(fresh.StoreSize() - base.StoreSize(), 38u);
  GOstrel restored;
  GMemorySource source(bytes);
  auto in = MakeFileFormInStream(source);
  restored.Restore(*in);
  ASSERT_TRUE(in->IsGood());
  EXPECT_EQ(restored.GetXResolution(), 600);
  EXPECT_EQ(restored.GetYResolution(), 600);
  // Colour was switched on by 296 = 0 above, so finding it here shows that the flag went through
  // the stored bytes.
  EXPECT_TRUE(restored.IsColor());
  EXPECT_TRUE(restored.IsDocumentStarted());
  EXPECT_NE(restored.GetDownloadedFonts(), nullptr);
  EXPECT_NE(restored.GetCodeRemapper(), nullptr);
  EXPECT_NE(restored.GetStream(), nullptr);
}

TEST(OstrelDevice, CopyHasItsOwnStreamAndKeepsTheSettings) {
  Job job;
  ASSERT_EQ(job.Start(ValueState(246, {{296, 0}, {253, 1}})), 0);
  std::unique_ptr<GOstrel> copy(static_cast<GOstrel*>(job.device->Copy()));
  EXPECT_NE(copy->GetStream(), job.device->GetStream());
  // The copy's stream has to write through the copy itself; with the original's sink its output
  // would end up in the original's channel. The cast gives the address of the sink part, which may
  // differ from that of the whole object.
  EXPECT_EQ(copy->GetStream()->sink, static_cast<XLStreamSink*>(copy.get()));
  EXPECT_TRUE(copy->IsColor());
  EXPECT_EQ(copy->GetDuplexMode(), 1);
  EXPECT_EQ(copy->GetPageSideCounter(), 0);
  EXPECT_EQ(copy->GetCurrentMedia(), nullptr);
  EXPECT_NE(copy->GetDownloadedFonts(), job.device->GetDownloadedFonts());
}

TEST(OstrelDevice, ResetForgetsDuplexModeAndPageSides) {
  Job job;
  ASSERT_EQ(job.Start(ValueState(246, {{253, 1}})), 0);
  // The document start had set duplex mode 1. The reset puts both that and the side counter to -1,
  // yet leaves the device active.
  job.device->Reset();
  EXPECT_EQ(job.device->GetDuplexMode(), -1);
  EXPECT_EQ(job.device->GetPageSideCounter(), -1);
  EXPECT_TRUE(job.device->IsActive());
}

TEST(OstrelDocument, PageEndWritesThePageCopies) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  ASSERT_EQ(job.Page(), 0);
  // The copy count comes with the page end's own state, as 257 = 3, and goes out as a 16-bit value
  // on the EndPage command.
  ASSERT_EQ(job.EndPage(ValueState(256, {{257, 3}})), 0);
  EXPECT_EQ(LinesOstrel(job.Out()).back(), "EndPage PageCopies=uint16(3)");
}

}  // namespace
