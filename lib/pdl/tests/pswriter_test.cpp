// The PostScript writer: number and data formats, the procedure sets and their stack, page numbering,
// the header and trailer, and the procedure sets and the error handler run alone by the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "pdl/psres.h"
#include "pdl/pswriter.h"
#include "support/ps_support.h"

namespace {

// Appends each block the writer hands over to one string, so a test can compare everything that
// was sent, control bytes and zero bytes included. The length comes from the count, not from a
// terminator.
struct MemorySink : GPSSink {
  void Write(const uint8_t* bytes, uint32_t count) override {
    text.append(reinterpret_cast<const char*>(bytes), count);
    ++writes;
  }
  std::string text;
  int writes = 0;
};

// The sink is declared before the writer because members are built in that order: its address is
// valid when the writer takes it, and it is destroyed after the writer.
struct Writer {
  Writer() : w(&sink) {}
  // Returns only what was written since the last call. The writer buffers its output, so it has to
  // be flushed before the sink is read, and the sink is emptied so that the next comparison starts
  // from nothing.
  std::string Out() {
    w.Flush();
    std::string out = sink.text;
    sink.text.clear();
    return out;
  }
  MemorySink sink;
  GPSWriter w;
};

// Turns a braced list into a vector the lambdas can hold in a local, so that the pointer from
// data() stays valid during the call.
std::vector<uint8_t> BytesPswriter(std::initializer_list<uint8_t> b) { return b; }

TEST(PSWriter, WritesTheEdgeCasesOfItsFormats) {
  // Forty bytes are one more than a hex line holds. The line breaks after 39 bytes (78 digits),
  // the 40th starts a new line, and the single byte of the second call joins it there, which gives
  // "ABAB". The position in the line must therefore outlast a call.
  const std::vector<uint8_t> forty(40, 0xAB);
  const struct {
    const char* name;
    std::function<void(GPSWriter&)> write;
    std::string expected;
  } cases[] = {
      {"real 0.05", [](GPSWriter& w) { w.WriteReal(0.05f); }, ".0500 "},
      {"real 1000.5", [](GPSWriter& w) { w.WriteReal(1000.5f); }, "1000.5000 "},
      {"real -0.0", [](GPSWriter& w) { w.WriteReal(-0.0f); }, "0 "},
      {"real 40000.5 keeps its whole part", [](GPSWriter& w) { w.WriteReal(40000.5f); }, "40000.5000 "},
      {"real -2.25", [](GPSWriter& w) { w.WriteReal(-2.25f); }, "-2.2500 "},
      {"real 72", [](GPSWriter& w) { w.WriteReal(72.0f); }, "72 "},
      {"font real 1.0", [](GPSWriter& w) { w.WriteFontReal(1.0f); }, " 1 "},
      {"font real -0.25", [](GPSWriter& w) { w.WriteFontReal(-0.25f); }, "-.2500 "},
      {"ASCII85 of four zeros", [](GPSWriter& w) { const auto b = BytesPswriter({0, 0, 0, 0}); w.WriteAscii85(b.data(), 4, true); }, "z"},
      {"ASCII85 of one zero, final", [](GPSWriter& w) { const auto b = BytesPswriter({0}); w.WriteAscii85(b.data(), 1, true); }, "!!"},
      {"ASCII85 of a group", [](GPSWriter& w) { const auto b = BytesPswriter({'M', 'a', 'n', ' '}); w.WriteAscii85(b.data(), 4, true); }, "9jqo^"},
      {"TBCP of byte 4", [](GPSWriter& w) { const auto b = BytesPswriter({4}); w.WriteQuoted(b.data(), 1); }, std::string("\x01\x44", 2)},
      {"TBCP of a plain byte", [](GPSWriter& w) { const auto b = BytesPswriter({'A'}); w.WriteQuoted(b.data(), 1); }, "A"},
      {"hex lines continued across calls",
       [&forty](GPSWriter& w) { w.WriteHexLines(forty.data(), 40); w.WriteHexLines(forty.data(), 1); },
       [] { std::string s; for (int i = 0; i < 39; ++i) s += "AB"; return s; }() + "\r\nABAB"},
      {"hex string", [](GPSWriter& w) { const auto b = BytesPswriter({0x0F, 0xA0}); w.WriteHexString(b.data(), 2); }, "<0FA0>"},
      {"operator with line end", [](GPSWriter& w) { w.WriteOperator(PSOp("AP"), true); }, "AP\r\n"},
      {"operand", [](GPSWriter& w) { w.WriteOperand(PSOp("e")); }, "e "},
      {"operator 0 writes nothing", [](GPSWriter& w) { w.WriteOperator(0, true); }, ""},
      {"int array", [](GPSWriter& w) { const int16_t v[] = {3, -1}; w.WriteIntArray(v, 2); }, "[3 -1 ]"},
  };
  // Each case gets a new writer, because the position in a hex line would otherwise carry over
  // from one case to the next.
  for (const auto& c : cases) {
    Writer writer;
    c.write(writer.w);
    EXPECT_EQ(writer.Out(), c.expected) << c.name;
  }
  // An operator name is packed into an integer with its first character in the low byte: 'A' is 65
  // and 'P' is 80, so "AP" is 80 * 256 + 65 = 20545. Swapping the bytes would change the names
  // sent to the printer.
  EXPECT_EQ(PSOp("AP"), 20545u);
  EXPECT_EQ(PSOp("R3"), 13138u);
}

TEST(PSWriter, SendsAProcedureSetOnceUnlessAskedAgain) {
  Writer writer;
  writer.w.WriteProcSet(0);
  writer.w.WriteProcSet(0);
  std::string out = writer.Out();
  EXPECT_EQ(drvtest::CountOf(out, "%%BeginResource: procset QX_Standard_Proc 1.0 0\r\n"), 1u);
  // The value is no plain count of the sets: it is 1 after the standard set and 5, that is 1 + 4,
  // after the re-send below.
  EXPECT_EQ(writer.w.GetProcSetsSent(), 1u);
  writer.w.WriteProcSet(GPSWriter::kResendStandard);
  out = writer.Out();
  // Out() emptied the sink before the re-send, so one match here means exactly one further copy.
  EXPECT_EQ(drvtest::CountOf(out, "%%BeginResource: procset QX_Standard_Proc 1.0 0\r\n"), 1u);
  EXPECT_EQ(writer.w.GetProcSetsSent(), 5u);
  std::string name;
  EXPECT_EQ(GPSWriter::GetProcSetName(1, name), 0);
  EXPECT_EQ(name, "MS_Win35_Proc");
  // The string still holds the name from the call before. An unknown number must clear it as well
  // as return the error, or a caller could go on with the old name.
  EXPECT_EQ(GPSWriter::GetProcSetName(3, name), GPSWriter::kNoProcSet);
  EXPECT_EQ(name, "");
}

TEST(PSWriter, ClosesOnlyTheInnermostProcedureSet) {
  Writer writer;
  writer.w.BeginProcSet(0);
  // Set 1 is opened inside set 0, so it has to be closed first. Closing pops a PostScript
  // dictionary with "end", and out of order that would pop the wrong one.
  writer.w.BeginProcSet(1);
  // Drops the text of the two openings, so that the comparisons below see only what closing
  // writes.
  writer.Out();
  writer.w.EndProcSet(0);  // not the innermost: nothing
  EXPECT_EQ(writer.Out(), "");
  writer.w.EndProcSet(1);
  writer.w.EndProcSet(0);
  EXPECT_EQ(writer.Out(), "end\r\nend\r\n");
  EXPECT_EQ(writer.w.GetOpenDepth(), 0);
}

TEST(PSWriter, NumbersItsPages) {
  Writer writer;
  for (int page = 1; page <= 3; ++page) {
    // The number moves on at BeginPage alone: no EndPage comes between these pages. Both the page
    // label and the ordinal follow it.
    writer.w.BeginPage();
    const auto lines = drvtest::PsLines(writer.Out());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "%%Page: " + std::to_string(page) + " " + std::to_string(page));
  }
  // The trailer gives the total the page counter has reached, here 3.
  writer.w.WriteTrailer(false);
  const auto lines = drvtest::PsLines(writer.Out());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "%%Pages: 3"), lines.end());
}

TEST(PSWriter, WritesTheGoldenHeaderAndTrailer) {
  Writer writer;
  writer.w.WriteDocumentHeader(true);
  const std::string header = writer.Out();
  ASSERT_GE(header.size(), 2u);
  // With true the job opens with a Ctrl-D byte (4), the end-of-job mark, ahead of "%!PS". It is
  // cut off before the text is split, or the first line would not compare equal.
  EXPECT_EQ(header[0], '\x04');
  const auto lines = drvtest::PsLines(header.substr(1));
  // The slice below ends at index 15, so at least 15 lines must exist before it is taken.
  ASSERT_GT(lines.size(), 14u);
  EXPECT_EQ(lines[0], "%!PS-Adobe-3.0");
  const std::vector<std::string> comments(lines.begin() + 3, lines.begin() + 15);
  const std::vector<std::string> expected = {
      "%%Title: Untitled Document", "%%Creator: QX/Tavik PS2 Driver", "%%BoundingBox: (atend)",
      "%%Pages: (atend)", "%%PageOrder: Special", "%%DocumentNeededResources: (atend)",
      "%%DocumentSuppliedResources: (atend)", "%%DocumentData: Clean8Bit", "%%LanguageLevel: 2",
      "%%EndComments", "", "%%BeginProlog"};
  EXPECT_EQ(comments, expected);
  // Each of these strings spans several lines, so a single match fixes the order of the sections
  // and the line ends as well as the count.
  EXPECT_EQ(drvtest::CountOf(header, "%%EndProlog\r\n\r\n%%BeginSetup\r\n"), 1u);
  EXPECT_EQ(drvtest::CountOf(header, "QX_Standard_Proc begin\r\nMS_Win35_Proc begin\r\n"), 1u);
  EXPECT_EQ(drvtest::CountOf(header, "/pagegstatesave gstate def\r\n%%EndSetup\r\n"), 1u);

  // The trailer supplies the values the header put off with "(atend)". No page was begun, so the
  // page count is 0 and the bounding box is empty. True adds the closing Ctrl-D.
  writer.w.WriteTrailer(true);
  const std::string trailer = writer.Out();
  EXPECT_EQ(trailer,
            "%%Trailer\r\n%%BoundingBox: 0 0 0 0\r\n%%DocumentNeededResources:\r\n"
            "%%DocumentSuppliedResources:\r\n%%+ procset QX_Standard_Proc 1.0 0\r\n%%+ procset MS_Win35_Proc 3 1\r\n"
            "%%+ procset QX_Type1_Proc 1.0 0\r\n%%+ procset QX_Type3_Proc 1.0 0\r\n%%+ procset QX_Type42_Proc 1.0 0\r\n"
            "end\r\n%%Pages: 0\r\n(%%[LastPage]%%) =\r\n%%EOF\r\n\x04");
}

TEST(PSWriter, KeepsATitleOnItsCommentLine) {
  Writer writer;
  // The title carries line breaks followed by a DSC comment and an operator. If the breaks were
  // kept, "%%EOF" would start a line of its own and "showpage" would be run as code.
  writer.w.SetTitle(std::string("Report\r\n%%EOF\r\nshowpage") + std::string(300, 'x'));
  writer.w.WriteDocumentHeader(false);
  const auto lines = drvtest::PsLines(writer.Out());
  ASSERT_GT(lines.size(), 3u);
  // The breaks are dropped, not replaced by spaces, so the pieces join directly.
  EXPECT_EQ(lines[3].rfind("%%Title: Report%%EOFshowpage", 0), 0u);
  // The limit counts the title's own characters, without the "%%Title: " in front. The 319
  // characters left after the breaks are dropped are cut to it.
  EXPECT_EQ(lines[3].size(), std::string("%%Title: ").size() + GPSWriter::kMaxTitle);
  EXPECT_EQ(lines[4], "%%Creator: QX/Tavik PS2 Driver");
}

TEST(PSWriter, EscapesStringsForPostScript) {
  // Parentheses and backslashes get a backslash in front, since a bare one could end the string
  // early or change the character after it.
  EXPECT_EQ(GPSWriter::EscapeString("a)b\\"), "a\\)b\\\\");
  // Bytes outside printable ASCII become three octal digits: a line feed is 10, or 012, and 0xE9
  // is 233, or 351.
  EXPECT_EQ(GPSWriter::EscapeString("(x)\n\xe9"), "\\(x\\)\\012\\351");
}

TEST(PSWriter, NeverOverrunsItsBuffer) {
  Writer writer;
  const std::string big(20000, 'q');
  writer.w.WriteText(big);
  // Byte 1 is the escape character of TBCP, so each one goes out as two bytes, 0x01 and 0x41. The
  // 10000 bytes become 20000, and with the plain text 40000 are expected.
  const std::vector<uint8_t> ones(10000, 1);
  writer.w.WriteQuoted(ones.data(), static_cast<uint32_t>(ones.size()));
  const std::string out = writer.Out();
  EXPECT_EQ(out.size(), big.size() + 2 * ones.size());
  // Plain text and quoted data share the output, so their order must hold even when a write is
  // larger than what is buffered.
  EXPECT_EQ(out.substr(0, big.size()), big);
  const auto decoded = drvtest::DecodeTbcp(std::vector<uint8_t>(out.begin() + big.size(), out.end()));
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.bytes, ones);
  // A writer without a sink reports the error from a flush and from a write too big to pass
  // unnoticed, and must not touch the missing sink.
  GPSWriter no_sink;
  EXPECT_EQ(no_sink.Flush(), GPSWriter::kNoSink);
  EXPECT_EQ(no_sink.WriteText(big), GPSWriter::kNoSink);
}

TEST(PSWriter, WritesDataBlocksInTheChosenEncoding) {
  const std::vector<uint8_t> data = {0, 0, 0, 0, 1, 2, 3};
  {
    Writer writer;
    // Four zero bytes shorten to "z". The remaining 1, 2, 3 are padded with a zero to 0x01020300,
    // whose first four base-85 digits are 0, 27, 45 and 30. Added to '!' they give "!<N?"; three
    // bytes need only four digits.
    writer.w.SetAscii85(true);
    writer.w.BeginData(true);
    writer.w.WriteData(data.data(), static_cast<uint32_t>(data.size()));
    writer.w.EndData(false, true);
    EXPECT_EQ(writer.Out(), "\r\n<~z!<N?~>\r\n");
  }
  {
    Writer writer;
    // With no encoding chosen the data goes out as a hex string, between "<" and ">".
    writer.w.BeginData(true);
    writer.w.WriteData(data.data(), 2);
    writer.w.EndData(false, true);
    EXPECT_EQ(writer.Out(), "\r\n<0000>\r\n");
  }
  {
    Writer writer;
    writer.w.SetBinaryOutput(true);
    writer.w.BeginData(true);
    writer.w.WriteData(data.data(), static_cast<uint32_t>(data.size()));
    // Binary data has no delimiters. With true as the first argument a byte 128 follows the data,
    // before the line end.
    writer.w.EndData(true, true);
    const std::string out = writer.Out();
    // The output is quoted as TBCP, so it is decoded before it is compared; bytes 1 and 3 are not
    // sent as they are.
    const auto decoded = drvtest::DecodeTbcp(std::vector<uint8_t>(out.begin(), out.end()));
    ASSERT_TRUE(decoded.ok);
    std::vector<uint8_t> expected = data;
    expected.insert(expected.end(), {128, '\r', '\n'});
    EXPECT_EQ(decoded.bytes, expected);
  }
}

// Each text run alone defines what it promises.
TEST(PSWriterRender, ProcedureSetsAndTheErrorHandlerDefineTheirNames) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  // The name is put in front of each procedure-set text so that the check can begin the set by it.
  // The check looks in the current dictionary only, so a name known just to the interpreter counts
  // as missing.
  const struct {
    std::string program;
    const char* check;
  } cases[] = {
      {"/QX_Standard_Proc " + std::string(PSStandardProcSetText()),
       "QX_Standard_Proc begin [/B /BP /O /P /Q /M /N /BZ /D /AP /AR /AM /l /AQ /AN /AK /AL /CB /AG /Y /AC /AD /AE "
       "/AF /R3 /SH /XS /YS /XYS /DF /mappings /psisfill /xlattr /doimage /dopattern /AS] "
       "{currentdict exch known not {(missing) = quit} if} forall end"},
      {std::string(PSCompatibilityProcSetText()).insert(0, "/MS_Win35_Proc "),
       "MS_Win35_Proc begin [/bd /in /ed /ld /tr /sc /FC /fC /HC /PC /sM /PenW /SS /RS /EJ /#C /FE /SM /SJ /TR] "
       "{currentdict exch known not {(missing) = quit} if} forall end"},
      {std::string(PSErrorHandlerText()),
       "userdict /$xioerr known not {(missing) = quit} if "
       "errordict /handleerror get type /arraytype ne {(missing) = quit} if"},
  };
  for (const auto& c : cases) {
    // A failed check prints "missing" and quits, so "defined" is printed only when the program has
    // run through and every name was found.
    const std::string job = "%!PS\n" + c.program + "\n" + c.check + "\n(defined) =\n";
    const drvtest::GhostscriptRun run = drvtest::RunGhostscript(job);
    EXPECT_TRUE(run.Clean()) << run.output;
    EXPECT_NE(run.output.find("defined"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("missing"), std::string::npos) << run.output;
  }
}

TEST(PSWriterRender, TheErrorHandlerPrintsAPageForAnError) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  // Dividing by zero raises an error, and the job has no showpage of its own, so ink on the last
  // page has to come from the handler.
  const std::string job = "%!PS\n" + std::string(PSErrorHandlerText()) + "\n1 0 div\n";
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(job);
  // Stops the test here if no page came out, since back() on an empty vector is undefined.
  ASSERT_FALSE(run.ink.empty()) << run.output;
  EXPECT_GT(run.ink.back(), 0.0);
}

}  // namespace

namespace {

// The device requests of a page set-up (or of the document set-up), each as "label|request", and whether
// every one is framed: "%%BeginFeature: label", the request inside "[{ ... } stopped cleartomark",
// "%%EndFeature".
struct Requests {
  std::vector<std::string> features;
  // Starts true, so a text without requests counts as framed.
  bool framed = true;
};
// Finds each line with "setpagedevice" and judges it by the lines just before and after. An
// unframed request is left out of the list and only clears the flag, so callers check both. A
// request spread over several lines does not pass as framed.
Requests RequestsOf(const std::string& text) {
  Requests found;
  const auto lines = drvtest::PsLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("setpagedevice") == std::string::npos) continue;
    // The bounds come first, so that a request on the first or last line is reported as unframed
    // instead of reading outside the vector.
    const bool framed = i > 0 && i + 1 < lines.size() && lines[i - 1].rfind("%%BeginFeature: *", 0) == 0 &&
                        lines[i + 1] == "%%EndFeature" && lines[i].rfind("[{", 0) == 0 &&
                        lines[i].size() > 20 && lines[i].ends_with("} stopped cleartomark");
    found.framed = found.framed && framed;
    // "%%BeginFeature: " is 16 characters long, so the label keeps its asterisk.
    if (framed) found.features.push_back(lines[i - 1].substr(16) + "|" + lines[i]);
  }
  return found;
}

// Builds a framed request on one line: "/TextColorMap /Vivid" becomes "[{<< /TextColorMap /Vivid
// >> setpagedevice} stopped cleartomark". The frame catches an error from a printer that refuses
// the key and clears the stack to the mark.
std::string Request(const char* keys) { return std::string("[{<< ") + keys + " >> setpagedevice} stopped cleartomark"; }

}  // namespace

// The colour options and the media go once into the set-up; a page repeats a request only where it differs
// from the set-up (so that it stands alone) or from the page before it (so that it undoes that page's).
TEST(PSWriter, APageRepeatsOnlyTheRequestsThatDifferFromTheSetUpOrThePageBefore) {
  // Empty entries stand for options without a request and must produce no feature.
  const std::array<std::string, 6> vivid = {Request("/TextColorMap /Vivid"), Request("/TextHalftone /Detail"), "", "",
                                            "", ""};
  std::array<std::string, 6> matched = vivid;
  // Only the first option differs, so the halftone request must not turn up on any page.
  matched[0] = Request("/TextColorMap /ScreenMatch");
  // Page 3 differs from the set-up in its colour map. Page 4 repeats that request although page 3
  // had it, and adds its height. Page 5 is back to the set-up's colours but must undo page 4's.
  // Page 6 undoes the height of page 5, and page 7 matches both the set-up and page 6, so it
  // writes nothing.
  const struct {
    const std::array<std::string, 6>* options;
    int32_t height;
    std::vector<std::string> requests;
  } pages[] = {
      {&vivid, 792, {}},
      {&vivid, 792, {}},
      {&matched, 792, {"*TextColorMap ScreenMatch|" + matched[0]}},
      {&matched, 1008,
       {"*PageSize 612x1008|[{<< /PageSize [612 1008] /ImagingBBox null >> setpagedevice} stopped cleartomark",
        "*TextColorMap ScreenMatch|" + matched[0]}},
      {&vivid, 1008,
       {"*PageSize 612x1008|[{<< /PageSize [612 1008] /ImagingBBox null >> setpagedevice} stopped cleartomark",
        "*TextColorMap Vivid|" + vivid[0]}},
      {&vivid, 792, {"*PageSize 612x792|[{<< /PageSize [612 792] /ImagingBBox null >> setpagedevice} stopped cleartomark"}},
      {&vivid, 792, {}},
  };
  Writer writer;
  writer.w.SetColorModel(true);
  writer.w.SetPageSize(612, 792);
  writer.w.SetColorOptionTexts(vivid);
  writer.w.WriteDocumentHeader(false);
  const std::string header = writer.Out();
  // The search starts at the set-up, so that the procedures of the prolog are not taken for
  // requests.
  const Requests setup = RequestsOf(header.substr(header.find("%%BeginSetup")));
  EXPECT_TRUE(setup.framed) << header.substr(header.find("%%BeginSetup"));
  // The order is part of the check: colour model, page size, then the options. The model is
  // requested only if the printer currently has the other one.
  const std::vector<std::string> expected = {
      "*ColorModel CMYK|[{currentpagedevice /ProcessColorModel get /DeviceGray eq "
      "{<< /ProcessColorModel /DeviceCMYK >> setpagedevice} if} stopped cleartomark",
      "*PageSize 612x792|[{<< /PageSize [612 792] /ImagingBBox null >> setpagedevice} stopped cleartomark",
      "*TextColorMap Vivid|" + vivid[0], "*TextHalftone Detail|" + vivid[1]};
  EXPECT_EQ(setup.features, expected);
  for (size_t p = 0; p < std::size(pages); ++p) {
    // Options and size are given before BeginPage, so that they count for the page being begun.
    writer.w.SetColorOptionTexts(*pages[p].options);
    writer.w.SetPageSize(612, pages[p].height);
    writer.w.BeginPage();
    writer.w.EndPage();
    const Requests page = RequestsOf(writer.Out());
    EXPECT_TRUE(page.framed) << "page " << p + 1;
    EXPECT_EQ(page.features, pages[p].requests) << "page " << p + 1;
  }
}

// The model's own texts (framed or not) and the writer's requests all go out as features, labelled by their
// first key; the grey model and an ink set that came without a frame are framed too.
TEST(PSWriter, FramesEveryRequestOfTheSetUpAsAFeature) {
  // The label is the first key with its value. A name value loses its slash and a frame around the
  // request is skipped; without any key the label falls back to "*Request".
  EXPECT_EQ(GPSWriter::FeatureLabelOf("<< /CMYKInkSet 0 >> setpagedevice"), "*CMYKInkSet 0");
  EXPECT_EQ(GPSWriter::FeatureLabelOf(Request("/PhotoGrays /ProcessBlack")), "*PhotoGrays ProcessBlack");
  EXPECT_EQ(GPSWriter::FeatureLabelOf("setpagedevice"), "*Request");
  EXPECT_EQ(GPSWriter::FeatureLabelOf("<< >> setpagedevice"), "*Request");
  Writer writer;
  // The ink set comes bare and with a line end, the spot colour text already framed. The first
  // must gain a frame that closes on the same line, the second must not be framed twice.
  writer.w.SetInkSetText("<< /CMYKInkSet 0 >> setpagedevice\r\n");
  writer.w.SetSpotColorText(Request("/SpotColorMatching true"));
  writer.w.SetCustomScreen(true, true, 1060, 450);
  writer.w.SetDuplex(1);
  writer.w.SetLevel2CheckRequested(true);
  writer.w.WriteDocumentHeader(false);
  const std::string header = writer.Out();
  // The custom screen's request spans lines; it is a feature of its own, after the others.
  const size_t screen = header.find("%%BeginFeature: *CustomScreen True\r\n[{\r\n<<\r\n");
  ASSERT_NE(screen, std::string::npos);
  // The feature has to be closed before "setscreen" appears, so the screen operator stands outside
  // the frame.
  EXPECT_LT(header.find("} stopped cleartomark\r\n%%EndFeature\r\n", screen), header.find("setscreen", screen));
  // The text is cut before the custom screen because RequestsOf judges single lines and would call
  // that request unframed.
  const Requests setup = RequestsOf(header.substr(0, screen));
  EXPECT_TRUE(setup.framed) << header.substr(header.find("%%BeginSetup"));
  ASSERT_GE(setup.features.size(), 4u);
  EXPECT_EQ(setup.features[0], "*CMYKInkSet 0|[{<< /CMYKInkSet 0 >> setpagedevice} stopped cleartomark");
  EXPECT_EQ(setup.features[1], "*SpotColorMatching true|" + Request("/SpotColorMatching true"));
  // No colour model was set, so the grey one is requested, and only if the printer is in CMYK.
  EXPECT_EQ(setup.features[2],
            "*ColorModel Gray|[{currentpagedevice /ProcessColorModel get /DeviceCMYK eq "
            "{<< /ProcessColorModel /DeviceGray >> setpagedevice} if} stopped cleartomark");
  // Duplex value 1 asks for two-sided printing with tumble. It is searched for because its place
  // among the later features is not fixed here.
  EXPECT_NE(std::find(setup.features.begin(), setup.features.end(),
                      "*Duplex DuplexTumble|[{<< /Duplex true /Tumble true >> setpagedevice} stopped cleartomark"),
            setup.features.end());
  // Every comment starts its line.
  EXPECT_EQ(drvtest::CountOf(header, "cleartomark%%"), 0u);
}
