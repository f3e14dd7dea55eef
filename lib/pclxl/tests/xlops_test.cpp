/*
 * Runs the PCL XL command writers against an in-memory sink and checks what comes out, either as
 * exact bytes or as the command text a tokenizer reads back from them. Table rows pair a small
 * writer callback with its expected result, and a shared helper gives each callback a fresh
 * stream, flushes it and hands the captured bytes to the comparison. The operator functions are
 * checked first, then the typed attribute layer beneath them, where a command is built by writing
 * its attributes and then its operator. The last tests cover the scan-line batch, a caller-owned
 * array of words that collects lines until a flush writes them between BeginScan and EndScan.
 */
#include "pclxl/xlops.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/pclxl_capture.h"
#include "support/pclxl_tokenizer.h"

namespace {

using drvtest::XLBytes;
using drvtest::XLCaptureSink;
using drvtest::XLHex;
using drvtest::XLTokenize;

using Writer = std::function<void(XLStream*)>;

// Gives each callback its own sink and stream, so neither an error nor leftover bytes can pass
// from one table row to the next. The stream must end without an error, which also holds for
// callbacks that are expected to write nothing; a test that provokes a stream error therefore has
// to set up its own stream.
std::vector<uint8_t> BytesXlops(const Writer& write) {
  // Declared before the stream that is given its address. Locals are destroyed in reverse order,
  // so the sink is still there when the stream goes away.
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  write(s.get());
  // Must come before the bytes are read, since whatever the stream still holds would otherwise be
  // missing from the result.
  XLStreamFlush(s.get());
  // An EXPECT and not an ASSERT, because the fatal GoogleTest macros return without a value and so
  // cannot be used in a function that returns one. After a failure the bytes are still returned,
  // and the caller's comparison reports on them as well.
  EXPECT_EQ(s->error, 0);
  // The result is built before the locals are destroyed, so nothing that happens while the stream
  // is being destroyed can show up in it.
  return sink.bytes;
}

// One row of a read-back table. The name is used just to label failure messages, so two rows may
// share one without harm. The command text holds the operator first and then its attributes in the
// order they were written, each with its wire type, so a changed order or a changed integer width
// fails the row just as a wrong value does.
struct OpCase {
  const char* name;
  // Called once per row, with a stream that BytesXlops owns; the callback must not keep the
  // pointer, as the stream is gone when BytesXlops returns.
  Writer write;
  const char* command;  // the command as the tokenizer reads it back
};

// Five characters without a terminating zero, which is why the writers are given the length 5 next
// to the pointer. The tokenizer shows these bytes as the quoted text "Arial", whether they were
// written as a font name or as comment data.
const uint8_t kName[] = {'A', 'r', 'i', 'a', 'l'};
// Includes both ends of the byte range. The tokenizer lists these bytes as the numbers 255,0,16
// and not as quoted text, so the expected lines for colors and for names look different although
// both are ubyte arrays.
const uint8_t kRGB[] = {255, 0, 16};
const uint8_t kSubModes[] = {1};
// Sixteen-bit elements, so the dash style must come back as a uint16 array. The count given to the
// writer is 3 elements, not 6 bytes.
const uint16_t kDashes[] = {10, 20, 30};
const uint8_t kPalette[] = {0, 255};

// Writes one command per row through its operator function and reads it back as text. Enumerated
// arguments appear as their numeric ubyte value, for example XLClipMode::EvenOdd as 1 and
// XLDataType::SInt16 as 3, so renumbering an enumerator breaks the rows that use it.
TEST(XLOperatorWriters, EveryWriterReadsBackAsItsCommand) {
  // The integer width in the expected text is part of the check: the font header length 88 comes
  // back as a uint16, while the character data size is a uint32 and can hold 70000, which is
  // beyond 65535. The vendor-unique extension numbers are 0x51580000 plus the number in the
  // writer's name, so 1364725764 is 0x51581004 and 1364729858 is 0x51582002.
  const OpCase cases[] = {
      {"BeginSession", [](XLStream* s) { XLOpBeginSession(s, 600, 300, XLMeasure::Inch, XLErrorReport::BackChannelAndErrorPage); },
       "BeginSession UnitsPerMeasure=uint16_xy(600,300) Measure=ubyte(0) ErrorReport=ubyte(3)"},
      {"EndSession", [](XLStream* s) { XLOpEndSession(s); }, "EndSession"},
      {"EndPage", [](XLStream* s) { XLOpEndPage(s, 2); }, "EndPage PageCopies=uint16(2)"},
      {"OpenDataSource", [](XLStream* s) { XLOpOpenDataSource(s, XLSourceType::Default, XLDataOrg::BinaryLowByteFirst); },
       "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)"},
      {"CloseDataSource", [](XLStream* s) { XLOpCloseDataSource(s); }, "CloseDataSource"},
      {"VendorUnique1004", [](XLStream* s) { XLOpVendorUnique1004(s, 1, 2, 3); },
       "VendorUnique VUExtension=uint32(1364725764) VUAttr1=ubyte(1) VUAttr2=ubyte(2) "
       "VUAttr3=ubyte(3)"},
      {"VendorUnique2002", [](XLStream* s) { XLOpVendorUnique2002(s, 9); },
       "VendorUnique VUExtension=uint32(1364729858) VUAttr1=ubyte(9)"},
      {"BeginFontHeader", [](XLStream* s) { XLOpBeginFontHeader(s, kName, 5, 0); },
       "BeginFontHeader FontName=ubyte_array(\"Arial\") FontFormat=ubyte(0)"},
      {"ReadFontHeader", [](XLStream* s) { XLOpReadFontHeader(s, 88); },
       "ReadFontHeader FontHeaderLength=uint16(88)"},
      {"EndFontHeader", [](XLStream* s) { XLOpEndFontHeader(s); }, "EndFontHeader"},
      {"BeginChar", [](XLStream* s) { XLOpBeginChar(s, kName, 5); },
       "BeginChar FontName=ubyte_array(\"Arial\")"},
      {"ReadChar", [](XLStream* s) { XLOpReadChar(s, 0x41, 70000); },
       "ReadChar CharCode=uint16(65) CharDataSize=uint32(70000)"},
      {"EndChar", [](XLStream* s) { XLOpEndChar(s); }, "EndChar"},
      {"RemoveFont", [](XLStream* s) { XLOpRemoveFont(s, kName, 5); },
       "RemoveFont FontName=ubyte_array(\"Arial\")"},
      {"SetCharAttributes", [](XLStream* s) { XLOpSetCharAttributes(s, XLWritingMode::Vertical); },
       "SetCharAttributes WritingMode=ubyte(1)"},
      {"SetFont", [](XLStream* s) { XLOpSetFont(s, kName, 5, 12.5f, 629); },
       "SetFont FontName=ubyte_array(\"Arial\") CharSize=real32(12.5) SymbolSet=uint16(629)"},
      {"SetFontPCLSelect", [](XLStream* s) { XLOpSetFontPCLSelect(s, kName, 5); },
       "SetFont PCLSelectFont=ubyte_array(\"Arial\")"},
      {"SetCharAngle_Real32", [](XLStream* s) { XLOpSetCharAngle_Real32(s, -90.0f); },
       "SetCharAngle CharAngle=real32(-90)"},
      {"SetCharScale", [](XLStream* s) { XLOpSetCharScale(s, 1.5f, 2.0f); },
       "SetCharScale CharScale=real32_xy(1.5,2)"},
      {"SetCharShear_Real32", [](XLStream* s) { XLOpSetCharShear_Real32(s, 0.25f, 0.0f); },
       "SetCharShear CharShear=real32_xy(0.25,0)"},
      {"SetCharBoldValue", [](XLStream* s) { XLOpSetCharBoldValue(s, 0.125f); },
       "SetCharBoldValue CharBoldValue=real32(0.125)"},
      {"SetCharSubMode", [](XLStream* s) { XLOpSetCharSubMode(s, kSubModes, 1); },
       "SetCharSubMode CharSubModeArray=ubyte_array(1)"},
      {"SetColorSpace", [](XLStream* s) { XLOpSetColorSpace(s, XLColorSpace::RGB); },
       "SetColorSpace ColorSpace=ubyte(2)"},
      {"SetColorSpacePalette", [](XLStream* s) { XLOpSetColorSpacePalette(s, XLColorSpace::Gray, XLColorDepth::Bits1, kPalette, 2); },
       "SetColorSpace ColorSpace=ubyte(1) PaletteDepth=ubyte(0) PaletteData=ubyte_array(0,255)"},
      {"SetColorTreatment", [](XLStream* s) { XLOpSetColorTreatment(s, 1); },
       "SetColorTreatment ColorTreatment=ubyte(1)"},
      {"SetColorTreatmentByObject", [](XLStream* s) { XLOpSetColorTreatmentByObject(s, 1, 2, 3); },
       "SetColorTreatment TextObjects=ubyte(1) VectorObjects=ubyte(2) RasterObjects=ubyte(3)"},
      {"SetHalftoneMethodDither", [](XLStream* s) { XLOpSetHalftoneMethodDither(s, 16, 8, XLColorDepth::Bits8, XLDataType::UByte); },
       "SetHalftoneMethod DitherMatrixSize=uint16_xy(16,8) DitherMatrixDepth=ubyte(2) "
       "DitherMatrixDataType=ubyte(0)"},
      {"SetHalftoneMethodByObject", [](XLStream* s) { XLOpSetHalftoneMethodByObject(s, 4, 5, 6); },
       "SetHalftoneMethod TextObjects=ubyte(4) VectorObjects=ubyte(5) RasterObjects=ubyte(6)"},
      {"SetNeutralAxisByObject", [](XLStream* s) { XLOpSetNeutralAxisByObject(s, 0, 1, 2); },
       "SetNeutralAxis TextObjects=ubyte(0) VectorObjects=ubyte(1) RasterObjects=ubyte(2)"},
      {"SetAdaptiveHalftoning", [](XLStream* s) { XLOpSetAdaptiveHalftoning(s, 1); },
       "SetAdaptiveHalftoning AllObjectTypes=ubyte(1)"},
      {"SetAdaptiveHalftoningByObject",
       [](XLStream* s) { XLOpSetAdaptiveHalftoningByObject(s, 1, 1, 0); },
       "SetAdaptiveHalftoning TextObjects=ubyte(1) VectorObjects=ubyte(1) RasterObjects=ubyte(0)"},
      {"SetColorTrapping", [](XLStream* s) { XLOpSetColorTrapping(s, 2); },
       "SetColorTrapping AllObjectTypes=ubyte(2)"},
      {"SetBrushSourceGray", [](XLStream* s) { XLOpSetBrushSourceGray(s, 128); },
       "SetBrushSource GrayLevel=ubyte(128)"},
      {"SetBrushSourceNull", [](XLStream* s) { XLOpSetBrushSourceNull(s); },
       "SetBrushSource NullBrush=ubyte(0)"},
      {"SetBrushSourcePattern", [](XLStream* s) { XLOpSetBrushSourcePattern(s, -3); },
       "SetBrushSource PatternSelectID=sint16(-3)"},
      {"SetBrushSourceRGB", [](XLStream* s) { XLOpSetBrushSourceRGB(s, kRGB, 3); },
       "SetBrushSource RGBColor=ubyte_array(255,0,16)"},
      {"SetPenSourceGray", [](XLStream* s) { XLOpSetPenSourceGray(s, 0); },
       "SetPenSource GrayLevel=ubyte(0)"},
      {"SetPenSourceNull", [](XLStream* s) { XLOpSetPenSourceNull(s); },
       "SetPenSource NullPen=ubyte(0)"},
      {"SetPenSourcePattern", [](XLStream* s) { XLOpSetPenSourcePattern(s, 7); },
       "SetPenSource PatternSelectID=sint16(7)"},
      {"SetPenSourceRGB", [](XLStream* s) { XLOpSetPenSourceRGB(s, kRGB, 3); },
       "SetPenSource RGBColor=ubyte_array(255,0,16)"},
      {"SetROP", [](XLStream* s) { XLOpSetROP(s, 252); }, "SetROP ROP3=ubyte(252)"},
      {"SetPatternTxMode", [](XLStream* s) { XLOpSetPatternTxMode(s, XLTxMode::Transparent); },
       "SetPatternTxMode TxMode=ubyte(1)"},
      {"SetSourceTxMode", [](XLStream* s) { XLOpSetSourceTxMode(s, XLTxMode::Opaque); },
       "SetSourceTxMode TxMode=ubyte(0)"},
      {"SetPageDefaultCTM", [](XLStream* s) { XLOpSetPageDefaultCTM(s); }, "SetPageDefaultCTM"},
      {"SetPageOrigin_SInt16", [](XLStream* s) { XLOpSetPageOrigin_SInt16(s, -100, 200); },
       "SetPageOrigin PageOrigin=sint16_xy(-100,200)"},
      {"SetPageRotation", [](XLStream* s) { XLOpSetPageRotation(s, -90); },
       "SetPageRotation PageAngle=sint16(-90)"},
      {"SetPageScale", [](XLStream* s) { XLOpSetPageScale(s, 0.5f, 0.75f); },
       "SetPageScale PageScale=real32_xy(0.5,0.75)"},
      {"SetClipReplace", [](XLStream* s) { XLOpSetClipReplace(s, XLClipRegion::Interior); },
       "SetClipReplace ClipRegion=ubyte(0)"},
      {"SetClipRectangle_SInt16",
       [](XLStream* s) { XLOpSetClipRectangle_SInt16(s, 1, 2, 300, -4, XLClipRegion::Exterior); },
       "SetClipRectangle BoundingBox=sint16_box(1,2,300,-4) ClipRegion=ubyte(1)"},
      {"SetClipToPage", [](XLStream* s) { XLOpSetClipToPage(s); }, "SetClipToPage"},
      {"SetClipMode", [](XLStream* s) { XLOpSetClipMode(s, XLClipMode::EvenOdd); }, "SetClipMode ClipMode=ubyte(1)"},
      {"SetFillMode", [](XLStream* s) { XLOpSetFillMode(s, XLFillMode::EvenOdd); }, "SetFillMode FillMode=ubyte(1)"},
      {"SetLineDash", [](XLStream* s) { XLOpSetLineDash(s, kDashes, 3, 5); },
       "SetLineDash LineDashStyle=uint16_array(10,20,30) DashOffset=uint16(5)"},
      {"SetLineDashSolid", [](XLStream* s) { XLOpSetLineDashSolid(s); },
       "SetLineDash SolidLine=ubyte(0)"},
      {"SetLineCap", [](XLStream* s) { XLOpSetLineCap(s, XLLineCap::Square); }, "SetLineCap LineCapStyle=ubyte(2)"},
      {"SetLineJoin", [](XLStream* s) { XLOpSetLineJoin(s, XLLineJoin::Round); },
       "SetLineJoin LineJoinStyle=ubyte(1)"},
      {"SetMiterLimit", [](XLStream* s) { XLOpSetMiterLimit(s, 10); },
       "SetMiterLimit MiterLength=uint16(10)"},
      {"SetPenWidth", [](XLStream* s) { XLOpSetPenWidth(s, 300); },
       "SetPenWidth PenWidth=uint16(300)"},
      {"SetCursor_SInt16", [](XLStream* s) { XLOpSetCursor_SInt16(s, 10, -20); },
       "SetCursor Point=sint16_xy(10,-20)"},
      {"NewPath", [](XLStream* s) { XLOpNewPath(s); }, "NewPath"},
      {"CloseSubPath", [](XLStream* s) { XLOpCloseSubPath(s); }, "CloseSubPath"},
      {"PaintPath", [](XLStream* s) { XLOpPaintPath(s); }, "PaintPath"},
      {"LinePath_SInt16", [](XLStream* s) { XLOpLinePath_SInt16(s, 5, 6); },
       "LinePath EndPoint=sint16_xy(5,6)"},
      {"LineRelPathPoints", [](XLStream* s) { XLOpLineRelPathPoints(s, 4, XLDataType::SByte); },
       "LineRelPath NumberOfPoints=uint16(4) PointType=ubyte(1)"},
      {"BezierPath_SInt16", [](XLStream* s) { XLOpBezierPath_SInt16(s, {1, 2}, {3, 4}, {5, 6}); },
       "BezierPath ControlPoint1=sint16_xy(1,2) ControlPoint2=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"BezierPathPoints", [](XLStream* s) { XLOpBezierPathPoints(s, 3, XLDataType::UByte); },
       "BezierPath NumberOfPoints=uint16(3) PointType=ubyte(0)"},
      {"Comment", [](XLStream* s) { XLOpComment(s, kName, 5); }, "Comment CommentData=ubyte_array(\"Arial\")"},
      {"EchoComment", [](XLStream* s) { XLOpEchoComment(s, kName, 5); },
       "EchoComment CommentData=ubyte_array(\"Arial\")"},
      {"BezierRelPathPoints", [](XLStream* s) { XLOpBezierRelPathPoints(s, 6, XLDataType::SInt16); },
       "BezierRelPath NumberOfPoints=uint16(6) PointType=ubyte(3)"},
      {"ArcPath_SInt16", [](XLStream* s) { XLOpArcPath_SInt16(s, {0, 0, 100, 50}, {100, 25}, {0, 25}, XLArcDirection::CounterClockwise); },
       "ArcPath BoundingBox=sint16_box(0,0,100,50) StartPoint=sint16_xy(100,25) "
       "EndPoint=sint16_xy(0,25) ArcDirection=ubyte(1)"},
      {"ChordPath_SInt16", [](XLStream* s) { XLOpChordPath_SInt16(s, {0, 0, 10, 10}, {10, 5}, {0, 5}); },
       "ChordPath BoundingBox=sint16_box(0,0,10,10) StartPoint=sint16_xy(10,5) EndPoint=sint16_xy(0,5)"},
      {"PiePath_SInt16", [](XLStream* s) { XLOpPiePath_SInt16(s, {-1, -2, 3, 4}, {5, 6}, {7, 8}); },
       "PiePath BoundingBox=sint16_box(-1,-2,3,4) StartPoint=sint16_xy(5,6) EndPoint=sint16_xy(7,8)"},
      {"EllipsePath_SInt16", [](XLStream* s) { XLOpEllipsePath_SInt16(s, {1, 2, 3, 4}); },
       "EllipsePath BoundingBox=sint16_box(1,2,3,4)"},
      {"RectanglePath_SInt16", [](XLStream* s) { XLOpRectanglePath_SInt16(s, {10, 20, 30, 40}); },
       "RectanglePath BoundingBox=sint16_box(10,20,30,40)"},
      {"RoundRectanglePath_SInt16",
       [](XLStream* s) { XLOpRoundRectanglePath_SInt16(s, {0, 0, 50, 60}, 8, 9); },
       "RoundRectanglePath BoundingBox=sint16_box(0,0,50,60) EllipseDimension=uint16_xy(8,9)"},
      {"BeginImage_UInt16", [](XLStream* s) { XLOpBeginImage_UInt16(s, XLColorMapping::Indexed, static_cast<XLColorDepth>(3), 640, 480, 1280, 960); },
       "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(3) SourceWidth=uint16(640) "
       "SourceHeight=uint16(480) DestinationSize=uint16_xy(1280,960)"},
      {"ReadImage_UInt16", [](XLStream* s) { XLOpReadImage_UInt16(s, 16, 8, XLCompressMode::Jpeg); },
       "ReadImage StartLine=uint16(16) BlockHeight=uint16(8) CompressMode=ubyte(2)"},
      {"EndImage", [](XLStream* s) { XLOpEndImage(s); }, "EndImage"},
      {"BeginRastPattern_UInt16",
       [](XLStream* s) { XLOpBeginRastPattern_UInt16(s, XLColorMapping::Direct, XLColorDepth::Bits1, 8, 8, 16, 16, -5, XLPatternPersistence::Page); },
       "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint16(8) "
       "SourceHeight=uint16(8) DestinationSize=uint16_xy(16,16) PatternDefineID=sint16(-5) "
       "PatternPersistence=ubyte(1)"},
      {"ReadRastPattern_UInt16", [](XLStream* s) { XLOpReadRastPattern_UInt16(s, 0, 8, XLCompressMode::RunLength); },
       "ReadRastPattern StartLine=uint16(0) BlockHeight=uint16(8) CompressMode=ubyte(1)"},
      {"EndRastPattern", [](XLStream* s) { XLOpEndRastPattern(s); }, "EndRastPattern"},
      {"BeginScan", [](XLStream* s) { XLOpBeginScan(s); }, "BeginScan"},
      {"ScanLineRel",
       [](XLStream* s) {
         // One pair of sixteen-bit values. The array is static so that the lambda can use it
         // without a capture, and it is written separately because the scan-line writer called
         // next puts out just the header.
         static const uint16_t pairs[] = {1, 2};
         // The arguments are y, x and the number of pairs, but x goes out first: 0x0304 becomes 04
         // 03, then 0x0102 becomes 02 01, then the count 01 00. The closing 02 of the header marks
         // pairs stored as sixteen-bit words. The announced length of 12 already includes the
         // pairs: 8 header bytes plus 4 bytes for one pair.
         XLOpScanLineRel(s, 0x0102, 0x0304, 1);
         // Supplies the 4 bytes that the header has already announced. The count here is in
         // values, so one pair makes 2. Without this call the command would end short of its
         // announced 12 bytes and could not be read back whole.
         XLWriteRawUInt16ArrayLE(s, pairs, 2);
       },
       "ScanLineRel data8[12]=03 04 03 02 01 01 00 02 01 00 02 00"},
      {"EndScan", [](XLStream* s) { XLOpEndScan(s); }, "EndScan"},
      {"PassThrough",
       [](XLStream* s) {
         // Two arbitrary payload bytes that must come back unchanged. The expected text names them
         // data32, as the length goes out in four bytes even for a payload this short; the
         // scan-line rows show data8, where one byte holds the length.
         static const uint8_t bytes[] = {0x1B, 0x45};
         XLOpPassThrough(s, bytes, 2);
       },
       "PassThrough data32[2]=1B 45"},
  };
  // Each row is checked by itself, and the row's name is added to the message because the failing
  // line number is the same for the whole table.
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(BytesXlops(c.write));
    // Fatal, since comparing the commands of a stream that could not be read would just add noise.
    // It ends the whole test, so the rows after a malformed one are not run.
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    // Compares with a list of exactly one line, so a writer that puts out a second command, or
    // none, fails even if the expected command is among its output.
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

// Checks how the text writer picks the element type of its spacing arrays. A single array whose
// values fit in a byte goes out as ubytes, while a value above 255 or below 0 turns it into
// sint16. When both directions are given they go out as sint16 even if the values are small, as
// the row with 10 and 20 in both arrays shows. A null spacing pointer leaves its attribute out.
TEST(XLOperatorWriters, TextFormsAndTheirSpacingArrays) {
  // The element type of the character codes selects the form of the text: uint8_t codes give a
  // ubyte array and uint16_t codes a uint16 array. The arrays here are static so that the lambdas
  // below can name them without capturing them.
  static const uint8_t codes8[] = {'H', 'i'};
  // The first code, 0x3042, is 12354 in the expected text and needs sixteen bits. The second, 0x41
  // or 65, would fit in a byte but shares the element type of the array.
  static const uint16_t codes16[] = {0x3042, 0x41};
  // Both values fit in a byte. The same array therefore reads back as ubytes when used for one
  // direction and as sint16 when passed for both.
  static const int16_t small[] = {10, 20};
  // A single value over the byte limit is enough: 300 forces the whole array to sint16, so the 10
  // beside it takes two bytes too.
  static const int16_t wide[] = {10, 300};
  // Covers the other end of the range. The value -1 cannot be stored in an unsigned byte, so the
  // array must keep its sign and go out as sint16.
  static const int16_t negative[] = {-1, 0};
  // Each row holds two characters, and the count 2 passed to the writer applies to the codes and
  // to each spacing array that is present, so a spacing array must have as many entries as there
  // are characters.
  const OpCase cases[] = {
      {"8-bit, no spacing", [](XLStream* s) { XLOpText(s, codes8, 2, nullptr, nullptr); },
       "Text TextData=ubyte_array(\"Hi\")"},
      {"8-bit, x", [](XLStream* s) { XLOpText(s, codes8, 2, small, nullptr); },
       "Text TextData=ubyte_array(\"Hi\") XSpacingData=ubyte_array(10,20)"},
      {"8-bit, y", [](XLStream* s) { XLOpText(s, codes8, 2, nullptr, small); },
       "Text TextData=ubyte_array(\"Hi\") YSpacingData=ubyte_array(10,20)"},
      {"8-bit, x and y", [](XLStream* s) { XLOpText(s, codes8, 2, small, small); },
       "Text TextData=ubyte_array(\"Hi\") XSpacingData=sint16_array(10,20) "
       "YSpacingData=sint16_array(10,20)"},
      {"16-bit, no spacing", [](XLStream* s) { XLOpText(s, codes16, 2, nullptr, nullptr); },
       "Text TextData=uint16_array(12354,65)"},
      {"16-bit, x above 255", [](XLStream* s) { XLOpText(s, codes16, 2, wide, nullptr); },
       "Text TextData=uint16_array(12354,65) XSpacingData=sint16_array(10,300)"},
      {"16-bit, y negative", [](XLStream* s) { XLOpText(s, codes16, 2, nullptr, negative); },
       "Text TextData=uint16_array(12354,65) YSpacingData=sint16_array(-1,0)"},
      {"16-bit, x and y", [](XLStream* s) { XLOpText(s, codes16, 2, wide, negative); },
       "Text TextData=uint16_array(12354,65) XSpacingData=sint16_array(10,300) "
       "YSpacingData=sint16_array(-1,0)"},
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(BytesXlops(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    // The attributes must also come in a fixed order: the text first, then the x spacing, then the
    // y spacing.
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

// Pins the encoding itself, without going through the tokenizer, so that a mistake shared by the
// writers and the tokenizer cannot hide. In PCL XL a value goes out as a type tag followed by its
// data, low byte first, then F8 and the attribute number; the operator byte ends the command.
TEST(XLOperatorWriters, ExactBytesOfCommands) {
  // Two characters, 41 and 42 in hexadecimal. In the expected bytes they follow C8 C1 02 00, which
  // is the ubyte array tag and then the element count 2 as a uint16.
  static const uint8_t codes[] = {'A', 'B'};
  static const int16_t small[] = {10, 20};
  // In the expected bytes 300 is 2C 01, low byte first, and the array tag changes from C8 for
  // ubytes to CB for sint16.
  static const int16_t wide[] = {10, 300};
  // The value -1 goes out as FF FF, its sixteen-bit two's complement form, and 5 as 05 00.
  static const int16_t negative[] = {-1, 5};
  // Has the shape of OpCase, but the last member is the expected output in hexadecimal. The
  // scan-line row can be checked only in this form: its header announces 10 hexadecimal, or 16
  // bytes, made of 8 for the header and 8 for two pairs, but the pairs are not written, so the
  // command is incomplete. An empty comment still carries its array with a count of 0.
  const struct {
    const char* name;
    Writer write;
    const char* hex;
  } cases[] = {
      {"arc path", [](XLStream* s) { XLOpArcPath_SInt16(s, {0, 0, 100, 50}, {100, 25}, {0, 25}, XLArcDirection::Clockwise); },
       "E3 00 00 00 00 64 00 32 00 F8 42 D3 64 00 19 00 F8 4F D3 00 00 19 00 F8 45 C0 00 F8 41 91"},
      {"text, small x spacing", [](XLStream* s) { XLOpText(s, codes, 2, small, nullptr); },
       "C8 C1 02 00 41 42 F8 AB C8 C1 02 00 0A 14 F8 AF A8"},
      {"text, wide x spacing", [](XLStream* s) { XLOpText(s, codes, 2, wide, nullptr); },
       "C8 C1 02 00 41 42 F8 AB CB C1 02 00 0A 00 2C 01 F8 AF A8"},
      {"text, negative y spacing", [](XLStream* s) { XLOpText(s, codes, 2, nullptr, negative); },
       "C8 C1 02 00 41 42 F8 AB CB C1 02 00 FF FF 05 00 F8 B0 A8"},
      {"scan line, two pairs", [](XLStream* s) { XLOpScanLineRel(s, 0x0022, 0x0011, 2); },
       "B9 FB 10 03 11 00 22 00 02 00 02"},
      {"vendor unique 0x2002", [](XLStream* s) { XLOpVendorUnique2002(s, 1); },
       "C2 02 20 58 51 F8 91 C0 01 F8 93 46"},
      // CommentData (0x81) as a ubyte array, then Comment (0x47) or EchoComment (0x4A).
      {"comment", [](XLStream* s) { XLOpComment(s, codes, 2); }, "C8 C1 02 00 41 42 F8 81 47"},
      {"echo comment", [](XLStream* s) { XLOpEchoComment(s, codes, 2); }, "C8 C1 02 00 41 42 F8 81 4A"},
      {"empty comment", [](XLStream* s) { XLOpComment(s, codes, 0); }, "C8 C1 00 00 F8 81 47"},
      // NumberOfPoints (0x4D) as uint16, PointType (0x50) as ubyte, then BezierPath (0x93); the three
      // points of one curve follow as embedded data.
      {"bezier path with points",
       [](XLStream* s) {
         // Six bytes are three points of one byte per coordinate, matching the count of 3 and the
         // UByte type given to the writer.
         static const uint8_t points[] = {1, 2, 3, 4, 5, 6};
         // Writes just the attributes and the operator. The points are a separate step that has to
         // follow directly, because the command has already announced how many come and of what
         // type.
         XLOpBezierPathPoints(s, 3, XLDataType::UByte);
         // Puts the tag FA and the four-byte length 06 00 00 00 in front of the data. The sizeof
         // is a byte count and equals the number of elements just because the elements are single
         // bytes.
         XLWriteEmbeddedData(s, points, sizeof points);
       },
       "C1 03 00 F8 4D C0 00 F8 50 93 FA 06 00 00 00 01 02 03 04 05 06"},
  };
  // The expected text is turned into bytes and back into text, so both sides are formatted by the
  // same function, and a mismatch is printed as readable hexadecimal. The check is not fatal, so
  // one wrong encoding does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(XLHex(BytesXlops(c.write)), XLHex(XLBytes(c.hex))) << c.name;
}

// Tests the raw pass-through command with a payload too long for a one-byte length and with one
// that would fit. Both must use the tag FA and four length bytes, so the data starts at the same
// offset of 6 whatever its size.
TEST(XLOperatorWriters, PassThroughAlwaysUsesTheFourByteLength) {
  // A length of 300 is more than one byte can hold and makes two of the length bytes nonzero,
  // which also shows their order.
  std::vector<uint8_t> data(300);
  // Because 7 is odd, the values run through 256 different bytes before they repeat, so a lost,
  // doubled or shifted byte changes the result. For example, element 37 is 259 reduced to one
  // byte, which is 3.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // The lambda captures by reference, which is fine here because BytesXlops runs it before it
  // returns.
  const auto bytes = BytesXlops([&](XLStream* s) { XLOpPassThrough(s, data.data(), 300); });
  // The sum of 1 operator byte, 1 tag byte, 4 length bytes and 300 data bytes. Fatal, since the
  // next lines form iterators six bytes into the result and would run past the end of a shorter
  // one.
  ASSERT_EQ(bytes.size(), 306u);
  // The operator BF, the tag FA and then 300, or 0x012C, as four bytes with the lowest first.
  EXPECT_EQ(XLHex({bytes.begin(), bytes.begin() + 6}), "BF FA 2C 01 00 00");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.end()), data);

  // One byte is enough to show that a short payload does not switch to the one-byte length. The
  // payload is the first element, 0 times 7, so the last 00 in the expected text is data and the
  // four bytes before it are the length 1.
  const auto small = BytesXlops([&](XLStream* s) { XLOpPassThrough(s, data.data(), 1); });
  EXPECT_EQ(XLHex(small), "BF FA 01 00 00 00 00");
}

// Once a stream has an error, later writers must add nothing to it, not even part of a command,
// while the commands finished before the error stay. The stream is set up by hand because
// BytesXlops treats an error as a test failure.
TEST(XLOperatorWriters, AFailedStreamDropsWholeCommands) {
  XLCaptureSink sink;
  // As in BytesXlops, the sink has to be declared before the stream that is given its address.
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  // A complete command before the failure, so the test can tell a stream that stops at the error
  // from one that loses everything.
  XLOpNewPath(s.get());
  // This call provokes the error. The attribute's own bytes must not reach the sink either, as the
  // final comparison shows.
  XLWriteAttributeId(s.get(), 0xAE);  // undefined
  // Would normally put out a box, an attribute and an operator. After the error not one of these
  // pieces may appear, since a printer could not make sense of half a command.
  XLOpRectanglePath_SInt16(s.get(), {1, 2, 3, 4});
  XLOpPaintPath(s.get());
  // The flush still has to deliver the bytes written before the error, and it must not clear the
  // error that is checked next.
  XLStreamFlush(s.get());
  // The error is read after two more writers and a flush, so this also shows that the first cause
  // is neither reset nor replaced by later calls.
  EXPECT_EQ(s->error, XLErrUndefinedAttribute);
  // The single byte 85 is the NewPath operator, which has no attributes. Any byte after it would
  // come from the undefined attribute or from the two commands that followed it.
  EXPECT_EQ(XLHex(sink.bytes), "85");

  // Writers given no stream do nothing.
  XLOpText(nullptr, kName, 5, nullptr, nullptr);
  // There is no result to compare for these calls; returning without a crash is what is tested.
  // The scan-line header is covered as well as the writers that take data.
  XLOpScanLineRel(nullptr, 1, 2, 3);
  XLOpPassThrough(nullptr, kName, 5);
}

// The forms the back-end does not write have no writer of their own: they are written through the typed
// layer and read back as their commands.
TEST(XLTypedWriters, CommandsOutsideTheBackEndReadBackAsWritten) {
  // Each callback spells out one command through the typed layer. In PCL XL the attributes come
  // before the operator they belong to, so the XLOperator call has to be last; the expected text
  // nevertheless shows the operator first. The typed functions take plain numbers for enumerated
  // attributes, and the type in the function's name is the type that must be read back.
  const OpCase cases[] = {
      {"BeginSessionNoErrorReport",
       [](XLStream* s) {
         // A session start without the ErrorReport attribute that the operator function writes,
         // which shows that the attribute can be left out and the command is still read back.
         XLAttrUInt16XY(s, XLAttr::UnitsPerMeasure, 600, 600);
         XLAttrUByte(s, XLAttr::Measure, 1);
         XLOperator(s, XLOp::BeginSession);
       },
       "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(1)"},
      {"BeginPage",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::Orientation, 1);
         XLAttrUByte(s, XLAttr::MediaSize, 2);
         XLOperator(s, XLOp::BeginPage);
       },
       "BeginPage Orientation=ubyte(1) MediaSize=ubyte(2)"},
      {"BeginPageSource",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::Orientation, 0);
         XLAttrUByte(s, XLAttr::MediaSize, 2);
         // An optional attribute is added simply by one more call before the operator. The page
         // rows grow in this way from orientation and size up to a custom size with both a type
         // and a source.
         XLAttrUByte(s, XLAttr::MediaSource, 3);
         XLOperator(s, XLOp::BeginPage);
       },
       "BeginPage Orientation=ubyte(0) MediaSize=ubyte(2) MediaSource=ubyte(3)"},
      {"BeginPageTypeSource",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::Orientation, 0);
         XLAttrUByte(s, XLAttr::MediaSize, 2);
         // The string view supplies the length, so five characters go out and the terminating zero
         // of the literal is left out.
         XLAttrUByteArray(s, XLAttr::MediaType, std::string_view("Plain"));
         XLAttrUByte(s, XLAttr::MediaSource, 3);
         XLOperator(s, XLOp::BeginPage);
       },
       "BeginPage Orientation=ubyte(0) MediaSize=ubyte(2) MediaType=ubyte_array(\"Plain\") MediaSource=ubyte(3)"},
      {"BeginPageCustom",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::Orientation, 1);
         // A custom size takes the place of the MediaSize attribute and needs a second attribute
         // for its units, so the two are written together in each of the custom rows.
         XLAttrUInt16XY(s, XLAttr::CustomMediaSize, 850, 1100);
         XLAttrUByte(s, XLAttr::CustomMediaSizeUnits, 0);
         XLOperator(s, XLOp::BeginPage);
       },
       "BeginPage Orientation=ubyte(1) CustomMediaSize=uint16_xy(850,1100) CustomMediaSizeUnits=ubyte(0)"},
      {"BeginPageCustomSource",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::Orientation, 1);
         XLAttrUInt16XY(s, XLAttr::CustomMediaSize, 850, 1100);
         XLAttrUByte(s, XLAttr::CustomMediaSizeUnits, 0);
         XLAttrUByte(s, XLAttr::MediaSource, 4);
         XLOperator(s, XLOp::BeginPage);
       },
       "BeginPage Orientation=ubyte(1) CustomMediaSize=uint16_xy(850,1100) CustomMediaSizeUnits=ubyte(0) MediaSource=ubyte(4)"},
      {"BeginPageCustomTypeSource",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::Orientation, 1);
         XLAttrUInt16XY(s, XLAttr::CustomMediaSize, 850, 1100);
         XLAttrUByte(s, XLAttr::CustomMediaSizeUnits, 0);
         XLAttrUByteArray(s, XLAttr::MediaType, std::string_view("Plain"));
         XLAttrUByte(s, XLAttr::MediaSource, 4);
         XLOperator(s, XLOp::BeginPage);
       },
       "BeginPage Orientation=ubyte(1) CustomMediaSize=uint16_xy(850,1100) CustomMediaSizeUnits=ubyte(0) MediaType=ubyte_array(\"Plain\") MediaSource=ubyte(4)"},
      {"EndPageNoCopies",
       [](XLStream* s) {
         // An operator with no attributes at all is a complete command; here the number of copies
         // is left out.
         XLOperator(s, XLOp::EndPage);
       },
       "EndPage"},
      {"EndPageCopiesSource",
       [](XLStream* s) {
         // The copies are a uint16 while the source is a ubyte, so one command can mix widths. The
         // reader takes each type from its tag and not from the attribute.
         XLAttrUInt16(s, XLAttr::PageCopies, 3);
         XLAttrUByte(s, XLAttr::MediaSource, 1);
         XLOperator(s, XLOp::EndPage);
       },
       "EndPage PageCopies=uint16(3) MediaSource=ubyte(1)"},
      {"EndPageSource",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::MediaSource, 1);
         XLOperator(s, XLOp::EndPage);
       },
       "EndPage MediaSource=ubyte(1)"},
      {"Comment",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::CommentData, std::string_view("Arial"));
         XLOperator(s, XLOp::Comment);
       },
       "Comment CommentData=ubyte_array(\"Arial\")"},
      {"EchoComment",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::CommentData, std::string_view("Arial"));
         XLOperator(s, XLOp::EchoComment);
       },
       "EchoComment CommentData=ubyte_array(\"Arial\")"},
      {"OpenDataSourceNoDataOrg",
       [](XLStream* s) {
         // Leaves out the data organization that the operator function writes as a second
         // attribute.
         XLAttrUByte(s, XLAttr::SourceType, 0);
         XLOperator(s, XLOp::OpenDataSource);
       },
       "OpenDataSource SourceType=ubyte(0)"},
      {"Query",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::QueryKey, std::string_view("Arial"));
         XLOperator(s, XLOp::Query);
       },
       "Query QueryKey=ubyte_array(\"Arial\")"},
      {"VendorUnique1001",
       [](XLStream* s) {
         // The extension number is 0x51581001, the same upper half 0x5158 as in the operator
         // table. The vendor attributes have no fixed type: the second one is a uint16 here and in
         // the next row, but a ubyte in the 0x1004 and 0x2001 commands.
         XLAttrUInt32(s, XLAttr::VUExtension, 1364725761);
         XLAttrUByte(s, XLAttr::VUAttr1, 1);
         XLAttrUInt16(s, XLAttr::VUAttr2, 500);
         XLOperator(s, XLOp::VendorUnique);
       },
       "VendorUnique VUExtension=uint32(1364725761) VUAttr1=ubyte(1) VUAttr2=uint16(500)"},
      {"VendorUnique1002",
       [](XLStream* s) {
         XLAttrUInt32(s, XLAttr::VUExtension, 1364725762);
         XLAttrUByte(s, XLAttr::VUAttr1, 2);
         XLAttrUInt16(s, XLAttr::VUAttr2, 600);
         XLOperator(s, XLOp::VendorUnique);
       },
       "VendorUnique VUExtension=uint32(1364725762) VUAttr1=ubyte(2) VUAttr2=uint16(600)"},
      {"VendorUnique2001",
       [](XLStream* s) {
         // This is 0x51582001. The commands of the 0x10 and 0x20 groups differ in the second
         // lowest byte of the extension number.
         XLAttrUInt32(s, XLAttr::VUExtension, 1364729857);
         XLAttrUByte(s, XLAttr::VUAttr1, 3);
         XLAttrUByte(s, XLAttr::VUAttr2, 4);
         XLOperator(s, XLOp::VendorUnique);
       },
       "VendorUnique VUExtension=uint32(1364729857) VUAttr1=ubyte(3) VUAttr2=ubyte(4)"},
      {"BeginStream",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::StreamName, std::string_view("Arial"));
         XLOperator(s, XLOp::BeginStream);
       },
       "BeginStream StreamName=ubyte_array(\"Arial\")"},
      {"ReadStream",
       [](XLStream* s) {
         // The value 100000 does not fit in sixteen bits, so the row would fail if the length were
         // cut down to a uint16.
         XLAttrUInt32(s, XLAttr::StreamDataLength, 100000);
         XLOperator(s, XLOp::ReadStream);
       },
       "ReadStream StreamDataLength=uint32(100000)"},
      {"EndStream",
       [](XLStream* s) {
         XLOperator(s, XLOp::EndStream);
       },
       "EndStream"},
      {"ExecStream",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::StreamName, std::string_view("Arial"));
         XLOperator(s, XLOp::ExecStream);
       },
       "ExecStream StreamName=ubyte_array(\"Arial\")"},
      {"RemoveStream",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::StreamName, std::string_view("Arial"));
         XLOperator(s, XLOp::RemoveStream);
       },
       "RemoveStream StreamName=ubyte_array(\"Arial\")"},
      {"PopGS",
       [](XLStream* s) {
         XLOperator(s, XLOp::PopGS);
       },
       "PopGS"},
      {"PushGS",
       [](XLStream* s) {
         XLOperator(s, XLOp::PushGS);
       },
       "PushGS"},
      {"SetCharAngle_SInt16",
       [](XLStream* s) {
         // The operator function of this command writes the angle as a real32. The same attribute
         // must also be accepted as a sint16, with its sign kept.
         XLAttrSInt16(s, XLAttr::CharAngle, -45);
         XLOperator(s, XLOp::SetCharAngle);
       },
       "SetCharAngle CharAngle=sint16(-45)"},
      {"SetCharShear_SInt16",
       [](XLStream* s) {
         // Opposite signs in the two halves of the pair show that each one is stored as a signed
         // value and that x comes before y.
         XLAttrSInt16XY(s, XLAttr::CharShear, 1, -1);
         XLOperator(s, XLOp::SetCharShear);
       },
       "SetCharShear CharShear=sint16_xy(1,-1)"},
      {"SetColorSpaceColorimetric",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::ColorimetricColorSpace, 5);
         // The fractions are powers of two, which a float holds exactly, so the tokenizer's
         // decimal text can be compared without rounding. This applies to the other real values in
         // these tables as well.
         static const float v1[] = {0.5, 0.25, 0.125, 1, 2, 3};
         // The last argument is the number of floats, not of pairs or bytes. Each of the four
         // arrays in this command passes its own length: 6, 2, 6 and 6.
         XLAttrReal32Array(s, XLAttr::XYChromaticities, v1, 6);
         static const float v2[] = {0.25, 0.5};
         XLAttrReal32Array(s, XLAttr::WhiteReferencePoint, v2, 2);
         static const float v3[] = {0, 1, 0, 1, 0, 1};
         XLAttrReal32Array(s, XLAttr::CRGBMinMax, v3, 6);
         static const float v4[] = {2, 1, 2, 1, 2, 1};
         XLAttrReal32Array(s, XLAttr::GammaGain, v4, 6);
         XLOperator(s, XLOp::SetColorSpace);
       },
       "SetColorSpace ColorimetricColorSpace=ubyte(5) XYChromaticities=real32_array(0.5,0.25,0.125,1,2,3) WhiteReferencePoint=real32_array(0.25,0.5) CRGBMinMax=real32_array(0,1,0,1,0,1) GammaGain=real32_array(2,1,2,1,2,1)"},
      {"SetColorSpaceRange",
       [](XLStream* s) {
         // These attributes are given by number, from 0x16 to 0x1C, and the tokenizer prints them
         // by number too. The stream accepts them, unlike 0xAE in the failed-stream test, which
         // sets an error. Each real value is different, so two swapped attributes would be
         // noticed.
         XLAttrUByte(s, static_cast<XLAttr>(0x16), 1);
         XLAttrReal32(s, static_cast<XLAttr>(0x17), 1);
         XLAttrReal32(s, static_cast<XLAttr>(0x18), 2);
         XLAttrReal32(s, static_cast<XLAttr>(0x19), 3);
         XLAttrReal32(s, static_cast<XLAttr>(0x1A), 4);
         XLAttrReal32(s, static_cast<XLAttr>(0x1B), 5);
         XLAttrReal32(s, static_cast<XLAttr>(0x1C), 6);
         XLOperator(s, XLOp::SetColorSpace);
       },
       "SetColorSpace 0x16=ubyte(1) 0x17=real32(1) 0x18=real32(2) 0x19=real32(3) 0x1A=real32(4) 0x1B=real32(5) 0x1C=real32(6)"},
      {"SetHalftoneMethodDevice",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::DeviceMatrix, 1);
         XLOperator(s, XLOp::SetHalftoneMethod);
       },
       "SetHalftoneMethod DeviceMatrix=ubyte(1)"},
      {"SetHalftoneMethodDitherOrigin",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::DitherMatrixSize, 16, 16);
         XLAttrUByte(s, XLAttr::DitherMatrixDepth, 2);
         XLAttrUByte(s, XLAttr::DitherMatrixDataType, 0);
         // The origin is an optional addition after the matrix attributes and uses the same
         // unsigned pair type as the matrix size.
         XLAttrUInt16XY(s, XLAttr::DitherOrigin, 3, 4);
         XLOperator(s, XLOp::SetHalftoneMethod);
       },
       "SetHalftoneMethod DitherMatrixSize=uint16_xy(16,16) DitherMatrixDepth=ubyte(2) DitherMatrixDataType=ubyte(0) DitherOrigin=uint16_xy(3,4)"},
      {"SetHalftoneMethodByObjectOrigin",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::TextObjects, 1);
         XLAttrUByte(s, XLAttr::VectorObjects, 2);
         XLAttrUByte(s, XLAttr::RasterObjects, 3);
         // The same optional origin, here after the per-object form of the command, which has no
         // matrix attributes.
         XLAttrUInt16XY(s, XLAttr::DitherOrigin, 5, 6);
         XLOperator(s, XLOp::SetHalftoneMethod);
       },
       "SetHalftoneMethod TextObjects=ubyte(1) VectorObjects=ubyte(2) RasterObjects=ubyte(3) DitherOrigin=uint16_xy(5,6)"},
      {"SetNeutralAxisText",
       [](XLStream* s) {
         // The operator function sets the three object kinds together. This row and the next two
         // write one kind each, with the values 1, 2 and 3 so that a mix-up of the attributes
         // shows.
         XLAttrUByte(s, XLAttr::TextObjects, 1);
         XLOperator(s, XLOp::SetNeutralAxis);
       },
       "SetNeutralAxis TextObjects=ubyte(1)"},
      {"SetNeutralAxisVector",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::VectorObjects, 2);
         XLOperator(s, XLOp::SetNeutralAxis);
       },
       "SetNeutralAxis VectorObjects=ubyte(2)"},
      {"SetNeutralAxisRaster",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::RasterObjects, 3);
         XLOperator(s, XLOp::SetNeutralAxis);
       },
       "SetNeutralAxis RasterObjects=ubyte(3)"},
      {"SetNeutralAxisAll",
       [](XLStream* s) {
         // One attribute takes the place of the three separate ones when the setting applies to
         // all kinds of object.
         XLAttrUByte(s, XLAttr::AllObjectTypes, 4);
         XLOperator(s, XLOp::SetNeutralAxis);
       },
       "SetNeutralAxis AllObjectTypes=ubyte(4)"},
      {"SetBrushSourceGray_Real32",
       [](XLStream* s) {
         // The gray level is a real32 here, but a ubyte in the operator function. The tag is what
         // tells 0.5 on one scale from a byte on the other.
         XLAttrReal32(s, XLAttr::GrayLevel, 0.5);
         XLOperator(s, XLOp::SetBrushSource);
       },
       "SetBrushSource GrayLevel=real32(0.5)"},
      {"SetBrushSourcePatternScaled",
       [](XLStream* s) {
         // The scaled form puts the new size in front of the pattern number; the plain form writes
         // the pattern number alone.
         XLAttrUInt16XY(s, XLAttr::NewDestinationSize, 32, 16);
         XLAttrSInt16(s, XLAttr::PatternSelectID, 9);
         XLOperator(s, XLOp::SetBrushSource);
       },
       "SetBrushSource NewDestinationSize=uint16_xy(32,16) PatternSelectID=sint16(9)"},
      {"SetBrushSourceRGB_Real32",
       [](XLStream* s) {
         static const float v1[] = {1, 0.5, 0};
         // The same RGBColor attribute as in the byte form, with a float array in place of the
         // ubyte array. The count 3 is the number of components.
         XLAttrReal32Array(s, XLAttr::RGBColor, v1, 3);
         XLOperator(s, XLOp::SetBrushSource);
       },
       "SetBrushSource RGBColor=real32_array(1,0.5,0)"},
      {"SetBrushSourcePrimary",
       [](XLStream* s) {
         // The depth and the component array are two attributes of one command, and the array's
         // length is carried in its own count.
         XLAttrUByte(s, XLAttr::PrimaryDepth, 8);
         static const uint8_t v1[] = {10, 20, 30};
         XLAttrUByteArray(s, XLAttr::PrimaryArray, v1, 3);
         XLOperator(s, XLOp::SetBrushSource);
       },
       "SetBrushSource PrimaryDepth=ubyte(8) PrimaryArray=ubyte_array(10,20,30)"},
      {"SetPenSourceGray_Real32",
       [](XLStream* s) {
         XLAttrReal32(s, XLAttr::GrayLevel, 0.25);
         XLOperator(s, XLOp::SetPenSource);
       },
       "SetPenSource GrayLevel=real32(0.25)"},
      {"SetPenSourcePatternScaled",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::NewDestinationSize, 8, 4);
         XLAttrSInt16(s, XLAttr::PatternSelectID, -9);
         XLOperator(s, XLOp::SetPenSource);
       },
       "SetPenSource NewDestinationSize=uint16_xy(8,4) PatternSelectID=sint16(-9)"},
      {"SetPenSourceRGB_Real32",
       [](XLStream* s) {
         static const float v1[] = {1, 0.5, 0};
         XLAttrReal32Array(s, XLAttr::RGBColor, v1, 3);
         XLOperator(s, XLOp::SetPenSource);
       },
       "SetPenSource RGBColor=real32_array(1,0.5,0)"},
      {"SetPenSourcePrimary",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::PrimaryDepth, 8);
         static const uint8_t v1[] = {10, 20, 30};
         XLAttrUByteArray(s, XLAttr::PrimaryArray, v1, 3);
         XLOperator(s, XLOp::SetPenSource);
       },
       "SetPenSource PrimaryDepth=ubyte(8) PrimaryArray=ubyte_array(10,20,30)"},
      {"SetPageRotation_Real32",
       [](XLStream* s) {
         XLAttrReal32(s, XLAttr::PageAngle, 90);
         XLOperator(s, XLOp::SetPageRotation);
       },
       "SetPageRotation PageAngle=real32(90)"},
      {"SetClipIntersect",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::ClipRegion, 1);
         XLOperator(s, XLOp::SetClipIntersect);
       },
       "SetClipIntersect ClipRegion=ubyte(1)"},
      {"SetPathToClip",
       [](XLStream* s) {
         XLOperator(s, XLOp::SetPathToClip);
       },
       "SetPathToClip"},
      {"SetLineDashStyle",
       [](XLStream* s) {
         static const uint16_t v1[] = {10, 20, 30};
         // Without the dash offset that the operator function writes after the style.
         XLAttrUInt16Array(s, XLAttr::LineDashStyle, v1, 3);
         XLOperator(s, XLOp::SetLineDash);
       },
       "SetLineDash LineDashStyle=uint16_array(10,20,30)"},
      {"SetMiterLimit_Real32",
       [](XLStream* s) {
         XLAttrReal32(s, XLAttr::MiterLength, 2.5);
         XLOperator(s, XLOp::SetMiterLimit);
       },
       "SetMiterLimit MiterLength=real32(2.5)"},
      {"SetPenWidth_Real32",
       [](XLStream* s) {
         XLAttrReal32(s, XLAttr::PenWidth, 0.75);
         XLOperator(s, XLOp::SetPenWidth);
       },
       "SetPenWidth PenWidth=real32(0.75)"},
      {"LinePathPoints",
       [](XLStream* s) {
         // Announces three points of type 3, which is XLDataType::SInt16 in the operator table. No
         // point data is written here, because the row checks the command itself and the tokenizer
         // accepts it without the data.
         XLAttrUInt16(s, XLAttr::NumberOfPoints, 3);
         XLAttrUByte(s, XLAttr::PointType, 3);
         XLOperator(s, XLOp::LinePath);
       },
       "LinePath NumberOfPoints=uint16(3) PointType=ubyte(3)"},
      {"BezierPathPoints",
       [](XLStream* s) {
         XLAttrUInt16(s, XLAttr::NumberOfPoints, 3);
         // Type 1 is XLDataType::SByte, as the relative line row of the operator table shows.
         XLAttrUByte(s, XLAttr::PointType, 1);
         XLOperator(s, XLOp::BezierPath);
       },
       "BezierPath NumberOfPoints=uint16(3) PointType=ubyte(1)"},
      {"TextPath 8-bit",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::TextData, std::string_view("Ar"));
         XLOperator(s, XLOp::TextPath);
       },
       "TextPath TextData=ubyte_array(\"Ar\")"},
      {"TextPath 16-bit, x and y",
       [](XLStream* s) {
         static const uint16_t v1[] = {1, 2};
         XLAttrUInt16Array(s, XLAttr::TextData, v1, 2);
         // At this level the caller chooses the array type. The values 1 and 2 would fit in bytes
         // but go out as sint16, because that is the function called; nothing narrows them.
         static const int16_t v2[] = {1, 2};
         XLAttrSInt16Array(s, XLAttr::XSpacingData, v2, 2);
         static const int16_t v3[] = {1, 2};
         XLAttrSInt16Array(s, XLAttr::YSpacingData, v3, 2);
         XLOperator(s, XLOp::TextPath);
       },
       "TextPath TextData=uint16_array(1,2) XSpacingData=sint16_array(1,2) YSpacingData=sint16_array(1,2)"},
      {"TextPath 8-bit, small y",
       [](XLStream* s) {
         XLAttrUByteArray(s, XLAttr::TextData, std::string_view("Ar"));
         // Both ends of the ubyte range. A spacing of 255 must come back as 255 and not as -1.
         static const uint8_t v1[] = {255, 0};
         XLAttrUByteArray(s, XLAttr::YSpacingData, v1, 2);
         XLOperator(s, XLOp::TextPath);
       },
       "TextPath TextData=ubyte_array(\"Ar\") YSpacingData=ubyte_array(255,0)"},
      {"BeginImage_UInt32",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::ColorMapping, 1);
         XLAttrUByte(s, XLAttr::ColorDepth, 3);
         // A width of 70000 is beyond sixteen bits and needs the uint32 form. The height of 2 is
         // written as a uint32 as well, while the destination size stays a pair of uint16.
         XLAttrUInt32(s, XLAttr::SourceWidth, 70000);
         XLAttrUInt32(s, XLAttr::SourceHeight, 2);
         XLAttrUInt16XY(s, XLAttr::DestinationSize, 100, 200);
         XLOperator(s, XLOp::BeginImage);
       },
       "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(3) SourceWidth=uint32(70000) SourceHeight=uint32(2) DestinationSize=uint16_xy(100,200)"},
      {"ReadImage_UInt32",
       [](XLStream* s) {
         // As with the image width, the start line is larger than 65535, so losing the upper half
         // would turn 70000 into 4464 and fail the row.
         XLAttrUInt32(s, XLAttr::StartLine, 70000);
         XLAttrUInt32(s, XLAttr::BlockHeight, 8);
         XLAttrUByte(s, XLAttr::CompressMode, 3);
         XLOperator(s, XLOp::ReadImage);
       },
       "ReadImage StartLine=uint32(70000) BlockHeight=uint32(8) CompressMode=ubyte(3)"},
      {"ReadImagePadded",
       [](XLStream* s) {
         XLAttrUInt32(s, XLAttr::StartLine, 0);
         XLAttrUInt32(s, XLAttr::BlockHeight, 8);
         XLAttrUByte(s, XLAttr::CompressMode, 0);
         // An optional attribute that comes after the compression mode.
         XLAttrUByte(s, XLAttr::PadBytesMultiple, 4);
         XLOperator(s, XLOp::ReadImage);
       },
       "ReadImage StartLine=uint32(0) BlockHeight=uint32(8) CompressMode=ubyte(0) PadBytesMultiple=ubyte(4)"},
      {"BeginRastPattern_UInt32",
       [](XLStream* s) {
         XLAttrUByte(s, XLAttr::ColorMapping, 0);
         XLAttrUByte(s, XLAttr::ColorDepth, 0);
         XLAttrUInt32(s, XLAttr::SourceWidth, 8);
         XLAttrUInt32(s, XLAttr::SourceHeight, 8);
         // In contrast to the wide image row, the destination size is a uint32 pair here, so both
         // widths of this attribute are covered.
         XLAttrUInt32XY(s, XLAttr::DestinationSize, 16, 16);
         XLAttrSInt16(s, XLAttr::PatternDefineID, 3);
         XLOperator(s, XLOp::BeginRastPattern);
       },
       "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint32(8) SourceHeight=uint32(8) DestinationSize=uint32_xy(16,16) PatternDefineID=sint16(3)"},
      {"ReadRastPattern_UInt32",
       [](XLStream* s) {
         XLAttrUInt32(s, XLAttr::StartLine, 1);
         XLAttrUInt32(s, XLAttr::BlockHeight, 2);
         XLAttrUByte(s, XLAttr::CompressMode, 0);
         XLOperator(s, XLOp::ReadRastPattern);
       },
       "ReadRastPattern StartLine=uint32(1) BlockHeight=uint32(2) CompressMode=ubyte(0)"},
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(BytesXlops(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

// Writes the same family of commands in four number types: sint16, uint16, sint32 and real32. The
// values are the same in each group, so the rows of one command differ just in the type that is
// read back. A writer that used another type's tag would be caught even though the numbers
// themselves would be right.
TEST(XLTypedWriters, EveryCoordinateTypeReadsBackAsItsType) {
  // The rows come in one block per number type, in the same order within each block. The
  // coordinates of a box are all different, so swapped edges show up.
  const OpCase cases[] = {
      {"SetClipRectangle_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUByte(s, XLAttr::ClipRegion, 1);
         XLOperator(s, XLOp::SetClipRectangle);
       },
       "SetClipRectangle BoundingBox=sint16_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_SInt16",
       [](XLStream* s) {
         XLAttrSInt16XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursor);
       },
       "SetCursor Point=sint16_xy(5,6)"},
      {"SetCursorRel_SInt16",
       [](XLStream* s) {
         XLAttrSInt16XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursorRel);
       },
       "SetCursorRel Point=sint16_xy(5,6)"},
      {"SetPageOrigin_SInt16",
       [](XLStream* s) {
         XLAttrSInt16XY(s, XLAttr::PageOrigin, 7, 8);
         XLOperator(s, XLOp::SetPageOrigin);
       },
       "SetPageOrigin PageOrigin=sint16_xy(7,8)"},
      {"ArcPath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLAttrUByte(s, XLAttr::ArcDirection, 1);
         XLOperator(s, XLOp::ArcPath);
       },
       "ArcPath BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_SInt16",
       [](XLStream* s) {
         // Chord and ChordPath are separate operators with the same attributes, as are the Pie,
         // Ellipse, Rectangle and RoundRectangle pairs. The operator byte alone tells them apart,
         // so both forms have a row.
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Chord);
       },
       "Chord BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"ChordPath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::ChordPath);
       },
       "ChordPath BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"Pie_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Pie);
       },
       "Pie BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"PiePath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::PiePath);
       },
       "PiePath BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"BezierPath_SInt16",
       [](XLStream* s) {
         // The two control points and the end point are attributes of their own, and their order
         // in the expected text is the order of these calls. The relative form uses the same
         // attributes with another operator.
         XLAttrSInt16XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrSInt16XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrSInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierPath);
       },
       "BezierPath ControlPoint1=sint16_xy(1,2) ControlPoint2=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"BezierRelPath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrSInt16XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrSInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierRelPath);
       },
       "BezierRelPath ControlPoint1=sint16_xy(1,2) ControlPoint2=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"Ellipse_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Ellipse);
       },
       "Ellipse BoundingBox=sint16_box(1,2,30,40)"},
      {"EllipsePath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::EllipsePath);
       },
       "EllipsePath BoundingBox=sint16_box(1,2,30,40)"},
      {"Rectangle_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Rectangle);
       },
       "Rectangle BoundingBox=sint16_box(1,2,30,40)"},
      {"RectanglePath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::RectanglePath);
       },
       "RectanglePath BoundingBox=sint16_box(1,2,30,40)"},
      {"LinePath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LinePath);
       },
       "LinePath EndPoint=sint16_xy(9,10)"},
      {"LineRelPath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LineRelPath);
       },
       "LineRelPath EndPoint=sint16_xy(9,10)"},
      {"RoundRectangle_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         // The corner dimensions are unsigned even though the box is signed, so a sint16 box goes
         // with a uint16 pair.
         XLAttrUInt16XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectangle);
       },
       "RoundRectangle BoundingBox=sint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      {"RoundRectanglePath_SInt16",
       [](XLStream* s) {
         XLAttrSInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectanglePath);
       },
       "RoundRectanglePath BoundingBox=sint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      {"SetClipRectangle_UInt16",
       [](XLStream* s) {
         // Start of the uint16 block. Small positive numbers have the same bytes in sint16 and
         // uint16, so here the tag is the only difference from the block before.
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUByte(s, XLAttr::ClipRegion, 1);
         XLOperator(s, XLOp::SetClipRectangle);
       },
       "SetClipRectangle BoundingBox=uint16_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_UInt16",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursor);
       },
       "SetCursor Point=uint16_xy(5,6)"},
      {"SetCursorRel_UInt16",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursorRel);
       },
       "SetCursorRel Point=uint16_xy(5,6)"},
      {"SetPageOrigin_UInt16",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::PageOrigin, 7, 8);
         XLOperator(s, XLOp::SetPageOrigin);
       },
       "SetPageOrigin PageOrigin=uint16_xy(7,8)"},
      {"ArcPath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrUInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLAttrUByte(s, XLAttr::ArcDirection, 1);
         XLOperator(s, XLOp::ArcPath);
       },
       "ArcPath BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrUInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Chord);
       },
       "Chord BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"ChordPath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrUInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::ChordPath);
       },
       "ChordPath BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"Pie_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrUInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Pie);
       },
       "Pie BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"PiePath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrUInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::PiePath);
       },
       "PiePath BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"BezierPath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrUInt16XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrUInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierPath);
       },
       "BezierPath ControlPoint1=uint16_xy(1,2) ControlPoint2=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"BezierRelPath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrUInt16XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrUInt16XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierRelPath);
       },
       "BezierRelPath ControlPoint1=uint16_xy(1,2) ControlPoint2=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"Ellipse_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Ellipse);
       },
       "Ellipse BoundingBox=uint16_box(1,2,30,40)"},
      {"EllipsePath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::EllipsePath);
       },
       "EllipsePath BoundingBox=uint16_box(1,2,30,40)"},
      {"Rectangle_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Rectangle);
       },
       "Rectangle BoundingBox=uint16_box(1,2,30,40)"},
      {"RectanglePath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::RectanglePath);
       },
       "RectanglePath BoundingBox=uint16_box(1,2,30,40)"},
      {"LinePath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LinePath);
       },
       "LinePath EndPoint=uint16_xy(9,10)"},
      {"LineRelPath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LineRelPath);
       },
       "LineRelPath EndPoint=uint16_xy(9,10)"},
      {"RoundRectangle_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectangle);
       },
       "RoundRectangle BoundingBox=uint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      {"RoundRectanglePath_UInt16",
       [](XLStream* s) {
         XLAttrUInt16Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt16XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectanglePath);
       },
       "RoundRectanglePath BoundingBox=uint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      {"SetClipRectangle_SInt32",
       [](XLStream* s) {
         // Start of the sint32 block, in which coordinates take four bytes each. The clip region
         // stays a ubyte, as it is an enumerated value and not a coordinate.
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUByte(s, XLAttr::ClipRegion, 1);
         XLOperator(s, XLOp::SetClipRectangle);
       },
       "SetClipRectangle BoundingBox=sint32_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_SInt32",
       [](XLStream* s) {
         XLAttrSInt32XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursor);
       },
       "SetCursor Point=sint32_xy(5,6)"},
      {"SetCursorRel_SInt32",
       [](XLStream* s) {
         XLAttrSInt32XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursorRel);
       },
       "SetCursorRel Point=sint32_xy(5,6)"},
      {"SetPageOrigin_SInt32",
       [](XLStream* s) {
         XLAttrSInt32XY(s, XLAttr::PageOrigin, 7, 8);
         XLOperator(s, XLOp::SetPageOrigin);
       },
       "SetPageOrigin PageOrigin=sint32_xy(7,8)"},
      {"ArcPath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt32XY(s, XLAttr::EndPoint, 5, 6);
         XLAttrUByte(s, XLAttr::ArcDirection, 1);
         XLOperator(s, XLOp::ArcPath);
       },
       "ArcPath BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Chord);
       },
       "Chord BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"ChordPath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::ChordPath);
       },
       "ChordPath BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"Pie_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Pie);
       },
       "Pie BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"PiePath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrSInt32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrSInt32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::PiePath);
       },
       "PiePath BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"BezierPath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrSInt32XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrSInt32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierPath);
       },
       "BezierPath ControlPoint1=sint32_xy(1,2) ControlPoint2=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"BezierRelPath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrSInt32XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrSInt32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierRelPath);
       },
       "BezierRelPath ControlPoint1=sint32_xy(1,2) ControlPoint2=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"Ellipse_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Ellipse);
       },
       "Ellipse BoundingBox=sint32_box(1,2,30,40)"},
      {"EllipsePath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::EllipsePath);
       },
       "EllipsePath BoundingBox=sint32_box(1,2,30,40)"},
      {"Rectangle_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Rectangle);
       },
       "Rectangle BoundingBox=sint32_box(1,2,30,40)"},
      {"RectanglePath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::RectanglePath);
       },
       "RectanglePath BoundingBox=sint32_box(1,2,30,40)"},
      {"LinePath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LinePath);
       },
       "LinePath EndPoint=sint32_xy(9,10)"},
      {"LineRelPath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LineRelPath);
       },
       "LineRelPath EndPoint=sint32_xy(9,10)"},
      {"RoundRectangle_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         // The unsigned partner of a sint32 box is a uint32 pair, by the same rule as in the
         // sint16 block.
         XLAttrUInt32XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectangle);
       },
       "RoundRectangle BoundingBox=sint32_box(1,2,30,40) EllipseDimension=uint32_xy(11,12)"},
      {"RoundRectanglePath_SInt32",
       [](XLStream* s) {
         XLAttrSInt32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUInt32XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectanglePath);
       },
       "RoundRectanglePath BoundingBox=sint32_box(1,2,30,40) EllipseDimension=uint32_xy(11,12)"},
      {"SetClipRectangle_Real32",
       [](XLStream* s) {
         // Start of the real32 block. Whole numbers are used, and the tokenizer prints them
         // without a decimal point, so just the type name differs from the integer blocks.
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrUByte(s, XLAttr::ClipRegion, 1);
         XLOperator(s, XLOp::SetClipRectangle);
       },
       "SetClipRectangle BoundingBox=real32_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_Real32",
       [](XLStream* s) {
         XLAttrReal32XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursor);
       },
       "SetCursor Point=real32_xy(5,6)"},
      {"SetCursorRel_Real32",
       [](XLStream* s) {
         XLAttrReal32XY(s, XLAttr::Point, 5, 6);
         XLOperator(s, XLOp::SetCursorRel);
       },
       "SetCursorRel Point=real32_xy(5,6)"},
      {"SetPageOrigin_Real32",
       [](XLStream* s) {
         XLAttrReal32XY(s, XLAttr::PageOrigin, 7, 8);
         XLOperator(s, XLOp::SetPageOrigin);
       },
       "SetPageOrigin PageOrigin=real32_xy(7,8)"},
      {"ArcPath_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrReal32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrReal32XY(s, XLAttr::EndPoint, 5, 6);
         XLAttrUByte(s, XLAttr::ArcDirection, 1);
         XLOperator(s, XLOp::ArcPath);
       },
       "ArcPath BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrReal32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrReal32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Chord);
       },
       "Chord BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"ChordPath_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrReal32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrReal32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::ChordPath);
       },
       "ChordPath BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"Pie_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrReal32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrReal32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::Pie);
       },
       "Pie BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"PiePath_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrReal32XY(s, XLAttr::StartPoint, 3, 4);
         XLAttrReal32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::PiePath);
       },
       "PiePath BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"BezierPath_Real32",
       [](XLStream* s) {
         XLAttrReal32XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrReal32XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrReal32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierPath);
       },
       "BezierPath ControlPoint1=real32_xy(1,2) ControlPoint2=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"BezierRelPath_Real32",
       [](XLStream* s) {
         XLAttrReal32XY(s, XLAttr::ControlPoint1, 1, 2);
         XLAttrReal32XY(s, XLAttr::ControlPoint2, 3, 4);
         XLAttrReal32XY(s, XLAttr::EndPoint, 5, 6);
         XLOperator(s, XLOp::BezierRelPath);
       },
       "BezierRelPath ControlPoint1=real32_xy(1,2) ControlPoint2=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"Ellipse_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Ellipse);
       },
       "Ellipse BoundingBox=real32_box(1,2,30,40)"},
      {"EllipsePath_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::EllipsePath);
       },
       "EllipsePath BoundingBox=real32_box(1,2,30,40)"},
      {"Rectangle_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::Rectangle);
       },
       "Rectangle BoundingBox=real32_box(1,2,30,40)"},
      {"RectanglePath_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLOperator(s, XLOp::RectanglePath);
       },
       "RectanglePath BoundingBox=real32_box(1,2,30,40)"},
      {"LinePath_Real32",
       [](XLStream* s) {
         XLAttrReal32XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LinePath);
       },
       "LinePath EndPoint=real32_xy(9,10)"},
      {"LineRelPath_Real32",
       [](XLStream* s) {
         XLAttrReal32XY(s, XLAttr::EndPoint, 9, 10);
         XLOperator(s, XLOp::LineRelPath);
       },
       "LineRelPath EndPoint=real32_xy(9,10)"},
      {"RoundRectangle_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         // There is no unsigned floating type, so the corner dimensions share the real32 type of
         // the box.
         XLAttrReal32XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectangle);
       },
       "RoundRectangle BoundingBox=real32_box(1,2,30,40) EllipseDimension=real32_xy(11,12)"},
      {"RoundRectanglePath_Real32",
       [](XLStream* s) {
         XLAttrReal32Box(s, XLAttr::BoundingBox, 1, 2, 30, 40);
         XLAttrReal32XY(s, XLAttr::EllipseDimension, 11, 12);
         XLOperator(s, XLOp::RoundRectanglePath);
       },
       "RoundRectanglePath BoundingBox=real32_box(1,2,30,40) EllipseDimension=real32_xy(11,12)"},
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(BytesXlops(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

// Data that belongs to a vendor-unique command follows its operator directly, without the FA or FB
// tag and length of ordinary embedded data. In the expected bytes DE AD comes straight after the
// operator 46, and the size is carried by the VUDataLength attribute.
TEST(XLTypedWriters, VendorUniqueDataFollowsTheOperatorRaw) {
  static const uint8_t data[] = {0xDE, 0xAD};
  EXPECT_EQ(XLHex(BytesXlops([](XLStream* s) {
              // The caller gives just the lower half. The bytes 03 10 58 51 are 0x51581003, so the
              // helper adds the upper half 0x5158 itself.
              XLAttrVUExtension(s, 0x1003);
              // The second vendor attribute is written before the first on purpose. The bytes show
              // F8 94 before F8 93, so the layer keeps the caller's order and does not sort.
              XLAttrUByte(s, XLAttr::VUAttr2, 7);
              XLAttrUInt16(s, XLAttr::VUAttr1, 0x0102);
              // Must equal the number of raw bytes written after the operator, as no other length
              // is sent with them. It goes out as a full uint32, 02 00 00 00.
              XLAttrUInt32(s, XLAttr::VUDataLength, 2);
              XLOperator(s, XLOp::VendorUnique);
              XLWriteRawBytes(s, data, 2);
            })),
            "C2 03 10 58 51 F8 91 C0 07 F8 94 C1 02 01 F8 93 C2 02 00 00 00 F8 92 46 DE AD");
}

// The pair writer looks at the values of the line and stores them as single bytes if each is at
// most 255, and as words otherwise. The eighth byte of the data tells which: 00 for bytes and 02
// for words. The two rows sit on either side of the limit, at 255 and 256.
TEST(XLTypedWriters, ScanLineRelPairsUseBytesOnlyWhenEveryValueFits) {
  const OpCase cases[] = {
      {"ScanLineRelPairs, bytes",
       [](XLStream* s) {
         // Four values make two pairs. The value 255 is the largest that still fits, so the data
         // is 8 header bytes plus 4 single bytes, 12 in all.
         static const uint16_t pairs[] = {1, 255, 3, 4};
         // The count is in pairs, not in values, so it is half the length of the array. As in the
         // header writer, y comes before x in the arguments but after it in the data.
         XLOpScanLineRelPairs(s, 0x10, 0x20, pairs, 2);
       },
       "ScanLineRel data8[12]=03 20 00 10 00 02 00 00 01 FF 03 04"},
      {"ScanLineRelPairs, words",
       [](XLStream* s) {
         // One value of 256 makes the whole line use words, so the 1 beside it becomes 01 00. One
         // pair of words also takes 4 bytes, which is why the length is again 12.
         static const uint16_t pairs[] = {1, 256};
         XLOpScanLineRelPairs(s, 0x10, 0x20, pairs, 1);
       },
       "ScanLineRel data8[12]=03 20 00 10 00 01 00 02 01 00 00 01"},
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(BytesXlops(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

// The table index picks an extension number and a level, and the level decides which attributes
// are written. In these rows level 5 has none and level 4 adds VUAttr5. Level 3 adds VUAttr4 down
// to VUAttr1, level 2 goes on with VUAttr6 and VUAttr9, and level 1 goes on with VUAttr6, VUAttr8
// and VUAttr7 but not VUAttr9.
TEST(XLOperatorWriters, VendorUniqueTableWritesTheValuesOfTheEntryLevel) {
  // Each argument equals the number of the attribute it belongs to, so VUAttr5 must read back as
  // 5, and a value sent to the wrong attribute is noticed at once.
  const auto write = [](uint32_t index) {
    // The index is captured by value because the returned lambda runs after this call has ended
    // and its parameter is gone.
    return [index](XLStream* s) { XLOpVendorUniqueTable(s, index, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); };
  };
  // For the rows from index 4 on, the extension number is 0x51583000 plus the index less 3: index
  // 12 gives 0x3009 and index 28 gives 0x3019. Index 0 is outside this sequence and gives 0x301B.
  // The attributes do not come in the order of their numbers, and the expected text fixes the
  // order in which they are sent.
  const struct {
    uint32_t index;
    const char* command;
  } cases[] = {
      {0, "VendorUnique VUExtension=uint32(1364733979)"},                                 // 0x301B, level 5
      {29, "VendorUnique VUExtension=uint32(1364733978)"},                                // 0x301A, level 5
      {4, "VendorUnique VUExtension=uint32(1364733953) VUAttr5=uint32(5)"},               // 0x3001, level 4
      {12, "VendorUnique VUExtension=uint32(1364733961) VUAttr5=uint32(5) VUAttr4=uint16(4) "
           "VUAttr3=uint16(3) VUAttr2=uint16(2) VUAttr1=uint16(1)"},                      // 0x3009, level 3
      {13, "VendorUnique VUExtension=uint32(1364733962) VUAttr5=uint32(5) VUAttr4=uint16(4) "
           "VUAttr3=uint16(3) VUAttr2=uint16(2) VUAttr1=uint16(1) VUAttr6=ubyte(6) "
           "VUAttr9=uint16(9)"},                                                          // 0x300A, level 2
      {15, "VendorUnique VUExtension=uint32(1364733964) VUAttr5=uint32(5) VUAttr4=uint16(4) "
           "VUAttr3=uint16(3) VUAttr2=uint16(2) VUAttr1=uint16(1) VUAttr6=ubyte(6) "
           "VUAttr8=real32(8) VUAttr7=real32(7)"},                                        // 0x300C, level 1
      {28, "VendorUnique VUExtension=uint32(1364733977) VUAttr5=uint32(5) VUAttr4=uint16(4) "
           "VUAttr3=uint16(3) VUAttr2=uint16(2) VUAttr1=uint16(1)"},                      // 0x3019, level 3
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(BytesXlops(write(c.index)));
    ASSERT_TRUE(tokens.ok) << c.index << ": " << tokens.error;
    // Rows have no name in this table, so the index labels the failure.
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.index;
  }
  // Index 29 is covered above and 30 is the first one outside. It must leave the output empty and
  // also raise no stream error, since BytesXlops checks for one.
  EXPECT_TRUE(BytesXlops(write(30)).empty());  // past the table: nothing
}

// The scan-line batch.
std::vector<uint8_t> Direct(uint16_t y, uint16_t x, const std::vector<uint16_t>& pairs) {
  return BytesXlops([&](XLStream* s) {
    // Halves the vector's length because the writer counts pairs; the vector must hold an even
    // number of values.
    XLOpScanLineRelPairs(s, y, x, pairs.data(), static_cast<uint16_t>(pairs.size() / 2));
  });
}

// Two lines collected in a batch must come out as one ScanLineRel whose records are the same as
// those of two direct commands. The leading byte 3 appears once for the batch, not once per line.
// Each record is 11 bytes here, so the data is 1 + 11 + 11 = 23 bytes long.
TEST(XLScanBatch, ALineInABatchHasTheRecordOfTheDirectCommand) {
  // These values fit in bytes, so the record is 7 header bytes and 4 single bytes.
  const std::vector<uint16_t> small = {1, 2, 3, 4};
  // The 300 forces words for its own line. The record still has 11 bytes, as one pair of words is
  // as long as two pairs of bytes. The two lines show that the width is chosen per record and not
  // for the whole batch.
  const std::vector<uint16_t> wide = {300, 2};
  // The caller owns the batch storage, counted in sixteen-bit words, and the capacity given to the
  // init call must not be more than what is allocated.
  std::vector<uint16_t> batch(64);
  XLScanBatchInit(batch.data(), 64);
  // The first five words are the batch's own bookkeeping, starting with the capacity, and the
  // records come after them. Their initial state is fixed here so that it can be compared again
  // after the flush.
  EXPECT_EQ(std::vector<uint16_t>(batch.begin(), batch.begin() + 5), (std::vector<uint16_t>{64, 5, 5, 1, 0}));
  const auto bytes = BytesXlops([&](XLStream* s) {
    // The batch is passed to each call beside the stream, and nothing else links the two lines:
    // the state between calls is in the array.
    XLScanBatchAdd(s, 0x0A, 0x0B, small.data(), 2, batch.data());
    XLScanBatchAdd(s, 0x0C, 0x0D, wide.data(), 1, batch.data());
    // Required at the end, since lines still waiting in the batch do not reach the stream by
    // themselves.
    XLScanBatchFlush(s, batch.data());
    XLScanBatchFlush(s, batch.data());  // empty now: nothing
  });
  const auto tokens = XLTokenize(bytes);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  // One BeginScan and one EndScan enclose both lines, and the line count is sent because there is
  // more than one. Seeing the three commands just once also proves that the second flush added
  // nothing.
  EXPECT_EQ(tokens.Lines(), (std::vector<std::string>{
                                "BeginScan",
                                "ScanLineRel NumberOfScanLines=uint16(2) data8[23]=03 "
                                "0B 00 0A 00 02 00 00 01 02 03 04 "
                                "0D 00 0C 00 01 00 02 2C 01 02 00",
                                "EndScan",
                            }));
  // The same records as the direct commands, after their leading byte 3.
  const auto one = XLTokenize(Direct(0x0A, 0x0B, small)).commands.at(0).data;
  // A direct command has no BeginScan in front, so its record is in command 0. Using at() makes a
  // missing command fail the test with an exception and not read out of range.
  const auto two = XLTokenize(Direct(0x0C, 0x0D, wide)).commands.at(0).data;
  // Leaves out the first byte, the 3 that a batch writes just once in front of its records.
  std::vector<uint8_t> records(one.begin() + 1, one.end());
  records.insert(records.end(), two.begin() + 1, two.end());
  // Command 1 is the ScanLineRel, between the BeginScan and EndScan of the batch.
  const auto& data = tokens.commands.at(1).data;
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 1, data.end()), records);
  // The flush puts the bookkeeping back to its initial state, so the same array can collect more
  // lines without another init call.
  EXPECT_EQ(std::vector<uint16_t>(batch.begin(), batch.begin() + 5), (std::vector<uint16_t>{64, 5, 5, 1, 0}));
}

// Covers two rules: a batch without room for the next line is flushed before that line is added,
// and a flush with a single line leaves out the NumberOfScanLines attribute.
TEST(XLScanBatch, ASingleLineHasNoLineCountAndAFullBatchIsWrittenFirst) {
  const std::vector<uint16_t> pairs = {1, 2, 3, 4};  // 8 words a record
  // Made of 5 bookkeeping words and two records of 8 words each: 5 + 2 * 8 = 21. The third line
  // therefore finds no room at all.
  std::vector<uint16_t> batch(21);
  XLScanBatchInit(batch.data(), 21);  // room for two records
  const auto tokens = XLTokenize(BytesXlops([&](XLStream* s) {
    XLScanBatchAdd(s, 1, 1, pairs.data(), 2, batch.data());
    XLScanBatchAdd(s, 2, 2, pairs.data(), 2, batch.data());
    XLScanBatchAdd(s, 3, 3, pairs.data(), 2, batch.data());  // flushes the first two
    // Writes the third line, which is alone in the batch after the automatic flush.
    XLScanBatchFlush(s, batch.data());
  }));
  ASSERT_TRUE(tokens.ok) << tokens.error;
  // Two flushes of three commands each, BeginScan, ScanLineRel and EndScan. Fatal, because the
  // next lines index into the list without a bounds check.
  ASSERT_EQ(tokens.commands.size(), 6u);
  // The first 52 characters reach just past the leading 03, which is enough to see the line count
  // of 2 and the data length of 23. The records themselves are compared in the previous test.
  EXPECT_EQ(tokens.commands[1].Text().substr(0, 52), "ScanLineRel NumberOfScanLines=uint16(2) data8[23]=03");
  // Command 4 is the ScanLineRel of the second group. Its data is the leading byte and one 11-byte
  // record, the same form as a direct command.
  EXPECT_EQ(tokens.commands[4].Text(), "ScanLineRel data8[12]=03 03 00 03 00 02 00 00 01 02 03 04");
}

// A line that cannot go into the batch must still be printed. It is written at once with a
// BeginScan and EndScan of its own, so the output is the same as if it had been batched alone.
TEST(XLScanBatch, ADisabledBatchOrAnOversizedLineIsWrittenDirectly) {
  const std::vector<uint16_t> pairs = {1, 2, 3, 4};
  // Capacities 0 and 9 are below the smallest usable size and switch the batch off. Capacity 10 is
  // the first that is kept, but it leaves 10 - 5 = 5 words for records, too few for this line.
  for (uint16_t capacity : {0, 9, 10}) {
    // Larger than each of the tested capacities, so there is always storage for the bookkeeping
    // words, even when the capacity passed is 0.
    std::vector<uint16_t> batch(16);
    XLScanBatchInit(batch.data(), capacity);
    // The first word holds the usable capacity, and 0 there stands for a batch that is switched
    // off, so 9 is stored as 0 while 10 is stored as it is.
    EXPECT_EQ(batch[0], capacity < 10 ? 0 : capacity) << capacity;
    const auto tokens = XLTokenize(BytesXlops([&](XLStream* s) {
      XLScanBatchAdd(s, 5, 6, pairs.data(), 2, batch.data());  // needs 8 words, 5 free at most
      // Has nothing left to write, as the line has already gone out. Callers can therefore flush
      // at the end without first asking whether the batch is in use.
      XLScanBatchFlush(s, batch.data());
    }));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    // The same three commands are expected for each capacity. A second group would mean that the
    // line had been both written directly and kept in the batch.
    EXPECT_EQ(tokens.Lines(), (std::vector<std::string>{
                                  "BeginScan",
                                  "ScanLineRel data8[12]=03 06 00 05 00 02 00 00 01 02 03 04",
                                  "EndScan",
                              }))
        << capacity;
  }
}

}  // namespace
