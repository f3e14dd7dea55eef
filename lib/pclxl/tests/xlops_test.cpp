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

const uint8_t kType[] = {'P', 'l', 'a', 'i', 'n'};
const float kRGBReal[] = {1.0f, 0.5f, 0.0f};
const uint8_t kPrimaries[] = {10, 20, 30};

TEST(XLOperatorWriters, FormsOutsideTheBackEndReadBackAsTheirCommands) {
  const OpCase cases[] = {
      {"BeginSessionNoErrorReport", [](XLStream* s) { XLOpBeginSessionNoErrorReport(s, 600, 600, 1); },
       "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(1)"},
      {"BeginPage", [](XLStream* s) { XLOpBeginPage(s, 1, 2); },
       "BeginPage Orientation=ubyte(1) MediaSize=ubyte(2)"},
      {"BeginPageSource", [](XLStream* s) { XLOpBeginPageSource(s, 0, 2, 3); },
       "BeginPage Orientation=ubyte(0) MediaSize=ubyte(2) MediaSource=ubyte(3)"},
      {"BeginPageTypeSource", [](XLStream* s) { XLOpBeginPageTypeSource(s, 0, 2, kType, 5, 3); },
       "BeginPage Orientation=ubyte(0) MediaSize=ubyte(2) MediaType=ubyte_array(\"Plain\") "
       "MediaSource=ubyte(3)"},
      {"BeginPageCustom", [](XLStream* s) { XLOpBeginPageCustom(s, 1, 850, 1100, 0); },
       "BeginPage Orientation=ubyte(1) CustomMediaSize=uint16_xy(850,1100) CustomMediaSizeUnits=ubyte(0)"},
      {"BeginPageCustomSource", [](XLStream* s) { XLOpBeginPageCustomSource(s, 1, 850, 1100, 0, 4); },
       "BeginPage Orientation=ubyte(1) CustomMediaSize=uint16_xy(850,1100) CustomMediaSizeUnits=ubyte(0) "
       "MediaSource=ubyte(4)"},
      {"BeginPageCustomTypeSource",
       [](XLStream* s) { XLOpBeginPageCustomTypeSource(s, 1, 850, 1100, 0, kType, 5, 4); },
       "BeginPage Orientation=ubyte(1) CustomMediaSize=uint16_xy(850,1100) CustomMediaSizeUnits=ubyte(0) "
       "MediaType=ubyte_array(\"Plain\") MediaSource=ubyte(4)"},
      {"EndPageNoCopies", [](XLStream* s) { XLOpEndPageNoCopies(s); }, "EndPage"},
      {"EndPageCopiesSource", [](XLStream* s) { XLOpEndPageCopiesSource(s, 3, 1); },
       "EndPage PageCopies=uint16(3) MediaSource=ubyte(1)"},
      {"EndPageSource", [](XLStream* s) { XLOpEndPageSource(s, 1); }, "EndPage MediaSource=ubyte(1)"},
      {"Comment", [](XLStream* s) { XLOpComment(s, kName, 5); }, "Comment CommentData=ubyte_array(\"Arial\")"},
      {"EchoComment", [](XLStream* s) { XLOpEchoComment(s, kName, 5); },
       "EchoComment CommentData=ubyte_array(\"Arial\")"},
      {"OpenDataSourceNoDataOrg", [](XLStream* s) { XLOpOpenDataSourceNoDataOrg(s, 0); },
       "OpenDataSource SourceType=ubyte(0)"},
      {"Query", [](XLStream* s) { XLOpQuery(s, kName, 5); }, "Query QueryKey=ubyte_array(\"Arial\")"},
      {"VendorUnique1001", [](XLStream* s) { XLOpVendorUnique1001(s, 1, 500); },
       "VendorUnique VUExtension=uint32(1364725761) VUAttr1=ubyte(1) VUAttr2=uint16(500)"},
      {"VendorUnique1002", [](XLStream* s) { XLOpVendorUnique1002(s, 2, 600); },
       "VendorUnique VUExtension=uint32(1364725762) VUAttr1=ubyte(2) VUAttr2=uint16(600)"},
      {"VendorUnique2001", [](XLStream* s) { XLOpVendorUnique2001(s, 3, 4); },
       "VendorUnique VUExtension=uint32(1364729857) VUAttr1=ubyte(3) VUAttr2=ubyte(4)"},
      {"BeginStream", [](XLStream* s) { XLOpBeginStream(s, kName, 5); },
       "BeginStream StreamName=ubyte_array(\"Arial\")"},
      {"ReadStream", [](XLStream* s) { XLOpReadStream(s, 100000); },
       "ReadStream StreamDataLength=uint32(100000)"},
      {"EndStream", [](XLStream* s) { XLOpEndStream(s); }, "EndStream"},
      {"ExecStream", [](XLStream* s) { XLOpExecStream(s, kName, 5); },
       "ExecStream StreamName=ubyte_array(\"Arial\")"},
      {"RemoveStream", [](XLStream* s) { XLOpRemoveStream(s, kName, 5); },
       "RemoveStream StreamName=ubyte_array(\"Arial\")"},
      {"PopGS", [](XLStream* s) { XLOpPopGS(s); }, "PopGS"},
      {"PushGS", [](XLStream* s) { XLOpPushGS(s); }, "PushGS"},
      {"SetCharAngle_SInt16", [](XLStream* s) { XLOpSetCharAngle_SInt16(s, -45); },
       "SetCharAngle CharAngle=sint16(-45)"},
      {"SetCharShear_SInt16", [](XLStream* s) { XLOpSetCharShear_SInt16(s, 1, -1); },
       "SetCharShear CharShear=sint16_xy(1,-1)"},
      {"SetColorSpaceColorimetric",
       [](XLStream* s) {
         static const float chroma[6] = {0.5f, 0.25f, 0.125f, 1, 2, 3};
         static const float white[2] = {0.25f, 0.5f};
         static const float minMax[6] = {0, 1, 0, 1, 0, 1};
         static const float gamma[6] = {2, 1, 2, 1, 2, 1};
         XLOpSetColorSpaceColorimetric(s, 5, chroma, white, minMax, gamma);
       },
       "SetColorSpace ColorimetricColorSpace=ubyte(5) XYChromaticities=real32_array(0.5,0.25,0.125,1,2,3) "
       "WhiteReferencePoint=real32_array(0.25,0.5) CRGBMinMax=real32_array(0,1,0,1,0,1) "
       "GammaGain=real32_array(2,1,2,1,2,1)"},
      {"SetColorSpaceRange", [](XLStream* s) { XLOpSetColorSpaceRange(s, 1, 1, 2, 3, 4, 5, 6); },
       "SetColorSpace 0x16=ubyte(1) 0x17=real32(1) 0x18=real32(2) 0x19=real32(3) 0x1A=real32(4) "
       "0x1B=real32(5) 0x1C=real32(6)"},
      {"SetHalftoneMethodDevice", [](XLStream* s) { XLOpSetHalftoneMethodDevice(s, 1); },
       "SetHalftoneMethod DeviceMatrix=ubyte(1)"},
      {"SetHalftoneMethodDitherOrigin",
       [](XLStream* s) { XLOpSetHalftoneMethodDitherOrigin(s, 16, 16, 2, 0, 3, 4); },
       "SetHalftoneMethod DitherMatrixSize=uint16_xy(16,16) DitherMatrixDepth=ubyte(2) "
       "DitherMatrixDataType=ubyte(0) DitherOrigin=uint16_xy(3,4)"},
      {"SetHalftoneMethodByObjectOrigin",
       [](XLStream* s) { XLOpSetHalftoneMethodByObjectOrigin(s, 1, 2, 3, 5, 6); },
       "SetHalftoneMethod TextObjects=ubyte(1) VectorObjects=ubyte(2) RasterObjects=ubyte(3) "
       "DitherOrigin=uint16_xy(5,6)"},
      {"SetNeutralAxisText", [](XLStream* s) { XLOpSetNeutralAxisText(s, 1); },
       "SetNeutralAxis TextObjects=ubyte(1)"},
      {"SetNeutralAxisVector", [](XLStream* s) { XLOpSetNeutralAxisVector(s, 2); },
       "SetNeutralAxis VectorObjects=ubyte(2)"},
      {"SetNeutralAxisRaster", [](XLStream* s) { XLOpSetNeutralAxisRaster(s, 3); },
       "SetNeutralAxis RasterObjects=ubyte(3)"},
      {"SetNeutralAxisAll", [](XLStream* s) { XLOpSetNeutralAxisAll(s, 4); },
       "SetNeutralAxis AllObjectTypes=ubyte(4)"},
      {"SetBrushSourceGray_Real32", [](XLStream* s) { XLOpSetBrushSourceGray_Real32(s, 0.5f); },
       "SetBrushSource GrayLevel=real32(0.5)"},
      {"SetBrushSourcePatternScaled", [](XLStream* s) { XLOpSetBrushSourcePatternScaled(s, 32, 16, 9); },
       "SetBrushSource NewDestinationSize=uint16_xy(32,16) PatternSelectID=sint16(9)"},
      {"SetBrushSourceRGB_Real32", [](XLStream* s) { XLOpSetBrushSourceRGB_Real32(s, kRGBReal, 3); },
       "SetBrushSource RGBColor=real32_array(1,0.5,0)"},
      {"SetBrushSourcePrimary", [](XLStream* s) { XLOpSetBrushSourcePrimary(s, 8, kPrimaries, 3); },
       "SetBrushSource PrimaryDepth=ubyte(8) PrimaryArray=ubyte_array(10,20,30)"},
      {"SetPenSourceGray_Real32", [](XLStream* s) { XLOpSetPenSourceGray_Real32(s, 0.25f); },
       "SetPenSource GrayLevel=real32(0.25)"},
      {"SetPenSourcePatternScaled", [](XLStream* s) { XLOpSetPenSourcePatternScaled(s, 8, 4, -9); },
       "SetPenSource NewDestinationSize=uint16_xy(8,4) PatternSelectID=sint16(-9)"},
      {"SetPenSourceRGB_Real32", [](XLStream* s) { XLOpSetPenSourceRGB_Real32(s, kRGBReal, 3); },
       "SetPenSource RGBColor=real32_array(1,0.5,0)"},
      {"SetPenSourcePrimary", [](XLStream* s) { XLOpSetPenSourcePrimary(s, 8, kPrimaries, 3); },
       "SetPenSource PrimaryDepth=ubyte(8) PrimaryArray=ubyte_array(10,20,30)"},
      {"SetPageRotation_Real32", [](XLStream* s) { XLOpSetPageRotation_Real32(s, 90.0f); },
       "SetPageRotation PageAngle=real32(90)"},
      {"SetClipIntersect", [](XLStream* s) { XLOpSetClipIntersect(s, 1); },
       "SetClipIntersect ClipRegion=ubyte(1)"},
      {"SetPathToClip", [](XLStream* s) { XLOpSetPathToClip(s); }, "SetPathToClip"},
      {"SetLineDashStyle", [](XLStream* s) { XLOpSetLineDashStyle(s, kDashes, 3); },
       "SetLineDash LineDashStyle=uint16_array(10,20,30)"},
      {"SetMiterLimit_Real32", [](XLStream* s) { XLOpSetMiterLimit_Real32(s, 2.5f); },
       "SetMiterLimit MiterLength=real32(2.5)"},
      {"SetPenWidth_Real32", [](XLStream* s) { XLOpSetPenWidth_Real32(s, 0.75f); },
       "SetPenWidth PenWidth=real32(0.75)"},
      {"LinePathPoints", [](XLStream* s) { XLOpLinePathPoints(s, 3, 3); },
       "LinePath NumberOfPoints=uint16(3) PointType=ubyte(3)"},
      {"BezierPathPoints", [](XLStream* s) { XLOpBezierPathPoints(s, 3, 1); },
       "BezierPath NumberOfPoints=uint16(3) PointType=ubyte(1)"},
      {"TextPath 8-bit", [](XLStream* s) { XLOpTextPath(s, kName, 2, nullptr, nullptr); },
       "TextPath TextData=ubyte_array(\"Ar\")"},
      {"TextPath 16-bit, x and y",
       [](XLStream* s) {
         static const uint16_t codes[] = {1, 2};
         static const int16_t x[] = {1, 2};
         XLOpTextPath(s, codes, 2, x, x);
       },
       "TextPath TextData=uint16_array(1,2) XSpacingData=sint16_array(1,2) YSpacingData=sint16_array(1,2)"},
      {"TextPath 8-bit, small y",
       [](XLStream* s) {
         static const int16_t y[] = {255, 0};
         XLOpTextPath(s, kName, 2, nullptr, y);
       },
       "TextPath TextData=ubyte_array(\"Ar\") YSpacingData=ubyte_array(255,0)"},
      {"BeginImage_UInt32", [](XLStream* s) { XLOpBeginImage_UInt32(s, 1, 3, 70000, 2, 100, 200); },
       "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(3) SourceWidth=uint32(70000) "
       "SourceHeight=uint32(2) DestinationSize=uint16_xy(100,200)"},
      {"ReadImage_UInt32", [](XLStream* s) { XLOpReadImage_UInt32(s, 70000, 8, 3); },
       "ReadImage StartLine=uint32(70000) BlockHeight=uint32(8) CompressMode=ubyte(3)"},
      {"ReadImagePadded", [](XLStream* s) { XLOpReadImagePadded(s, 0, 8, 0, 4); },
       "ReadImage StartLine=uint32(0) BlockHeight=uint32(8) CompressMode=ubyte(0) PadBytesMultiple=ubyte(4)"},
      {"BeginRastPattern_UInt32", [](XLStream* s) { XLOpBeginRastPattern_UInt32(s, 0, 0, 8, 8, 16, 16, 3); },
       "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint32(8) "
       "SourceHeight=uint32(8) DestinationSize=uint32_xy(16,16) PatternDefineID=sint16(3)"},
      {"ReadRastPattern_UInt32", [](XLStream* s) { XLOpReadRastPattern_UInt32(s, 1, 2, 0); },
       "ReadRastPattern StartLine=uint32(1) BlockHeight=uint32(2) CompressMode=ubyte(0)"},
      {"ScanLineRelPairs, bytes",
       [](XLStream* s) {
         static const uint16_t pairs[] = {1, 255, 3, 4};
         XLOpScanLineRelPairs(s, 0x10, 0x20, pairs, 2);
       },
       "ScanLineRel data8[12]=03 20 00 10 00 02 00 00 01 FF 03 04"},
      {"ScanLineRelPairs, words",
       [](XLStream* s) {
         static const uint16_t pairs[] = {1, 256};
         XLOpScanLineRelPairs(s, 0x10, 0x20, pairs, 1);
       },
       "ScanLineRel data8[12]=03 20 00 10 00 01 00 02 01 00 00 01"},
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(Bytes(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

TEST(XLOperatorWriters, CoordinateFormsWriteTheirTypes) {
  const OpCase cases[] = {
      // SInt16
      {"SetClipRectangle_SInt16", [](XLStream* s) { XLOpSetClipRectangle_SInt16(s, 1, 2, 30, 40, 1); },
       "SetClipRectangle BoundingBox=sint16_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_SInt16", [](XLStream* s) { XLOpSetCursor_SInt16(s, 5, 6); },
       "SetCursor Point=sint16_xy(5,6)"},
      {"SetCursorRel_SInt16", [](XLStream* s) { XLOpSetCursorRel_SInt16(s, 5, 6); },
       "SetCursorRel Point=sint16_xy(5,6)"},
      {"SetPageOrigin_SInt16", [](XLStream* s) { XLOpSetPageOrigin_SInt16(s, 7, 8); },
       "SetPageOrigin PageOrigin=sint16_xy(7,8)"},
      {"ArcPath_SInt16", [](XLStream* s) { XLOpArcPath_SInt16(s, 1, 2, 30, 40, 3, 4, 5, 6, 1); },
       "ArcPath BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_SInt16", [](XLStream* s) { XLOpChord_SInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Chord BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"ChordPath_SInt16", [](XLStream* s) { XLOpChordPath_SInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "ChordPath BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"Pie_SInt16", [](XLStream* s) { XLOpPie_SInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Pie BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"PiePath_SInt16", [](XLStream* s) { XLOpPiePath_SInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "PiePath BoundingBox=sint16_box(1,2,30,40) StartPoint=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"BezierPath_SInt16", [](XLStream* s) { XLOpBezierPath_SInt16(s, 1, 2, 3, 4, 5, 6); },
       "BezierPath ControlPoint1=sint16_xy(1,2) ControlPoint2=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"BezierRelPath_SInt16", [](XLStream* s) { XLOpBezierRelPath_SInt16(s, 1, 2, 3, 4, 5, 6); },
       "BezierRelPath ControlPoint1=sint16_xy(1,2) ControlPoint2=sint16_xy(3,4) EndPoint=sint16_xy(5,6)"},
      {"Ellipse_SInt16", [](XLStream* s) { XLOpEllipse_SInt16(s, 1, 2, 30, 40); },
       "Ellipse BoundingBox=sint16_box(1,2,30,40)"},
      {"EllipsePath_SInt16", [](XLStream* s) { XLOpEllipsePath_SInt16(s, 1, 2, 30, 40); },
       "EllipsePath BoundingBox=sint16_box(1,2,30,40)"},
      {"Rectangle_SInt16", [](XLStream* s) { XLOpRectangle_SInt16(s, 1, 2, 30, 40); },
       "Rectangle BoundingBox=sint16_box(1,2,30,40)"},
      {"RectanglePath_SInt16", [](XLStream* s) { XLOpRectanglePath_SInt16(s, 1, 2, 30, 40); },
       "RectanglePath BoundingBox=sint16_box(1,2,30,40)"},
      {"LinePath_SInt16", [](XLStream* s) { XLOpLinePath_SInt16(s, 9, 10); },
       "LinePath EndPoint=sint16_xy(9,10)"},
      {"LineRelPath_SInt16", [](XLStream* s) { XLOpLineRelPath_SInt16(s, 9, 10); },
       "LineRelPath EndPoint=sint16_xy(9,10)"},
      {"RoundRectangle_SInt16", [](XLStream* s) { XLOpRoundRectangle_SInt16(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectangle BoundingBox=sint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      {"RoundRectanglePath_SInt16", [](XLStream* s) { XLOpRoundRectanglePath_SInt16(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectanglePath BoundingBox=sint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      // UInt16
      {"SetClipRectangle_UInt16", [](XLStream* s) { XLOpSetClipRectangle_UInt16(s, 1, 2, 30, 40, 1); },
       "SetClipRectangle BoundingBox=uint16_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_UInt16", [](XLStream* s) { XLOpSetCursor_UInt16(s, 5, 6); },
       "SetCursor Point=uint16_xy(5,6)"},
      {"SetCursorRel_UInt16", [](XLStream* s) { XLOpSetCursorRel_UInt16(s, 5, 6); },
       "SetCursorRel Point=uint16_xy(5,6)"},
      {"SetPageOrigin_UInt16", [](XLStream* s) { XLOpSetPageOrigin_UInt16(s, 7, 8); },
       "SetPageOrigin PageOrigin=uint16_xy(7,8)"},
      {"ArcPath_UInt16", [](XLStream* s) { XLOpArcPath_UInt16(s, 1, 2, 30, 40, 3, 4, 5, 6, 1); },
       "ArcPath BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_UInt16", [](XLStream* s) { XLOpChord_UInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Chord BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"ChordPath_UInt16", [](XLStream* s) { XLOpChordPath_UInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "ChordPath BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"Pie_UInt16", [](XLStream* s) { XLOpPie_UInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Pie BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"PiePath_UInt16", [](XLStream* s) { XLOpPiePath_UInt16(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "PiePath BoundingBox=uint16_box(1,2,30,40) StartPoint=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"BezierPath_UInt16", [](XLStream* s) { XLOpBezierPath_UInt16(s, 1, 2, 3, 4, 5, 6); },
       "BezierPath ControlPoint1=uint16_xy(1,2) ControlPoint2=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"BezierRelPath_UInt16", [](XLStream* s) { XLOpBezierRelPath_UInt16(s, 1, 2, 3, 4, 5, 6); },
       "BezierRelPath ControlPoint1=uint16_xy(1,2) ControlPoint2=uint16_xy(3,4) EndPoint=uint16_xy(5,6)"},
      {"Ellipse_UInt16", [](XLStream* s) { XLOpEllipse_UInt16(s, 1, 2, 30, 40); },
       "Ellipse BoundingBox=uint16_box(1,2,30,40)"},
      {"EllipsePath_UInt16", [](XLStream* s) { XLOpEllipsePath_UInt16(s, 1, 2, 30, 40); },
       "EllipsePath BoundingBox=uint16_box(1,2,30,40)"},
      {"Rectangle_UInt16", [](XLStream* s) { XLOpRectangle_UInt16(s, 1, 2, 30, 40); },
       "Rectangle BoundingBox=uint16_box(1,2,30,40)"},
      {"RectanglePath_UInt16", [](XLStream* s) { XLOpRectanglePath_UInt16(s, 1, 2, 30, 40); },
       "RectanglePath BoundingBox=uint16_box(1,2,30,40)"},
      {"LinePath_UInt16", [](XLStream* s) { XLOpLinePath_UInt16(s, 9, 10); },
       "LinePath EndPoint=uint16_xy(9,10)"},
      {"LineRelPath_UInt16", [](XLStream* s) { XLOpLineRelPath_UInt16(s, 9, 10); },
       "LineRelPath EndPoint=uint16_xy(9,10)"},
      {"RoundRectangle_UInt16", [](XLStream* s) { XLOpRoundRectangle_UInt16(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectangle BoundingBox=uint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      {"RoundRectanglePath_UInt16", [](XLStream* s) { XLOpRoundRectanglePath_UInt16(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectanglePath BoundingBox=uint16_box(1,2,30,40) EllipseDimension=uint16_xy(11,12)"},
      // SInt32
      {"SetClipRectangle_SInt32", [](XLStream* s) { XLOpSetClipRectangle_SInt32(s, 1, 2, 30, 40, 1); },
       "SetClipRectangle BoundingBox=sint32_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_SInt32", [](XLStream* s) { XLOpSetCursor_SInt32(s, 5, 6); },
       "SetCursor Point=sint32_xy(5,6)"},
      {"SetCursorRel_SInt32", [](XLStream* s) { XLOpSetCursorRel_SInt32(s, 5, 6); },
       "SetCursorRel Point=sint32_xy(5,6)"},
      {"SetPageOrigin_SInt32", [](XLStream* s) { XLOpSetPageOrigin_SInt32(s, 7, 8); },
       "SetPageOrigin PageOrigin=sint32_xy(7,8)"},
      {"ArcPath_SInt32", [](XLStream* s) { XLOpArcPath_SInt32(s, 1, 2, 30, 40, 3, 4, 5, 6, 1); },
       "ArcPath BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_SInt32", [](XLStream* s) { XLOpChord_SInt32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Chord BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"ChordPath_SInt32", [](XLStream* s) { XLOpChordPath_SInt32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "ChordPath BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"Pie_SInt32", [](XLStream* s) { XLOpPie_SInt32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Pie BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"PiePath_SInt32", [](XLStream* s) { XLOpPiePath_SInt32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "PiePath BoundingBox=sint32_box(1,2,30,40) StartPoint=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"BezierPath_SInt32", [](XLStream* s) { XLOpBezierPath_SInt32(s, 1, 2, 3, 4, 5, 6); },
       "BezierPath ControlPoint1=sint32_xy(1,2) ControlPoint2=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"BezierRelPath_SInt32", [](XLStream* s) { XLOpBezierRelPath_SInt32(s, 1, 2, 3, 4, 5, 6); },
       "BezierRelPath ControlPoint1=sint32_xy(1,2) ControlPoint2=sint32_xy(3,4) EndPoint=sint32_xy(5,6)"},
      {"Ellipse_SInt32", [](XLStream* s) { XLOpEllipse_SInt32(s, 1, 2, 30, 40); },
       "Ellipse BoundingBox=sint32_box(1,2,30,40)"},
      {"EllipsePath_SInt32", [](XLStream* s) { XLOpEllipsePath_SInt32(s, 1, 2, 30, 40); },
       "EllipsePath BoundingBox=sint32_box(1,2,30,40)"},
      {"Rectangle_SInt32", [](XLStream* s) { XLOpRectangle_SInt32(s, 1, 2, 30, 40); },
       "Rectangle BoundingBox=sint32_box(1,2,30,40)"},
      {"RectanglePath_SInt32", [](XLStream* s) { XLOpRectanglePath_SInt32(s, 1, 2, 30, 40); },
       "RectanglePath BoundingBox=sint32_box(1,2,30,40)"},
      {"LinePath_SInt32", [](XLStream* s) { XLOpLinePath_SInt32(s, 9, 10); },
       "LinePath EndPoint=sint32_xy(9,10)"},
      {"LineRelPath_SInt32", [](XLStream* s) { XLOpLineRelPath_SInt32(s, 9, 10); },
       "LineRelPath EndPoint=sint32_xy(9,10)"},
      {"RoundRectangle_SInt32", [](XLStream* s) { XLOpRoundRectangle_SInt32(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectangle BoundingBox=sint32_box(1,2,30,40) EllipseDimension=uint32_xy(11,12)"},
      {"RoundRectanglePath_SInt32", [](XLStream* s) { XLOpRoundRectanglePath_SInt32(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectanglePath BoundingBox=sint32_box(1,2,30,40) EllipseDimension=uint32_xy(11,12)"},
      // Real32
      {"SetClipRectangle_Real32", [](XLStream* s) { XLOpSetClipRectangle_Real32(s, 1, 2, 30, 40, 1); },
       "SetClipRectangle BoundingBox=real32_box(1,2,30,40) ClipRegion=ubyte(1)"},
      {"SetCursor_Real32", [](XLStream* s) { XLOpSetCursor_Real32(s, 5, 6); },
       "SetCursor Point=real32_xy(5,6)"},
      {"SetCursorRel_Real32", [](XLStream* s) { XLOpSetCursorRel_Real32(s, 5, 6); },
       "SetCursorRel Point=real32_xy(5,6)"},
      {"SetPageOrigin_Real32", [](XLStream* s) { XLOpSetPageOrigin_Real32(s, 7, 8); },
       "SetPageOrigin PageOrigin=real32_xy(7,8)"},
      {"ArcPath_Real32", [](XLStream* s) { XLOpArcPath_Real32(s, 1, 2, 30, 40, 3, 4, 5, 6, 1); },
       "ArcPath BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6) ArcDirection=ubyte(1)"},
      {"Chord_Real32", [](XLStream* s) { XLOpChord_Real32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Chord BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"ChordPath_Real32", [](XLStream* s) { XLOpChordPath_Real32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "ChordPath BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"Pie_Real32", [](XLStream* s) { XLOpPie_Real32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "Pie BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"PiePath_Real32", [](XLStream* s) { XLOpPiePath_Real32(s, 1, 2, 30, 40, 3, 4, 5, 6); },
       "PiePath BoundingBox=real32_box(1,2,30,40) StartPoint=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"BezierPath_Real32", [](XLStream* s) { XLOpBezierPath_Real32(s, 1, 2, 3, 4, 5, 6); },
       "BezierPath ControlPoint1=real32_xy(1,2) ControlPoint2=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"BezierRelPath_Real32", [](XLStream* s) { XLOpBezierRelPath_Real32(s, 1, 2, 3, 4, 5, 6); },
       "BezierRelPath ControlPoint1=real32_xy(1,2) ControlPoint2=real32_xy(3,4) EndPoint=real32_xy(5,6)"},
      {"Ellipse_Real32", [](XLStream* s) { XLOpEllipse_Real32(s, 1, 2, 30, 40); },
       "Ellipse BoundingBox=real32_box(1,2,30,40)"},
      {"EllipsePath_Real32", [](XLStream* s) { XLOpEllipsePath_Real32(s, 1, 2, 30, 40); },
       "EllipsePath BoundingBox=real32_box(1,2,30,40)"},
      {"Rectangle_Real32", [](XLStream* s) { XLOpRectangle_Real32(s, 1, 2, 30, 40); },
       "Rectangle BoundingBox=real32_box(1,2,30,40)"},
      {"RectanglePath_Real32", [](XLStream* s) { XLOpRectanglePath_Real32(s, 1, 2, 30, 40); },
       "RectanglePath BoundingBox=real32_box(1,2,30,40)"},
      {"LinePath_Real32", [](XLStream* s) { XLOpLinePath_Real32(s, 9, 10); },
       "LinePath EndPoint=real32_xy(9,10)"},
      {"LineRelPath_Real32", [](XLStream* s) { XLOpLineRelPath_Real32(s, 9, 10); },
       "LineRelPath EndPoint=real32_xy(9,10)"},
      {"RoundRectangle_Real32", [](XLStream* s) { XLOpRoundRectangle_Real32(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectangle BoundingBox=real32_box(1,2,30,40) EllipseDimension=real32_xy(11,12)"},
      {"RoundRectanglePath_Real32", [](XLStream* s) { XLOpRoundRectanglePath_Real32(s, 1, 2, 30, 40, 11, 12); },
       "RoundRectanglePath BoundingBox=real32_box(1,2,30,40) EllipseDimension=real32_xy(11,12)"},
  };
  for (const auto& c : cases) {
    const auto tokens = XLTokenize(Bytes(c.write));
    ASSERT_TRUE(tokens.ok) << c.name << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.name;
  }
}

TEST(XLOperatorWriters, VendorUnique1003CarriesRawDataAfterTheOperator) {
  static const uint8_t data[] = {0xDE, 0xAD};
  EXPECT_EQ(XLHex(Bytes([](XLStream* s) { XLOpVendorUnique1003(s, 7, 0x0102, data, 2); })),
            "C2 03 10 58 51 F8 91 C0 07 F8 94 C1 02 01 F8 93 C2 02 00 00 00 F8 92 46 DE AD");
}

TEST(XLOperatorWriters, VendorUniqueTableWritesTheValuesOfTheEntryLevel) {
  const auto write = [](uint32_t index) {
    return [index](XLStream* s) { XLOpVendorUniqueTable(s, index, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); };
  };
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
    const auto tokens = XLTokenize(Bytes(write(c.index)));
    ASSERT_TRUE(tokens.ok) << c.index << ": " << tokens.error;
    EXPECT_EQ(tokens.Lines(), std::vector<std::string>{c.command}) << c.index;
  }
  EXPECT_TRUE(Bytes(write(30)).empty());  // past the table: nothing
}

// The scan-line batch.
std::vector<uint8_t> Direct(uint16_t y, uint16_t x, const std::vector<uint16_t>& pairs) {
  return Bytes([&](XLStream* s) {
    XLOpScanLineRelPairs(s, y, x, pairs.data(), static_cast<uint16_t>(pairs.size() / 2));
  });
}

TEST(XLScanBatch, ALineInABatchHasTheRecordOfTheDirectCommand) {
  const std::vector<uint16_t> small = {1, 2, 3, 4};
  const std::vector<uint16_t> wide = {300, 2};
  std::vector<uint16_t> batch(64);
  XLScanBatchInit(batch.data(), 64);
  EXPECT_EQ(std::vector<uint16_t>(batch.begin(), batch.begin() + 5), (std::vector<uint16_t>{64, 5, 5, 1, 0}));
  const auto bytes = Bytes([&](XLStream* s) {
    XLScanBatchAdd(s, 0x0A, 0x0B, small.data(), 2, batch.data());
    XLScanBatchAdd(s, 0x0C, 0x0D, wide.data(), 1, batch.data());
    XLScanBatchFlush(s, batch.data());
    XLScanBatchFlush(s, batch.data());  // empty now: nothing
  });
  const auto tokens = XLTokenize(bytes);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  EXPECT_EQ(tokens.Lines(), (std::vector<std::string>{
                                "BeginScan",
                                "ScanLineRel NumberOfScanLines=uint16(2) data8[23]=03 "
                                "0B 00 0A 00 02 00 00 01 02 03 04 "
                                "0D 00 0C 00 01 00 02 2C 01 02 00",
                                "EndScan",
                            }));
  // The same records as the direct commands, after their leading byte 3.
  const auto one = XLTokenize(Direct(0x0A, 0x0B, small)).commands.at(0).data;
  const auto two = XLTokenize(Direct(0x0C, 0x0D, wide)).commands.at(0).data;
  std::vector<uint8_t> records(one.begin() + 1, one.end());
  records.insert(records.end(), two.begin() + 1, two.end());
  const auto& data = tokens.commands.at(1).data;
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 1, data.end()), records);
  EXPECT_EQ(std::vector<uint16_t>(batch.begin(), batch.begin() + 5), (std::vector<uint16_t>{64, 5, 5, 1, 0}));
}

TEST(XLScanBatch, ASingleLineHasNoLineCountAndAFullBatchIsWrittenFirst) {
  const std::vector<uint16_t> pairs = {1, 2, 3, 4};  // 8 words a record
  std::vector<uint16_t> batch(21);
  XLScanBatchInit(batch.data(), 21);  // room for two records
  const auto tokens = XLTokenize(Bytes([&](XLStream* s) {
    XLScanBatchAdd(s, 1, 1, pairs.data(), 2, batch.data());
    XLScanBatchAdd(s, 2, 2, pairs.data(), 2, batch.data());
    XLScanBatchAdd(s, 3, 3, pairs.data(), 2, batch.data());  // flushes the first two
    XLScanBatchFlush(s, batch.data());
  }));
  ASSERT_TRUE(tokens.ok) << tokens.error;
  ASSERT_EQ(tokens.commands.size(), 6u);
  EXPECT_EQ(tokens.commands[1].Text().substr(0, 52), "ScanLineRel NumberOfScanLines=uint16(2) data8[23]=03");
  EXPECT_EQ(tokens.commands[4].Text(), "ScanLineRel data8[12]=03 03 00 03 00 02 00 00 01 02 03 04");
}

TEST(XLScanBatch, ADisabledBatchOrAnOversizedLineIsWrittenDirectly) {
  const std::vector<uint16_t> pairs = {1, 2, 3, 4};
  for (uint16_t capacity : {0, 9, 10}) {
    std::vector<uint16_t> batch(16);
    XLScanBatchInit(batch.data(), capacity);
    EXPECT_EQ(batch[0], capacity < 10 ? 0 : capacity) << capacity;
    const auto tokens = XLTokenize(Bytes([&](XLStream* s) {
      XLScanBatchAdd(s, 5, 6, pairs.data(), 2, batch.data());  // needs 8 words, 5 free at most
      XLScanBatchFlush(s, batch.data());
    }));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    EXPECT_EQ(tokens.Lines(), (std::vector<std::string>{
                                  "BeginScan",
                                  "ScanLineRel data8[12]=03 06 00 05 00 02 00 00 01 02 03 04",
                                  "EndScan",
                              }))
        << capacity;
  }
}

}  // namespace
