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

std::vector<uint8_t> Bytes(const Writer& write) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  write(s.get());
  XLStreamFlush(s.get());
  EXPECT_EQ(s->error, 0);
  return sink.bytes;
}

struct OpCase {
  const char* name;
  Writer write;
  const char* command;  // the command as the tokenizer reads it back
};

const uint8_t kName[] = {'A', 'r', 'i', 'a', 'l'};
const uint8_t kRGB[] = {255, 0, 16};
const uint8_t kSubModes[] = {1};
const uint16_t kDashes[] = {10, 20, 30};
const uint8_t kPalette[] = {0, 255};

TEST(XLOperatorWriters, EveryWriterReadsBackAsItsCommand) {
  const OpCase cases[] = {
      {"BeginSession", [](XLStream* s) { XLOpBeginSession(s, 600, 300, 0, 3); },
       "BeginSession UnitsPerMeasure=uint16_xy(600,300) Measure=ubyte(0) ErrorReport=ubyte(3)"},
      {"EndSession", [](XLStream* s) { XLOpEndSession(s); }, "EndSession"},
      {"EndPage", [](XLStream* s) { XLOpEndPage(s, 2); }, "EndPage PageCopies=uint16(2)"},
      {"OpenDataSource", [](XLStream* s) { XLOpOpenDataSource(s, 0, 1); },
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
      {"SetCharAttributes", [](XLStream* s) { XLOpSetCharAttributes(s, 1); },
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
      {"SetColorSpace", [](XLStream* s) { XLOpSetColorSpace(s, 2); },
       "SetColorSpace ColorSpace=ubyte(2)"},
      {"SetColorSpacePalette", [](XLStream* s) { XLOpSetColorSpacePalette(s, 1, 0, kPalette, 2); },
       "SetColorSpace ColorSpace=ubyte(1) PaletteDepth=ubyte(0) PaletteData=ubyte_array(0,255)"},
      {"SetColorTreatment", [](XLStream* s) { XLOpSetColorTreatment(s, 1); },
       "SetColorTreatment ColorTreatment=ubyte(1)"},
      {"SetColorTreatmentByObject", [](XLStream* s) { XLOpSetColorTreatmentByObject(s, 1, 2, 3); },
       "SetColorTreatment TextObjects=ubyte(1) VectorObjects=ubyte(2) RasterObjects=ubyte(3)"},
      {"SetHalftoneMethodDither", [](XLStream* s) { XLOpSetHalftoneMethodDither(s, 16, 8, 2, 0); },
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
      {"SetBrushSourceNull", [](XLStream* s) { XLOpSetBrushSourceNull(s, 0); },
       "SetBrushSource NullBrush=ubyte(0)"},
      {"SetBrushSourcePattern", [](XLStream* s) { XLOpSetBrushSourcePattern(s, -3); },
       "SetBrushSource PatternSelectID=sint16(-3)"},
      {"SetBrushSourceRGB", [](XLStream* s) { XLOpSetBrushSourceRGB(s, kRGB, 3); },
       "SetBrushSource RGBColor=ubyte_array(255,0,16)"},
      {"SetPenSourceGray", [](XLStream* s) { XLOpSetPenSourceGray(s, 0); },
       "SetPenSource GrayLevel=ubyte(0)"},
      {"SetPenSourceNull", [](XLStream* s) { XLOpSetPenSourceNull(s, 0); },
       "SetPenSource NullPen=ubyte(0)"},
      {"SetPenSourcePattern", [](XLStream* s) { XLOpSetPenSourcePattern(s, 7); },
       "SetPenSource PatternSelectID=sint16(7)"},
      {"SetPenSourceRGB", [](XLStream* s) { XLOpSetPenSourceRGB(s, kRGB, 3); },
       "SetPenSource RGBColor=ubyte_array(255,0,16)"},
      {"SetROP", [](XLStream* s) { XLOpSetROP(s, 252); }, "SetROP ROP3=ubyte(252)"},
      {"SetPatternTxMode", [](XLStream* s) { XLOpSetPatternTxMode(s, 1); },
       "SetPatternTxMode TxMode=ubyte(1)"},
      {"SetSourceTxMode", [](XLStream* s) { XLOpSetSourceTxMode(s, 0); },
       "SetSourceTxMode TxMode=ubyte(0)"},
      {"SetPageDefaultCTM", [](XLStream* s) { XLOpSetPageDefaultCTM(s); }, "SetPageDefaultCTM"},
      {"SetPageOrigin_SInt16", [](XLStream* s) { XLOpSetPageOrigin_SInt16(s, -100, 200); },
       "SetPageOrigin PageOrigin=sint16_xy(-100,200)"},
      {"SetPageRotation", [](XLStream* s) { XLOpSetPageRotation(s, -90); },
       "SetPageRotation PageAngle=sint16(-90)"},
      {"SetPageScale", [](XLStream* s) { XLOpSetPageScale(s, 0.5f, 0.75f); },
       "SetPageScale PageScale=real32_xy(0.5,0.75)"},
      {"SetClipReplace", [](XLStream* s) { XLOpSetClipReplace(s, 0); },
       "SetClipReplace ClipRegion=ubyte(0)"},
      {"SetClipRectangle_SInt16",
       [](XLStream* s) { XLOpSetClipRectangle_SInt16(s, 1, 2, 300, -4, 1); },
       "SetClipRectangle BoundingBox=sint16_box(1,2,300,-4) ClipRegion=ubyte(1)"},
      {"SetClipToPage", [](XLStream* s) { XLOpSetClipToPage(s); }, "SetClipToPage"},
      {"SetClipMode", [](XLStream* s) { XLOpSetClipMode(s, 1); }, "SetClipMode ClipMode=ubyte(1)"},
      {"SetFillMode", [](XLStream* s) { XLOpSetFillMode(s, 1); }, "SetFillMode FillMode=ubyte(1)"},
      {"SetLineDash", [](XLStream* s) { XLOpSetLineDash(s, kDashes, 3, 5); },
       "SetLineDash LineDashStyle=uint16_array(10,20,30) DashOffset=uint16(5)"},
      {"SetLineDashSolid", [](XLStream* s) { XLOpSetLineDashSolid(s, 0); },
       "SetLineDash SolidLine=ubyte(0)"},
      {"SetLineCap", [](XLStream* s) { XLOpSetLineCap(s, 2); }, "SetLineCap LineCapStyle=ubyte(2)"},
      {"SetLineJoin", [](XLStream* s) { XLOpSetLineJoin(s, 1); },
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
      {"LineRelPathPoints", [](XLStream* s) { XLOpLineRelPathPoints(s, 4, 1); },
       "LineRelPath NumberOfPoints=uint16(4) PointType=ubyte(1)"},
      {"BezierPath_SInt16", [](XLStream* s) { XLOpBezierPath_SInt16(s, 1, 2, 3, 4, 5, 6); },
       "BezierPath ControlPoint1=sint16_xy(1,2) ControlPoint2=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"BezierRelPathPoints", [](XLStream* s) { XLOpBezierRelPathPoints(s, 6, 3); },
       "BezierRelPath NumberOfPoints=uint16(6) PointType=ubyte(3)"},
      {"ArcPath_SInt16", [](XLStream* s) { XLOpArcPath_SInt16(s, 0, 0, 100, 50, 100, 25, 0, 25, 1); },
       "ArcPath BoundingBox=sint16_box(0,0,100,50) StartPoint=sint16_xy(100,25) "
       "EndPoint=sint16_xy(0,25) ArcDirection=ubyte(1)"},
      {"ChordPath_SInt16", [](XLStream* s) { XLOpChordPath_SInt16(s, 0, 0, 10, 10, 10, 5, 0, 5); },
       "ChordPath BoundingBox=sint16_box(0,0,10,10) StartPoint=sint16_xy(10,5) EndPoint=sint16_xy(0,5)"},
      {"PiePath_SInt16", [](XLStream* s) { XLOpPiePath_SInt16(s, -1, -2, 3, 4, 5, 6, 7, 8); },
       "PiePath BoundingBox=sint16_box(-1,-2,3,4) StartPoint=sint16_xy(5,6) EndPoint=sint16_xy(7,8)"},
      {"EllipsePath_SInt16", [](XLStream* s) { XLOpEllipsePath_SInt16(s, 1, 2, 3, 4); },
       "EllipsePath BoundingBox=sint16_box(1,2,3,4)"},
      {"RectanglePath_SInt16", [](XLStream* s) { XLOpRectanglePath_SInt16(s, 10, 20, 30, 40); },
       "RectanglePath BoundingBox=sint16_box(10,20,30,40)"},
      {"RoundRectanglePath_SInt16",
       [](XLStream* s) { XLOpRoundRectanglePath_SInt16(s, 0, 0, 50, 60, 8, 9); },
       "RoundRectanglePath BoundingBox=sint16_box(0,0,50,60) EllipseDimension=uint16_xy(8,9)"},
      {"BeginImage_UInt16", [](XLStream* s) { XLOpBeginImage_UInt16(s, 1, 3, 640, 480, 1280, 960); },
       "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(3) SourceWidth=uint16(640) "
       "SourceHeight=uint16(480) DestinationSize=uint16_xy(1280,960)"},
      {"ReadImage_UInt16", [](XLStream* s) { XLOpReadImage_UInt16(s, 16, 8, 2); },
       "ReadImage StartLine=uint16(16) BlockHeight=uint16(8) CompressMode=ubyte(2)"},
      {"EndImage", [](XLStream* s) { XLOpEndImage(s); }, "EndImage"},
      {"BeginRastPattern_UInt16",
       [](XLStream* s) { XLOpBeginRastPattern_UInt16(s, 0, 0, 8, 8, 16, 16, -5, 1); },
       "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint16(8) "
       "SourceHeight=uint16(8) DestinationSize=uint16_xy(16,16) PatternDefineID=sint16(-5) "
       "PatternPersistence=ubyte(1)"},
      {"ReadRastPattern_UInt16", [](XLStream* s) { XLOpReadRastPattern_UInt16(s, 0, 8, 1); },
       "ReadRastPattern StartLine=uint16(0) BlockHeight=uint16(8) CompressMode=ubyte(1)"},
      {"EndRastPattern", [](XLStream* s) { XLOpEndRastPattern(s); }, "EndRastPattern"},
      {"BeginScan", [](XLStream* s) { XLOpBeginScan(s); }, "BeginScan"},
      {"ScanLineRel",
       [](XLStream* s) {
         static const uint16_t pairs[] = {1, 2};
         XLOpScanLineRel(s, 0x0102, 0x0304, 1);
         XLWriteRawUInt16ArrayLE(s, pairs, 2);
       },
       "ScanLineRel data8[12]=03 04 03 02 01 01 00 02 01 00 02 00"},
      {"EndScan", [](XLStream* s) { XLOpEndScan(s); }, "EndScan"},
      {"PassThrough",
       [](XLStream* s) {
         static const uint8_t bytes[] = {0x1B, 0x45};
         XLOpPassThrough(s, bytes, 2);
       },
       "PassThrough data32[2]=1B 45"},
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(Bytes(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

TEST(XLOperatorWriters, TextFormsAndTheirSpacingArrays) {
  static const uint8_t codes8[] = {'H', 'i'};
  static const uint16_t codes16[] = {0x3042, 0x41};
  static const int16_t small[] = {10, 20};
  static const int16_t wide[] = {10, 300};
  static const int16_t negative[] = {-1, 0};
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
    const auto tokens = XLTokenize(Bytes(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

TEST(XLOperatorWriters, ExactBytesOfCommands) {
  static const uint8_t codes[] = {'A', 'B'};
  static const int16_t small[] = {10, 20};
  static const int16_t wide[] = {10, 300};
  static const int16_t negative[] = {-1, 5};
  const struct {
    const char* name;
    Writer write;
    const char* hex;
  } cases[] = {
      {"arc path", [](XLStream* s) { XLOpArcPath_SInt16(s, 0, 0, 100, 50, 100, 25, 0, 25, 0); },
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
  };
  for (const auto& c : cases) EXPECT_EQ(XLHex(Bytes(c.write)), XLHex(XLBytes(c.hex))) << c.name;
}

TEST(XLOperatorWriters, PassThroughAlwaysUsesTheFourByteLength) {
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const auto bytes = Bytes([&](XLStream* s) { XLOpPassThrough(s, data.data(), 300); });
  ASSERT_EQ(bytes.size(), 306u);
  EXPECT_EQ(XLHex({bytes.begin(), bytes.begin() + 6}), "BF FA 2C 01 00 00");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.end()), data);

  const auto small = Bytes([&](XLStream* s) { XLOpPassThrough(s, data.data(), 1); });
  EXPECT_EQ(XLHex(small), "BF FA 01 00 00 00 00");
}

TEST(XLOperatorWriters, AFailedStreamDropsWholeCommands) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  XLOpNewPath(s.get());
  XLWriteAttributeId(s.get(), 0xAE);  // undefined
  XLOpRectanglePath_SInt16(s.get(), 1, 2, 3, 4);
  XLOpPaintPath(s.get());
  XLStreamFlush(s.get());
  EXPECT_EQ(s->error, XLErrUndefinedAttribute);
  EXPECT_EQ(XLHex(sink.bytes), "85");

  // Writers given no stream do nothing.
  XLOpText(nullptr, kName, 5, nullptr, nullptr);
  XLOpScanLineRel(nullptr, 1, 2, 3);
  XLOpPassThrough(nullptr, kName, 5);
}

}  // namespace
