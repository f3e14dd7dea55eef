// The test-side tokenizer must read what the writers produce and refuse what they never could.
#include "support/pclxl_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pclxl/xlops.h"
#include "support/pclxl_capture.h"

namespace {

using drvtest::XLBytes;
using drvtest::XLCaptureSink;
using drvtest::XLTokenize;

// Round trip: the writers fill the capture sink, and the tokenizer must turn those bytes back into
// one text line per command after the header line, with attributes in the order they were written.
TEST(XLTokenizer, ReadsAWholeJobStream) {
  // Declared before the stream, so it is destroyed after it; the stream holds its address.
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(64, &sink, 0));  // small buffer: commands span sink calls
  static const char kComment[] = " test";
  // The length 5 leaves out the terminating null. The space at the start of kComment is what
  // separates it from "Comment" in the expected header line.
  XLWriteStreamHeader(s.get(), 2, 1, kComment, 5);
  XLOpBeginSession(s.get(), 600, 600, XLMeasure::Inch, XLErrorReport::None);
  XLOpOpenDataSource(s.get(), XLSourceType::Default, XLDataOrg::BinaryLowByteFirst);
  // BeginPage is put together by hand here: each value goes before the attribute id it belongs to,
  // and the operator comes last and closes the list.
  XLWriteUByte(s.get(), 0);
  XLWriteAttributeId(s.get(), XLCode(XLAttr::Orientation));
  XLWriteUByte(s.get(), 2);
  XLWriteAttributeId(s.get(), XLCode(XLAttr::MediaSize));
  XLWriteUByte(s.get(), 1);
  XLWriteAttributeId(s.get(), XLCode(XLAttr::DuplexPageMode));
  XLWriteUByte(s.get(), 0);
  XLWriteAttributeId(s.get(), XLCode(XLAttr::DuplexPageSide));
  XLWriteOperator(s.get(), XLCode(XLOp::BeginPage));
  XLOpNewPath(s.get());
  XLOpSetCursor_SInt16(s.get(), 100, 100);
  // Two points of two signed bytes each make the 4 data bytes that follow; 0xFB is -5 as a signed
  // byte.
  XLOpLineRelPathPoints(s.get(), 2, XLDataType::SByte);
  static const uint8_t points[] = {0x05, 0xFB, 0x0A, 0x00};
  XLWriteDataLength(s.get(), 4);
  XLWriteRawBytes(s.get(), points, 4);
  XLOpPaintPath(s.get());
  XLOpBeginImage_UInt16(s.get(), XLColorMapping::Indexed, static_cast<XLColorDepth>(3), 100, 1, 100, 1);
  XLOpReadImage_UInt16(s.get(), 0, 1, XLCompressMode::None);
  // 300 does not fit in one byte, so this block needs the 32-bit length form (data32), while the 4
  // point bytes above take the 8-bit one (data8).
  std::vector<uint8_t> row(300, 0x55);
  XLWriteDataLength(s.get(), 300);
  XLWriteRawBytes(s.get(), row.data(), 300);
  XLOpEndImage(s.get());
  XLOpEndPage(s.get(), 1);
  XLOpCloseDataSource(s.get());
  XLOpEndSession(s.get());
  // Pushes out what is still in the 64-byte buffer; without it the captured job could lack its
  // last commands.
  XLStreamFlush(s.get());
  ASSERT_EQ(s->error, 0);

  const auto tokens = XLTokenize(sink.bytes);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  EXPECT_EQ(tokens.Lines(), (std::vector<std::string>{
                                ") QX-PCL XL;2;1;Comment test",
                                "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) "
                                "ErrorReport=ubyte(0)",
                                "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)",
                                "BeginPage Orientation=ubyte(0) MediaSize=ubyte(2) "
                                "DuplexPageMode=ubyte(1) DuplexPageSide=ubyte(0)",
                                "NewPath",
                                "SetCursor Point=sint16_xy(100,100)",
                                "LineRelPath NumberOfPoints=uint16(2) PointType=ubyte(1) "
                                "data8[4]=05 FB 0A 00",
                                "PaintPath",
                                "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(3) "
                                "SourceWidth=uint16(100) SourceHeight=uint16(1) "
                                "DestinationSize=uint16_xy(100,1)",
                                "ReadImage StartLine=uint16(0) BlockHeight=uint16(1) "
                                "CompressMode=ubyte(0) data32[300]",
                                "EndImage",
                                "EndPage PageCopies=uint16(1)",
                                "CloseDataSource",
                                "EndSession",
                            }));
  // The header is not counted as a command, so BeginSession is index 0 and ReadImage is 8. The
  // text line gives only the size of this block, so its bytes are compared here.
  EXPECT_EQ(tokens.commands[8].data, row);
  const auto* size = tokens.commands[2].Find(XLCode(XLAttr::MediaSize));
  // Find returns a pointer, so a missing attribute must stop the test before the dereference
  // below.
  ASSERT_NE(size, nullptr);
  // A single value is held as a list of one number.
  EXPECT_EQ(size->value.values, std::vector<double>{2});
}

TEST(XLTokenizer, NamesTheDuplexAttributes) {
  EXPECT_EQ(drvtest::XLAttributeName(0x34), "SimplexPageMode");
  EXPECT_EQ(drvtest::XLAttributeName(0x35), "DuplexPageMode");
  EXPECT_EQ(drvtest::XLAttributeName(0x36), "DuplexPageSide");
  // A code without a name comes back as its hex text, for attributes and operators alike.
  EXPECT_EQ(drvtest::XLAttributeName(0x16), "0x16");
  EXPECT_EQ(drvtest::XLOperatorName(0x4C), "0x4C");
}

TEST(XLTokenizer, NamesComeFromTheWritersList) {
  EXPECT_EQ(drvtest::XLOperatorName(XLCode(XLOp::SetClipMode)), "SetClipMode");
  EXPECT_EQ(drvtest::XLAttributeName(XLCode(XLAttr::CompressMode)), "CompressMode");
  const struct {
    // Chooses the enumeration in which the value is looked up. The two names can differ: PointType
    // values are named from XLDataType, and CustomMediaSizeUnits values from XLMeasure.
    XLAttr attribute;
    uint32_t value;
    // Empty when no name is expected, either because the enumeration lacks the value or because
    // the attribute has no enumeration.
    const char* name;
  } cases[] = {
      {XLAttr::ClipMode, XLCode(XLClipMode::EvenOdd), "EvenOdd"},
      {XLAttr::FillMode, XLCode(XLFillMode::NonZeroWinding), "NonZeroWinding"},
      {XLAttr::ColorSpace, XLCode(XLColorSpace::RGB), "RGB"},
      {XLAttr::CompressMode, XLCode(XLCompressMode::DeltaRow), "DeltaRow"},
      {XLAttr::CompressMode, XLCode(XLCompressMode::Jpeg), "Jpeg"},
      {XLAttr::PointType, XLCode(XLDataType::SInt16), "SInt16"},
      {XLAttr::DitherMatrixDepth, XLCode(XLColorDepth::Bits8), "Bits8"},
      {XLAttr::CustomMediaSizeUnits, XLCode(XLMeasure::Inch), "Inch"},
      {XLAttr::CompressMode, 4, ""},  // no such value
      {XLAttr::PenWidth, 1, ""},      // no enumeration
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drvtest::XLValueName(XLCode(c.attribute), c.value), c.name) << c.name;
  }
}

// C8 starts a ubyte array, C0 03 gives its count as a ubyte, and three 48 bytes are "HHH"; F8 81
// is the attribute id and 47 the operator. The malformed cases below also use the uint16 count, C1
// with the low byte first.
TEST(XLTokenizer, ArrayCountMayBeAUByte) {
  const auto tokens = XLTokenize(XLBytes("C8 C0 03 48 48 48 F8 81 47"));
  ASSERT_TRUE(tokens.ok) << tokens.error;
  EXPECT_EQ(tokens.Lines(), std::vector<std::string>{"Comment CommentData=ubyte_array(\"HHH\")"});
}

// As the test above shows, a stream needs no header, so these short byte strings are not refused
// merely for lacking one. In "data after attributes", for example, 41 is a complete command, but
// C0 00 F8 28 then opens an attribute list, and data may not come before that list has its
// operator.
TEST(XLTokenizer, RefusesMalformedStreams) {
  const struct {
    const char* name;
    const char* hex;
  } cases[] = {
      {"header without line feed", "29 20 51 58"},
      {"value without attribute id", "C0 01 41"},
      {"two values for one attribute", "C0 01 C0 02 F8 28 43"},
      {"attribute id without value", "F8 28 43"},
      {"value cut short", "C1 01"},
      {"array without count", "C8 01 02"},
      {"array longer than the stream", "C8 C1 05 00 01 02 F8 AB A8"},
      {"ubyte-counted array longer than the stream", "C8 C0 05 01 02 F8 AB A8"},
      {"attributes without operator", "C0 01 F8 28"},
      {"data without operator", "FB 01 00"},
      {"data after attributes", "41 C0 00 F8 28 FB 01 00"},
      {"data longer than the stream", "BF FA 10 00 00 00 01"},
      {"unknown byte", "41 45"},
      {"reserved tag", "C6 00 F8 28 41"},
  };
  for (const auto& c : cases) {
    // A refusal must also carry an error text. EXPECT rather than ASSERT lets the remaining cases
    // run after a failure, and the case name tells which one failed.
    const auto tokens = XLTokenize(XLBytes(c.hex));
    EXPECT_FALSE(tokens.ok) << c.name;
    EXPECT_FALSE(tokens.error.empty()) << c.name;
  }
}

}  // namespace
