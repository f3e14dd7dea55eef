#include "support/pclxl_tokenizer.h"

#include <bit>
#include <cstdio>
#include <map>

namespace drvtest {
namespace {

const std::map<uint8_t, const char*>& OperatorNames() {
  static const std::map<uint8_t, const char*> names = {
      {0x41, "BeginSession"}, {0x42, "EndSession"}, {0x43, "BeginPage"}, {0x44, "EndPage"},
      {0x46, "VendorUnique"}, {0x47, "Comment"}, {0x48, "OpenDataSource"},
      {0x49, "CloseDataSource"}, {0x4A, "EchoComment"}, {0x4B, "Query"},
      {0x4F, "BeginFontHeader"}, {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"},
      {0x52, "BeginChar"}, {0x53, "ReadChar"}, {0x54, "EndChar"}, {0x55, "RemoveFont"},
      {0x56, "SetCharAttributes"}, {0x58, "SetColorTreatment"}, {0x5B, "BeginStream"},
      {0x5C, "ReadStream"}, {0x5D, "EndStream"}, {0x5E, "ExecStream"}, {0x5F, "RemoveStream"},
      {0x60, "PopGS"}, {0x61, "PushGS"}, {0x62, "SetClipReplace"}, {0x63, "SetBrushSource"},
      {0x64, "SetCharAngle"}, {0x65, "SetCharScale"}, {0x66, "SetCharShear"},
      {0x67, "SetClipIntersect"}, {0x68, "SetClipRectangle"}, {0x69, "SetClipToPage"},
      {0x6A, "SetColorSpace"}, {0x6B, "SetCursor"}, {0x6C, "SetCursorRel"},
      {0x6D, "SetHalftoneMethod"}, {0x6E, "SetFillMode"}, {0x6F, "SetFont"},
      {0x70, "SetLineDash"}, {0x71, "SetLineCap"}, {0x72, "SetLineJoin"}, {0x73, "SetMiterLimit"},
      {0x74, "SetPageDefaultCTM"}, {0x75, "SetPageOrigin"}, {0x76, "SetPageRotation"},
      {0x77, "SetPageScale"}, {0x78, "SetPatternTxMode"}, {0x79, "SetPenSource"},
      {0x7A, "SetPenWidth"}, {0x7B, "SetROP"}, {0x7C, "SetSourceTxMode"},
      {0x7D, "SetCharBoldValue"}, {0x7E, "SetNeutralAxis"}, {0x7F, "SetClipMode"},
      {0x80, "SetPathToClip"}, {0x81, "SetCharSubMode"}, {0x84, "CloseSubPath"},
      {0x85, "NewPath"}, {0x86, "PaintPath"}, {0x91, "ArcPath"}, {0x92, "SetColorTrapping"},
      {0x93, "BezierPath"}, {0x94, "SetAdaptiveHalftoning"}, {0x95, "BezierRelPath"},
      {0x96, "Chord"}, {0x97, "ChordPath"}, {0x98, "Ellipse"}, {0x99, "EllipsePath"},
      {0x9B, "LinePath"}, {0x9D, "LineRelPath"}, {0x9E, "Pie"}, {0x9F, "PiePath"},
      {0xA0, "Rectangle"}, {0xA1, "RectanglePath"}, {0xA2, "RoundRectangle"},
      {0xA3, "RoundRectanglePath"}, {0xA8, "Text"}, {0xA9, "TextPath"}, {0xB0, "BeginImage"},
      {0xB1, "ReadImage"}, {0xB2, "EndImage"}, {0xB3, "BeginRastPattern"},
      {0xB4, "ReadRastPattern"}, {0xB5, "EndRastPattern"}, {0xB6, "BeginScan"},
      {0xB8, "EndScan"}, {0xB9, "ScanLineRel"}, {0xBF, "PassThrough"},
  };
  return names;
}

const std::map<uint8_t, const char*>& AttributeNames() {
  static const std::map<uint8_t, const char*> names = {
      {0x02, "PaletteDepth"}, {0x03, "ColorSpace"}, {0x04, "NullBrush"}, {0x05, "NullPen"},
      {0x06, "PaletteData"}, {0x08, "PatternSelectID"}, {0x09, "GrayLevel"},
      {0x0B, "RGBColor"}, {0x0D, "NewDestinationSize"}, {0x0E, "PrimaryArray"},
      {0x0F, "PrimaryDepth"}, {0x11, "ColorimetricColorSpace"}, {0x12, "XYChromaticities"},
      {0x13, "WhiteReferencePoint"}, {0x14, "CRGBMinMax"}, {0x15, "GammaGain"},
      {0x1D, "AllObjectTypes"}, {0x1E, "TextObjects"}, {0x1F, "VectorObjects"},
      {0x20, "RasterObjects"}, {0x21, "DeviceMatrix"}, {0x22, "DitherMatrixDataType"},
      {0x23, "DitherOrigin"}, {0x25, "MediaSize"}, {0x26, "MediaSource"}, {0x27, "MediaType"},
      {0x28, "Orientation"}, {0x29, "PageAngle"}, {0x2A, "PageOrigin"}, {0x2B, "PageScale"},
      {0x2C, "ROP3"}, {0x2D, "TxMode"}, {0x2F, "CustomMediaSize"},
      {0x30, "CustomMediaSizeUnits"}, {0x31, "PageCopies"}, {0x32, "DitherMatrixSize"},
      {0x33, "DitherMatrixDepth"}, {0x34, "SimplexPageMode"}, {0x35, "DuplexPageMode"},
      {0x36, "DuplexPageSide"}, {0x41, "ArcDirection"}, {0x42, "BoundingBox"},
      {0x43, "DashOffset"}, {0x44, "EllipseDimension"}, {0x45, "EndPoint"}, {0x46, "FillMode"},
      {0x47, "LineCapStyle"}, {0x48, "LineJoinStyle"}, {0x49, "MiterLength"},
      {0x4A, "LineDashStyle"}, {0x4B, "PenWidth"}, {0x4C, "Point"}, {0x4D, "NumberOfPoints"},
      {0x4E, "SolidLine"}, {0x4F, "StartPoint"}, {0x50, "PointType"}, {0x51, "ControlPoint1"},
      {0x52, "ControlPoint2"}, {0x53, "ClipRegion"}, {0x54, "ClipMode"}, {0x62, "ColorDepth"},
      {0x63, "BlockHeight"}, {0x64, "ColorMapping"}, {0x65, "CompressMode"},
      {0x67, "DestinationSize"}, {0x68, "PatternPersistence"}, {0x69, "PatternDefineID"},
      {0x6B, "SourceHeight"}, {0x6C, "SourceWidth"}, {0x6D, "StartLine"},
      {0x6E, "PadBytesMultiple"}, {0x73, "NumberOfScanLines"}, {0x78, "ColorTreatment"},
      {0x81, "CommentData"}, {0x82, "DataOrg"}, {0x86, "Measure"}, {0x88, "SourceType"},
      {0x89, "UnitsPerMeasure"}, {0x8A, "QueryKey"}, {0x8B, "StreamName"},
      {0x8C, "StreamDataLength"}, {0x8D, "PCLSelectFont"}, {0x8F, "ErrorReport"},
      {0x91, "VUExtension"}, {0x92, "VUDataLength"}, {0x93, "VUAttr1"}, {0x94, "VUAttr2"},
      {0x95, "VUAttr3"}, {0x96, "VUAttr4"}, {0x97, "VUAttr5"}, {0x98, "VUAttr6"},
      {0x99, "VUAttr7"}, {0x9A, "VUAttr8"}, {0x9B, "VUAttr9"}, {0xA1, "CharAngle"},
      {0xA2, "CharCode"}, {0xA3, "CharDataSize"}, {0xA4, "CharScale"}, {0xA5, "CharShear"},
      {0xA6, "CharSize"}, {0xA7, "FontHeaderLength"}, {0xA8, "FontName"}, {0xA9, "FontFormat"},
      {0xAA, "SymbolSet"}, {0xAB, "TextData"}, {0xAC, "CharSubModeArray"},
      {0xAD, "WritingMode"}, {0xAF, "XSpacingData"}, {0xB0, "YSpacingData"},
      {0xB1, "CharBoldValue"},
  };
  return names;
}

std::string HexCode(uint8_t code) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", code);
  return b;
}

const char* const kTypeNames[6] = {"ubyte", "uint16", "uint32", "sint16", "sint32", "real32"};
const int kTypeWidths[6] = {1, 2, 4, 2, 4, 4};

// Type index (0..5) and shape of a data-type tag; shape 1 single, 2 xy, 4 box, 0 array; -1 none.
bool DecodeTag(uint8_t tag, int& type, int& shape) {
  int low = tag & 0x07;
  if (low > 5) return false;
  type = low;
  switch (tag & 0xF8) {
    case 0xC0: shape = 1; return true;
    case 0xC8: shape = 0; return true;
    case 0xD0: shape = 2; return true;
    case 0xE0: shape = 4; return true;
    default: return false;
  }
}

double ReadElement(const uint8_t* p, int type) {
  switch (type) {
    case 0: return p[0];
    case 1: return static_cast<uint16_t>(p[0] | p[1] << 8);
    case 2: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    case 3: return static_cast<int16_t>(p[0] | p[1] << 8);
    case 4: return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    default:
      return std::bit_cast<float>(
          static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24));
  }
}

std::string Number(double v, bool real) {
  char b[40];
  if (real) {
    std::snprintf(b, sizeof b, "%g", v);
  } else {
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
  }
  return b;
}

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  XLTokens Run() {
    XLTokens out;
    if (!bytes_.empty() && bytes_[0] == ')') {
      size_t i = 0;
      while (i < bytes_.size() && bytes_[i] != '\n') ++i;
      if (i == bytes_.size()) return Fail(out, "header line without line feed");
      out.hasHeader = true;
      out.header.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(i));
      pos_ = i + 1;
    }
    std::vector<XLAttribute> pending;
    bool haveValue = false;
    XLValue value;
    while (pos_ < bytes_.size()) {
      const size_t at = pos_;
      const uint8_t b = bytes_[pos_++];
      int type = 0;
      int shape = 0;
      if (DecodeTag(b, type, shape)) {
        if (haveValue) return Fail(out, "value without attribute id", at);
        value = XLValue{b, {}};
        size_t count = static_cast<size_t>(shape);
        if (shape == 0) {
          // The element count is a ubyte or a uint16.
          if (Need(2) && bytes_[pos_] == 0xC0) {
            count = bytes_[pos_ + 1];
            pos_ += 2;
          } else if (Need(3) && bytes_[pos_] == 0xC1) {
            count = static_cast<size_t>(bytes_[pos_ + 1] | bytes_[pos_ + 2] << 8);
            pos_ += 3;
          } else {
            return Fail(out, "array without ubyte or uint16 count", at);
          }
        }
        const size_t w = static_cast<size_t>(kTypeWidths[type]);
        if (!Need(count * w)) return Fail(out, "value runs past the end", at);
        for (size_t i = 0; i < count; ++i) value.values.push_back(ReadElement(&bytes_[pos_ + i * w], type));
        pos_ += count * w;
        haveValue = true;
      } else if (b == 0xF8) {
        if (!haveValue) return Fail(out, "attribute id without value", at);
        if (!Need(1)) return Fail(out, "attribute tag at the end", at);
        pending.push_back(XLAttribute{bytes_[pos_++], value});
        haveValue = false;
      } else if (b == 0xFA || b == 0xFB) {
        if (out.commands.empty() || !pending.empty() || haveValue || out.commands.back().hasData) {
          return Fail(out, "embedded data not right after an operator", at);
        }
        const size_t lw = b == 0xFA ? 4 : 1;
        if (!Need(lw)) return Fail(out, "data length runs past the end", at);
        size_t n = bytes_[pos_];
        if (lw == 4) {
          n = static_cast<size_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8 | bytes_[pos_ + 2] << 16 |
                                  static_cast<uint32_t>(bytes_[pos_ + 3]) << 24);
        }
        pos_ += lw;
        if (!Need(n)) return Fail(out, "embedded data runs past the end", at);
        XLCommand& c = out.commands.back();
        c.hasData = true;
        c.dataTag = b;
        c.data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
      } else if (OperatorNames().count(b) != 0 || b == 0x4C || b == 0x82 || b == 0xAA) {
        if (haveValue) return Fail(out, "value without attribute id before operator", at);
        out.commands.push_back(XLCommand{b, std::move(pending), false, 0, {}});
        pending.clear();
      } else {
        return Fail(out, "unknown byte " + HexCode(b), at);
      }
    }
    if (haveValue || !pending.empty()) return Fail(out, "attributes without operator at the end", pos_);
    return out;
  }

 private:
  bool Need(size_t n) const { return bytes_.size() - pos_ >= n; }

  static XLTokens& Fail(XLTokens& out, const std::string& what, size_t at = 0) {
    out.ok = false;
    out.error = what + " at offset " + std::to_string(at);
    return out;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::string XLOperatorName(uint8_t op) {
  auto it = OperatorNames().find(op);
  return it != OperatorNames().end() ? it->second : HexCode(op);
}

std::string XLAttributeName(uint8_t id) {
  auto it = AttributeNames().find(id);
  return it != AttributeNames().end() ? it->second : HexCode(id);
}

std::string XLValue::Text() const {
  int type = 0;
  int shape = 0;
  if (!DecodeTag(tag, type, shape)) return "?";
  std::string out = kTypeNames[type];
  out += shape == 0 ? "_array" : shape == 2 ? "_xy" : shape == 4 ? "_box" : "";
  out += '(';
  bool printable = type == 0 && shape == 0 && !values.empty();
  for (double v : values) printable = printable && v >= 0x20 && v <= 0x7E && v != '"';
  if (printable) {
    out += '"';
    for (double v : values) out += static_cast<char>(v);
    out += '"';
  } else {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      out += Number(values[i], type == 5);
    }
  }
  return out + ')';
}

std::string XLAttribute::Text() const { return XLAttributeName(id) + "=" + value.Text(); }

std::string XLCommand::Text() const {
  std::string out = XLOperatorName(op);
  for (const auto& a : attributes) out += " " + a.Text();
  if (hasData) {
    out += dataTag == 0xFB ? " data8[" : " data32[";
    out += std::to_string(data.size()) + "]";
    if (data.size() <= 32) {
      char b[4];
      for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X", data[i]);
        out += i ? " " : "=";
        out += b;
      }
    }
  }
  return out;
}

const XLAttribute* XLCommand::Find(uint8_t id) const {
  for (const auto& a : attributes) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

std::vector<std::string> XLTokens::Lines() const {
  std::vector<std::string> out;
  if (hasHeader) out.push_back(header);
  for (const auto& c : commands) out.push_back(c.Text());
  return out;
}

XLTokens XLTokenize(std::span<const uint8_t> bytes) { return Reader(bytes).Run(); }

}  // namespace drvtest
