// Drawing of the PostScript back-end: shapes and paths, brushes, pens and line attributes, clips,
// transforms, the raster operation, raster images and patterns. Everything is written with the short
// names of the standard procedure set; coordinates are device dots that the page matrix maps.
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/attrib.h"
#include "core/codecs.h"
#include "core/coloropt.h"
#include "core/enumattr.h"
#include "core/trace.h"
#include "core/valattr.h"
#include "graphics/bitmap.h"
#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/fillmode.h"
#include "graphics/graphic.h"
#include "graphics/gray.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/palette.h"
#include "graphics/pen.h"
#include "graphics/raster.h"
#include "graphics/rpaint.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "graphics/transform.h"
#include "pclxl/rowenc.h"
#include "pclxl/rowpipe.h"
#include "pdl/postscript.h"
#include "runtime/media.h"

namespace {

// The graphics library's polyline, polyline-to, poly-Bezier-to and ellipse commands are shapes with no
// fields of their own; the back-end reaches the shape part through the object's address.
template <typename Command>
GShapeGraphic* ShapeOf(Command* command) {
  // The cast passes through void*, so the compiler neither checks the relation nor adjusts the
  // address. The shape part therefore has to begin exactly where the command object begins.
  return static_cast<GShapeGraphic*>(static_cast<void*>(command));
}

// Solid colours and palette entries use this conversion through GrayOf, and the raster pipeline
// receives the same function, so a gray in a picture and the same gray in a fill come out equal.
constexpr GGrayFunction kGray = &GGrayConverter::GrayLuminance;

uint8_t GrayOf(const GRGBColor& color) {
  return static_cast<uint8_t>(kGray(color.GetRed(), color.GetGreen(), color.GetBlue()) & 0xFF);
}

// The result is 32 bits wide because the sides of a 16-bit rectangle can be further apart than 16
// bits hold: -32768 to 32767 gives 65535. Reversed edges give a negative value, which callers
// reject with a test for <= 0.
int32_t Width(const GShortRect& r) { return int32_t{r.right} - r.left; }
int32_t Height(const GShortRect& r) { return int32_t{r.bottom} - r.top; }


// A bitmap stored as a 32-bit length and an LZW code stream, decoded into a bitmap of the same bounds and
// depth with rows aligned to 4 bytes. The length is checked against the bitmap's geometry before
// anything is decoded; none when it does not match or the data does not decode.
std::optional<GBitmap> Decoded(const GBitmap& bitmap) {
  // Plain bitmaps pass straight through, so DrawImage can send every bitmap here without asking
  // first. The length test on the next line keeps the four header bytes readable.
  if (!bitmap.IsCompressed()) return bitmap;
  if (bitmap.GetBits() == nullptr || bitmap.GetDataSize() < 4) return std::nullopt;
  const uint8_t* data = bitmap.GetBits();
  // The length is stored low byte first: the bytes 0x10 0x27 0x00 0x00 give 0x2710, which is
  // 10000.
  const uint32_t length = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                          uint32_t{data[3]} << 24;
  const GShortRect bounds = bitmap.GetBounds();
  // Bits per row are rounded up to whole 32-bit words. Ten pixels of 24 bits are 240 bits; (240 +
  // 31) / 32 is 8 words, so the row takes 32 bytes. A negative width wraps here and is turned away
  // by the sign tests below.
  const uint64_t row_bytes = ((static_cast<uint64_t>(Width(bounds)) * bitmap.GetBitsPerPixel() + 31) / 32) * 4;
  const uint64_t expected = row_bytes * static_cast<uint64_t>(Height(bounds) > 0 ? Height(bounds) : 0);
  if (Width(bounds) <= 0 || Height(bounds) <= 0 || length != expected || length > GLzwCodec::kDefaultDecodeLimit) {
    DRV_TRACE("PostScript: a compressed bitmap's length %u does not fit its geometry; nothing sent", length);
    return std::nullopt;
  }
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 4), bitmap.GetDataSize() - 4));
  std::ostringstream out;
  GLzwCodec codec;
  std::string pixels;
  // A zero from Decode means failure and leaves pixels empty, so the single size comparison below
  // catches both a failed decode and one of the wrong length.
  if (codec.Decode(in, out, length) != 0) pixels = std::move(out).str();
  if (pixels.size() != length) {
    DRV_TRACE("PostScript: a compressed bitmap does not decode to its %u bytes; nothing sent", length);
    return std::nullopt;
  }
  GBitmapDescription d;
  d.owns = 0;  // borrowed until MakeOwned copies them
  d.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
  d.data_size = length;
  d.alignment = 4;
  d.left = bounds.left;
  d.top = bounds.top;
  d.right = bounds.right;
  d.bottom = bounds.bottom;
  d.bits_per_pixel = static_cast<uint8_t>(bitmap.GetBitsPerPixel());
  d.bottom_up = bitmap.IsBottomUp() ? 1 : 0;
  if (const GPaletteTable* palette = bitmap.GetPalette()) d.palette = new GPaletteTable(*palette);
  GBitmap decoded(d);
  if (decoded.IsNull()) return std::nullopt;
  // This has to happen before the return: until then the bitmap points into the local string
  // pixels, which is destroyed with this function.
  decoded.MakeOwned();
  return decoded;
}

}  // namespace

// These operations get special treatment in two places: AppliesRop accepts them for 1-bit sources,
// and DrawRaster reduces the colours of a bitmap drawn while one of them is current.
bool GPostScript::IsMaskRop(uint32_t rop) {
  return rop == 34 || rop == 136 || rop == 184 || rop == 186 || rop == 226;
}

// An operation passes if it does not read the destination, if it leaves the destination as it is,
// or if it is a mask operation on a 1-bit source. So 136 is accepted with sourceBits 1 and refused
// with sourceBits 24.
bool GPostScript::AppliesRop(uint8_t rop3, int sourceBits) const {
  constexpr uint8_t kDestination = 0xAA;
  return !GRasterOperation::ReadsDestination(rop3) || rop3 == kDestination || (sourceBits == 1 && IsMaskRop(rop3));
}

// ---- shapes and paths ---------------------------------------------------------------------------------------

void GPostScript::Begin() {
  // Shapes drawn on their own send O here and P in Paint. While a path is being built, both belong
  // to the enclosing drawing method, and a nested shape adds just its outline.
  if (!IsBuildingPath()) Op(PSOp("O"));
}

void GPostScript::Paint() {
  if (!IsBuildingPath()) Op(PSOp("P"));
}

// The caller must keep first + count within the shape's points, as no check is made here. A line
// break follows each eighth point and the last one, which keeps the output lines short: ten points
// make one line of eight and one of two.
void GPostScript::WritePoints(const GShapeGraphic& shape, uint32_t first, uint32_t count) {
  GPSWriter& w = *writer_;
  for (uint32_t i = 0; i < count; ++i) {
    const GShortPoint p = shape.GetPoint(first + i);
    w.WriteInt(p.x);
    w.WriteInt(p.y);
    if ((i + 1) % 8 == 0 || i + 1 == count) w.WriteString("\r\n");
  }
}

// Unlike the other shapes, a rectangle does not end with Paint: standing alone it is finished by
// B, and inside a path BP takes its place. The operands are width, height, left and top, the order
// the rectangular clips use too.
int16_t GPostScript::DrawRectangle(GRectangleGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  const bool top = !IsBuildingPath();
  Begin();
  const GShortRect box = graphic->GetBoundingBox();
  GPSWriter& w = *writer_;
  w.WriteInt(Width(box));
  w.WriteInt(Height(box));
  w.WriteInt(box.left);
  w.WriteInt(box.top);
  Op(top ? PSOp("B") : PSOp("BP"));
  current_point_ = {box.left, box.top};
  return Done();
}

// The operands here are the box's two corners, not a size and a corner as in DrawRectangle.
int16_t GPostScript::DrawEllipse(GEllipseGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  Begin();
  const GShortRect box = ShapeOf(graphic)->GetBoundingBox();
  GPSWriter& w = *writer_;
  w.WriteInt(box.left);
  w.WriteInt(box.top);
  w.WriteInt(box.right);
  w.WriteInt(box.bottom);
  Op(PSOp("b"));
  Op(PSOp("D"));
  Paint();
  current_point_ = {box.left, box.top};
  return Done();
}

// The first vertex is written twice, once for Q and again as the first of the counted points, so a
// triangle writes four coordinate pairs with a count of 3. A polygon without points writes no
// coordinates, but Begin and Paint still run.
int16_t GPostScript::DrawPolygon(GPolygonGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  Begin();
  const uint32_t count = graphic->GetPointCount();
  if (count > 0) {
    GPSWriter& w = *writer_;
    const GShortPoint first = graphic->GetPoint(0);
    w.WriteInt(first.x);
    w.WriteInt(first.y);
    Op(PSOp("Q"));
    w.WriteInt(static_cast<int32_t>(count));
    w.WriteOperand(PSOp("c"));
    Op(PSOp("M"));
    WritePoints(*graphic, 0, count);
    Op(PSOp("N"));
    current_point_ = graphic->GetPoint(count - 1);
  }
  Paint();
  return Done();
}

// Continues from wherever the path stands, so it neither calls Begin nor writes a start point.
// DrawPolylineTo uses it directly, and DrawOpenShape calls it after placing the start itself. With
// no points, current_point_ stays put.
int16_t GPostScript::DrawPolylineToShape(GShapeGraphic* shape) {
  const uint32_t count = shape->GetPointCount();
  if (count > 0) {
    writer_->WriteInt(static_cast<int32_t>(count));
    writer_->WriteOperand(PSOp("c"));
    Op(PSOp("M"));
    WritePoints(*shape, 0, count);
    current_point_ = shape->GetPoint(count - 1);
  }
  Paint();
  return Done();
}

// Each curve segment takes three points, and the division drops an incomplete remainder: with 7
// points, 2 segments and 6 points are sent. The last point sent becomes current_point_, which
// DrawOpenShape compares with the start.
int16_t GPostScript::DrawPolyBezierToShape(GShapeGraphic* shape) {
  const uint32_t segments = shape->GetPointCount() / 3;
  if (segments > 0) {
    writer_->WriteInt(static_cast<int32_t>(segments * 3));
    writer_->WriteOperand(PSOp("c"));
    Op(PSOp("BZ"));
    WritePoints(*shape, 0, segments * 3);
    writer_->SetDataLength(12 * segments);
    current_point_ = shape->GetPoint(segments * 3 - 1);
  }
  Paint();
  return Done();
}

int16_t GPostScript::DrawPolylineTo(GPolyLineToGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  return DrawPolylineToShape(ShapeOf(graphic));
}

int16_t GPostScript::DrawPolyBezierTo(GPolyBezierToGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  return DrawPolyBezierToShape(ShapeOf(graphic));
}

// Shared frame of the polyline and the poly-Bezier that carry their own start point: it opens the
// path, moves to the start, lets draw_to add the segments and then paints once.
int16_t GPostScript::DrawOpenShape(GShapeGraphic* shape, int16_t (GPostScript::*draw_to)(GShapeGraphic*)) {
  SetOutputMode(kModeDrawing);
  Begin();
  if (shape->GetPointCount() > 0) {
    const GShortPoint start = shape->GetStartPoint();
    writer_->WriteInt(start.x);
    writer_->WriteInt(start.y);
    Op(PSOp("Q"));
    current_point_ = start;
    // The raised depth silences the Paint at the end of draw_to. Without it the shape would be
    // painted there, before the N below could be sent, and once more by the Paint at the end.
    ++path_depth_;
    (this->*draw_to)(shape);
    --path_depth_;
    // A Bezier outline whose last point equals its start gets the N that DrawPolygon also sends. A
    // polyline that returns to its start does not.
    if (draw_to == &GPostScript::DrawPolyBezierToShape && current_point_.x == start.x && current_point_.y == start.y)
      Op(PSOp("N"));
  }
  Paint();
  return Done();
}

int16_t GPostScript::DrawPolyline(GPolyLineGraphic* graphic) {
  return DrawOpenShape(ShapeOf(graphic), &GPostScript::DrawPolylineToShape);
}

int16_t GPostScript::DrawPolyBezier(GPolyBezierGraphic* graphic) {
  return DrawOpenShape(graphic, &GPostScript::DrawPolyBezierToShape);
}

// The elements are played back on this same back-end with the depth raised, so their shapes join
// one path instead of being painted singly. An element that fails does not stop the others; the
// first nonzero result is kept.
int16_t GPostScript::DrawPath(GPathGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  Begin();
  ++path_depth_;
  int16_t result = 0;
  for (uint32_t i = 0; i < graphic->Children().GetCount(); ++i) {
    // Children that are not commands are skipped.
    auto* element = dynamic_cast<GCommand*>(graphic->Children().ChildAt(i));
    if (element != nullptr) {
      const int16_t r = element->PlayOn(*this);
      if (result == 0) result = r;
    }
  }
  --path_depth_;
  // The depth is already lowered, so this asks about an enclosing path. A nested path sends N if
  // it is closed and leaves painting to the outer one. The outermost sends P, except while a clip
  // is being defined, when VisitClipToPath finishes it with AG.
  if (IsBuildingPath()) {
    if (graphic->IsClosed() != 0) Op(PSOp("N"));
  } else if (!IsDefiningClipPath()) {
    Op(PSOp("P"));
  }
  const int16_t error = Done();
  // An error from Done takes precedence over a failure reported by an element; the clip and raster
  // methods combine their results the same way.
  return error != 0 ? error : result;
}

// ---- brushes, pens and line attributes -----------------------------------------------------------------------

int16_t GPostScript::VisitBrush(GBrush* attribute) {
  SetOutputMode(kModeDrawing);
  // The paint calls back into VisitColorPaintAsBrush or VisitRasterPaintAsBrush according to its
  // kind, and that method writes the operators. A brush without a paint leaves the current one in
  // force.
  if (GPaint* paint = attribute->GetPaint()) paint->AcceptAsBrush(*this);
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitColorPaintAsBrush(GColorPaint* paint) {
  // Without a colour nothing is written, so the brush set before stays current.
  const GColor* color = paint != nullptr ? paint->GetColor() : nullptr;
  if (color == nullptr) return 0;
  const GRGBColor rgb = color->AsRGBColor();
  GPSWriter& w = *writer_;
  // A colour job sends 1 for AK and three components; any other job sends 0 and a single gray
  // value computed by GrayOf.
  if (color_ == 1) {
    IntOp(1, PSOp("AK"));
    w.WriteInt(rgb.GetRed());
    w.WriteInt(rgb.GetGreen());
    w.WriteInt(rgb.GetBlue());
    Op(PSOp("H"));
  } else {
    IntOp(0, PSOp("AK"));
    IntOp(GrayOf(rgb), PSOp("F"));
  }
  return 0;
}

int16_t GPostScript::VisitRasterPaintAsBrush(GRasterPaint* paint) {
  // DrawPatternBrush runs first and writes the whole pattern, and only then does G follow. If
  // there is no usable tile, E is sent, as VisitNoBrush does.
  Op(DrawPatternBrush(paint, 1) != 0 ? PSOp("G") : PSOp("E"));
  return 0;
}

int16_t GPostScript::VisitNoBrush(GNoBrush* attribute) {
  SetOutputMode(kModeDrawing);
  Op(PSOp("E"));
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitPen(GPen* attribute) {
  SetOutputMode(kModeDrawing);
  // The empty array replaces the dashes a previous VisitDashedPen sent through the same W; without
  // it a solid pen would inherit them.
  writer_->WriteIntArray(nullptr, 0);
  Op(PSOp("W"));
  IntOp(attribute->GetWidth(), PSOp("V"));
  if (GPaint* paint = attribute->GetPaint()) paint->AcceptAsPen(*this);
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitDashedPen(GDashedPen* attribute) {
  SetOutputMode(kModeDrawing);
  writer_->WriteIntArray(attribute->GetDashes(), attribute->GetDashCount());
  Op(PSOp("W"));
  IntOp(attribute->GetWidth(), PSOp("V"));
  if (GPaint* paint = attribute->GetPaint()) paint->AcceptAsPen(*this);
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitColorPaintAsPen(GColorPaint* paint) {
  const GColor* color = paint != nullptr ? paint->GetColor() : nullptr;
  if (color == nullptr) return 0;
  const GRGBColor rgb = color->AsRGBColor();
  IntOp(1, PSOp("AK"));
  if (color_ == 1) {
    writer_->WriteInt(rgb.GetRed());
    writer_->WriteInt(rgb.GetGreen());
    writer_->WriteInt(rgb.GetBlue());
    Op(PSOp("L"));
  } else {
    IntOp(GrayOf(rgb), PSOp("J"));
  }
  return 0;
}

int16_t GPostScript::VisitRasterPaintAsPen(GRasterPaint* paint) {
  if (DrawPatternBrush(paint, 2) != 0) {
    IntOp(2, PSOp("K"));
  } else {
    Op(PSOp("I"));
  }
  return 0;
}

int16_t GPostScript::VisitNoPen(GNoPen* attribute) {
  SetOutputMode(kModeDrawing);
  Op(PSOp("I"));
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitCap(GCap* attribute) {
  SetOutputMode(kModeDrawing);
  // The numbers are those of PostScript's line caps: 0 butt, 1 round, 2 square. An unknown value
  // writes no operator and keeps the cap in force, though the attribute still counts as handled.
  switch (attribute->GetCap()) {
    case GCap::kRound: IntOp(1, PSOp("AH")); break;
    case GCap::kSquare: IntOp(2, PSOp("AH")); break;
    case GCap::kButt: IntOp(0, PSOp("AH")); break;
    default: break;
  }
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitJoint(GJoint* attribute) {
  SetOutputMode(kModeDrawing);
  const int32_t joint = attribute->GetJoint();
  // The joint's enumeration value goes out as it is, so the order of the GJoint constants is part
  // of the contract with AI. Values outside the range send nothing.
  if (joint >= GJoint::kMiter && joint <= GJoint::kNone) IntOp(joint, PSOp("AI"));
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitMiterJoint(GMiterJoint* attribute) {
  SetOutputMode(kModeDrawing);
  const float limit = attribute->GetMiterLimit();
  // Truncated to an unsigned 16-bit value; what lies outside it is clamped.
  const float clamped = std::isfinite(limit) ? std::fmin(std::fmax(limit, 0.0f), 65535.0f) : 0.0f;
  // Clamping comes before the cast because converting an out-of-range float to uint16_t is
  // undefined. A limit of 10.7 goes out as 10, 70000 as 65535, -3 as 0, and a NaN or an infinity
  // as 0.
  IntOp(static_cast<uint16_t>(clamped), PSOp("AJ"));
  IntOp(0, PSOp("AI"));
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitFillMode(GFillMode* attribute) {
  SetOutputMode(kModeDrawing);
  if (attribute->GetMode() == GFillMode::kEvenOdd) IntOp(1, PSOp("T"));
  if (attribute->GetMode() == GFillMode::kWinding) IntOp(0, PSOp("T"));
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitRasterOperation(GRasterOperation* attribute) {
  SetOutputMode(kModeDrawing);
  if (attribute->GetKind() == GRasterOperation::kTransparency) {
    // The low byte is the raster operation; the high four bits of the upper byte decide Z. Code
    // 0xA0CC gives operation 204 and Z 1, while 0x00CC gives the same operation and Z 0.
    const uint16_t code = attribute->GetCode();
    const uint32_t rop = code & 0xFF;
    // The writer keeps the operation because DrawRaster asks for it later, when it decides whether
    // to reduce a bitmap's colours.
    writer_->SetCurrentRop(rop);
    IntOp(static_cast<int32_t>(rop), PSOp("R3"));
    IntOp(((code >> 8) & 0xF0) == 0xA0 ? 1 : 0, PSOp("Z"));
  }
  attribute->SetChanged(0);
  return Done();
}

// No operator is written for the colour map itself; switching the output mode and clearing the
// changed flag is all that happens. The halftone, string, range and enumeration attributes below
// are accepted in the same way.
int16_t GPostScript::VisitColorMap(GColorMap* attribute) {
  SetOutputMode(kModeDrawing);
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitHalftone(GHalftone* attribute) {
  SetOutputMode(kModeDrawing);
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitStringAttribute(GStringAttribute* attribute) {
  SetOutputMode(kModeDrawing);
  if (attribute != nullptr) attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitRangeAttribute(GRangeAttribute* attribute) {
  SetOutputMode(kModeDrawing);
  if (attribute != nullptr) attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitEnumAttribute(GEnumAttribute* attribute) {
  SetOutputMode(kModeDrawing);
  if (attribute != nullptr) attribute->ClearAllChanged();
  return Done();
}

int16_t GPostScript::VisitValueAttribute(GValueAttribute* attribute) {
  SetOutputMode(kModeDrawing);
  if (attribute == nullptr) return Done();
  // This is the one value attribute with an effect here: any nonzero value counts as 1. Other
  // identifiers just have their changed flag cleared.
  if (attribute->GetId() == attrid::kPassThroughBundle) restore_coordinates_ = attribute->GetValue() != 0 ? 1 : 0;
  attribute->SetChanged(0);
  return Done();
}

// ---- clips --------------------------------------------------------------------------------------------------

void GPostScript::WriteClipMode(int32_t winding) {
  // A winding that is neither of the two known modes sends nothing, so the clip mode set earlier
  // remains.
  if (winding == GClip::kEvenOdd || winding == GClip::kWinding) IntOp(winding, PSOp("U"));
}

namespace {
// The operand for e in the clip methods below: 1 for a clip that keeps the outside, 0 for any
// other setting.
int32_t ExteriorOf(const GClip& clip) { return clip.GetExterior() == GClip::kOutside ? 1 : 0; }
}  // namespace

int16_t GPostScript::VisitClipToPage(GClipToPage* attribute) {
  SetOutputMode(kModeDrawing);
  Op(PSOp("Y"));
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitClipToPath(GClipToPath* attribute) {
  SetOutputMode(kModeDrawing);
  // Set before the path is played, so that DrawPath leaves out its P and the outline is still
  // there for AG. It has to be cleared again on every way out, or later paths would not be
  // painted.
  defining_clip_ = 1;
  WriteClipMode(attribute->GetWinding());
  int16_t result = 0;
  if (GPathGraphic* path = attribute->GetPath()) result = path->PlayOn(*this);
  writer_->WriteInt(ExteriorOf(*attribute));
  writer_->WriteOperand(PSOp("e"));
  Op(PSOp("AG"));
  defining_clip_ = 0;
  attribute->SetChanged(0);
  const int16_t error = Done();
  return error != 0 ? error : result;
}

int16_t GPostScript::VisitClipToSingleRectangle(GClipToSingleRectangle* attribute) {
  SetOutputMode(kModeDrawing);
  WriteClipMode(attribute->GetWinding());
  const GShortRect r = attribute->GetRectangle();
  GPSWriter& w = *writer_;
  w.WriteInt(ExteriorOf(*attribute));
  w.WriteOperand(PSOp("e"));
  w.WriteInt(Width(r));
  w.WriteInt(Height(r));
  w.WriteInt(r.left);
  w.WriteInt(r.top);
  Op(PSOp("CB"));
  attribute->SetChanged(0);
  return Done();
}

int16_t GPostScript::VisitClipToRectangle(GClipToRectangle* attribute) {
  SetOutputMode(kModeDrawing);
  WriteClipMode(attribute->GetWinding());
  GPSWriter& w = *writer_;
  // One rectangle goes out as a single CB. Several are gathered with BP into one path that AG
  // turns into a clip. With none, only the clip mode is written.
  const uint32_t count = attribute->GetCount();
  if (count == 1) {
    const GShortRect r = attribute->GetRectangle(0);
    w.WriteInt(ExteriorOf(*attribute));
    w.WriteOperand(PSOp("e"));
    w.WriteInt(Width(r));
    w.WriteInt(Height(r));
    w.WriteInt(r.left);
    w.WriteInt(r.top);
    Op(PSOp("CB"));
  } else if (count > 1) {
    Op(PSOp("O"));
    for (uint32_t i = 0; i < count; ++i) {
      const GShortRect r = attribute->GetRectangle(i);
      w.WriteInt(Width(r));
      w.WriteInt(Height(r));
      w.WriteInt(r.left);
      w.WriteInt(r.top);
      Op(PSOp("BP"));
    }
    w.WriteInt(ExteriorOf(*attribute));
    w.WriteOperand(PSOp("e"));
    Op(PSOp("AG"));
  }
  attribute->SetChanged(0);
  return Done();
}

// ---- transform ----------------------------------------------------------------------------------------------

int16_t GPostScript::VisitTransform(GTransformAttribute* attribute) {
  if (attribute == nullptr) return Done();
  attribute->SetChanged(0);
  // Outside a page nothing is written and page_ctm_ keeps its value, although the changed flag has
  // already been cleared.
  if (!IsInPage()) return Done();
  SetOutputMode(kModeDrawing);
  WritePageTransform(*attribute, true);
  return Done();
}

// Starting again from the page matrix makes each transform replace the one before instead of
// adding to it. Offset, rotation and scale follow in that fixed order, and the angle is written
// with its sign reversed, 90 as -90.
void GPostScript::WritePageTransform(const GTransformAttribute& transform, bool with_scale) {
  GPSWriter& w = *writer_;
  w.WritePageMatrix();
  const GShortPoint offset = transform.GetOffset();
  w.WriteInt(offset.x);
  w.WriteInt(offset.y);
  Op(PSOp("AE"));
  w.WriteReal(-static_cast<float>(transform.GetAngle()));
  Op(PSOp("AD"));
  // Leaving here also skips the update of page_ctm_, so the remembered transform still holds the
  // scale that DrawRaster puts back after a pre-scaled image.
  if (!with_scale) return;
  float sx = 1.0f, sy = 1.0f;
  transform.GetScale(sx, sy);
  page_ctm_ = GTransformAttribute(transform.GetAngle(), offset, sx, sy);
  w.WriteReal(sx);
  w.WriteReal(sy);
  Op(PSOp("AC"));
}

// ---- raster images and patterns -------------------------------------------------------------------------------

int16_t GPostScript::DrawRaster(GRasterGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  GShortRect visible;
  if (!RasterVisibleArea(current_media_, *graphic, visible)) return Done();
  // The visible area serves as a temporary clip from which the graphic works out the matching
  // parts of source and destination. It is not written to the output.
  GClipToSingleRectangle cut(visible, GClip::kInside, GClip::kWinding, attrid::kClipKey);
  GShortRect source, destination;
  graphic->ClipRectangles(&cut, source, destination);
  // Clipping can leave nothing on either side, and then no image is started.
  if (Width(source) <= 0 || Height(source) <= 0 || Width(destination) <= 0 || Height(destination) <= 0)
    return Done();
  GBitmap bitmap = graphic->GetBitmap();
  if (IsMaskRop(writer_->GetCurrentRop())) bitmap = bitmap.ReduceColors();
  // A pre-scaled raster is in the page's device units: it is drawn under the page matrix without the
  // scale, and the whole page transform is written again after it. Only the matrix changes (no gsave and
  // grestore), so what the back-end keeps of the graphics state it wrote stays true after the image.
  float sx = 1.0f, sy = 1.0f;
  page_ctm_.GetScale(sx, sy);
  const GTransformAttribute ctm = page_ctm_;
  // The pointer doubles as a flag: it is set only for a pre-scaled raster under a scale other than
  // 1 by 1. With a scale of 1 both matrices are the same, and rewriting them would add output for
  // nothing.
  const GTransformAttribute* unscaled = graphic->IsPreScaled() != 0 && (sx != 1.0f || sy != 1.0f) ? &ctm : nullptr;
  if (unscaled != nullptr) WritePageTransform(*unscaled, false);
  const int16_t result = DrawImage(&bitmap, destination, source, false, false);
  if (unscaled != nullptr) WritePageTransform(*unscaled, true);
  const int16_t error = Done();
  return error != 0 ? error : result;
}

// Returns whether a palette was written; DrawImage passes the answer on as the operand of h. The
// RGB form needs a colour job and either more than 8 bits or a palette that is not gray.
bool GPostScript::WriteImageColorSpace(const GPaletteTable* palette, uint8_t bits) {
  GPSWriter& w = *writer_;
  const bool rgb_form = color_ == 1 && (bits > 8 || (palette != nullptr && !palette->IsGray()));
  if (palette == nullptr || bits > 8) {
    IntOp(rgb_form ? 1 : 0, PSOp("AK"));
    return false;
  }
  // The table covers every index the depth allows, whatever the palette's own count: 4 bits give
  // 16 entries, 48 bytes in RGB form. Missing or null entries stay zero, so a pixel beyond the
  // palette still finds an entry.
  const uint32_t entries = 1u << bits;
  std::vector<uint8_t> data(entries * (rgb_form ? 3 : 1), 0);
  for (uint32_t i = 0; i < entries && i < palette->GetCount(); ++i) {
    const GColor* color = palette->At(i);
    if (color == nullptr) continue;
    const GRGBColor rgb = color->AsRGBColor();
    if (rgb_form) {
      data[i * 3] = rgb.GetRed();
      data[i * 3 + 1] = rgb.GetGreen();
      data[i * 3 + 2] = rgb.GetBlue();
    } else {
      data[i] = GrayOf(rgb);
    }
  }
  w.WriteInt(rgb_form ? 1 : 0);
  w.WriteInt(8);
  w.WriteHexString(data.data(), static_cast<uint32_t>(data.size()));
  Op(PSOp("AL"));
  return true;
}

// Works in passes: fetch all rows, try to turn colours into palette indices, pack the rows into
// blocks, then write. Nothing can be written earlier, because the colour space, the bit depth and
// the number of lines precede the data and are known only after the rows have been read.
int16_t GPostScript::DrawImage(GBitmap* bitmap_in, const GShortRect& destination_in, const GShortRect& source,
                               bool as_pattern, bool transparent_pattern) {
  if (bitmap_in == nullptr || bitmap_in->IsNull()) return Done();
  const std::optional<GBitmap> decoded = Decoded(*bitmap_in);
  if (!decoded) return Done();
  const GBitmap& bitmap = *decoded;
  GPSWriter& w = *writer_;

  const int32_t channels = color_ == 1 ? 3 : 0;
  // Dithering remains for a job without colour, not marked as high resolution, with neither
  // resolution at 1200, and with a dither at hand. The strategy and the dither passed in the
  // placement both follow from this flag, so they cannot disagree.
  const bool no_dither = color_ == 1 || high_resolution_ != 0 || x_resolution_ == 1200 || y_resolution_ == 1200 ||
                         dither_ == nullptr;
  const GRowStrategy strategy = no_dither ? kScaleWhenSmaller : kDitherWhenSmaller;
  const bool packbits = compress_images_ != 0 && !as_pattern;
  // Rows go out whole, with no padding: PostScript images read exactly their row bytes. They are read
  // plain and encoded below, once it is known whether a colour image takes a palette.
  const GRasterPlacement placement{source, destination_in, nullptr, channels, strategy,
                                   no_dither ? nullptr : dither_, false, kGray};
  GRasterRows rows = MakeRasterRowPipeline(bitmap, placement, std::make_unique<GRowPadFilter>(1));
  if (!rows.pipeline) return Done();
  GRowPipeline& pipeline = *rows.pipeline;
  // From here on the pipeline's rectangle counts, not the one passed in.
  const GShortRect destination = rows.destination;
  GShortRect bounds;
  pipeline.GetBounds(bounds);
  const int32_t source_width = Width(bounds), source_height = Height(bounds);
  if (source_width <= 0 || source_height <= 0) return Done();
  const uint8_t depth = pipeline.GetBitsPerPixel();
  // Depths 1, 4 and 8 are sent as they are. Any other depth is sent as 8 bits per component, so a
  // 24-bit row becomes three 8-bit components per pixel.
  int32_t bits = depth == 1 || depth == 4 || depth == 8 ? depth : 8;

  // The plain rows, each with the lines it stands for.
  std::vector<std::vector<uint8_t>> plain;
  std::vector<int32_t> repeats;
  std::vector<uint8_t> row(static_cast<size_t>(pipeline.GetMaxRowBytes() > 0 ? pipeline.GetMaxRowBytes() : 1));
  int32_t lines = 0;
  while (lines < source_height) {
    // When a row is reported longer than the buffer, the buffer grows to that length and NextRow
    // is called once more. A second misfit, an empty row or the end of the data stops the loop
    // with the rows read so far.
    std::optional<GRowInfo> next = pipeline.NextRow(row.data());
    if (next && next->length > static_cast<int32_t>(row.size())) {
      row.resize(static_cast<size_t>(next->length));
      next = pipeline.NextRow(row.data());
    }
    if (!next || next->length <= 0 || next->length > static_cast<int32_t>(row.size())) break;
    // A row may not reach past the picture: with 10 lines in all and 8 done, a repeat of 4 is cut
    // to 2. A repeat of zero or less counts as 1, so the loop always advances.
    const int32_t repeat = std::min(next->repeat > 0 ? next->repeat : 1, source_height - lines);
    plain.emplace_back(row.begin(), row.begin() + next->length);
    repeats.push_back(repeat);
    lines += repeat;
  }
  if (lines == 0) return Done();

  // A compressed colour image of at most 256 colours (a picture of the page's flat shapes, a band) goes as
  // palette indices: run-length packets of the interleaved colour bytes find few runs, those of the
  // indices find every run of the colour.
  std::vector<uint8_t> palette_data;
  if (packbits && depth == 24 && pipeline.GetPalette() == nullptr) {
    std::unordered_map<uint32_t, uint8_t> indices;
    std::vector<std::vector<uint8_t>> indexed;
    indexed.reserve(plain.size());
    bool fits = true;
    // The colour of the pixel before: a flat picture is mostly runs of one colour, which then cost no
    // look-up in the table.
    std::optional<uint32_t> last_key;
    uint8_t last_index = 0;
    for (size_t r = 0; r < plain.size() && fits; ++r) {
      const std::vector<uint8_t>& rgb = plain[r];
      std::vector<uint8_t> out(rgb.size() / 3);
      for (size_t x = 0; x < out.size(); ++x) {
        const uint32_t key = uint32_t{rgb[x * 3]} << 16 | uint32_t{rgb[x * 3 + 1]} << 8 | rgb[x * 3 + 2];
        // An empty last_key differs from every key, so the first pixel is always looked up. The
        // value carries over from one row to the next.
        if (key != last_key) {
          // The index is the table's size before the insertion: the first colour gets 0 and the
          // 256th gets 255. The 257th raises the size to 257, which abandons the attempt and
          // leaves plain as it was.
          auto [at, added] = indices.try_emplace(key, static_cast<uint8_t>(indices.size() & 0xFF));
          if (added && indices.size() > 256) {
            fits = false;
            break;
          }
          last_key = key;
          last_index = at->second;
        }
        out[x] = last_index;
      }
      indexed.push_back(std::move(out));
    }
    if (fits) {
      // The table always has 256 entries, with unused ones black. The map has no useful order, so
      // each colour is placed by its stored index.
      palette_data.assign(256 * 3, 0);
      for (const auto& [key, index] : indices) {
        palette_data[size_t{index} * 3] = static_cast<uint8_t>(key >> 16);
        palette_data[size_t{index} * 3 + 1] = static_cast<uint8_t>(key >> 8);
        palette_data[size_t{index} * 3 + 2] = static_cast<uint8_t>(key);
      }
      // There is one indexed row for each plain row, so repeats still matches. Only bits changes;
      // depth keeps describing the pipeline.
      plain = std::move(indexed);
      bits = 8;
    }
  }

  // The encoded rows, each repeated for the lines it stands for, in blocks below the block size.
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<int32_t> block_rows;
  // One empty block exists from the start, so back() is valid for the first row.
  blocks.emplace_back();
  block_rows.push_back(0);
  GPackBitsRowEncoder encoder(1);
  std::vector<uint8_t> encoded;
  for (size_t r = 0; r < plain.size(); ++r) {
    const uint8_t* bytes = plain[r].data();
    auto length = static_cast<int32_t>(plain[r].size());
    if (packbits) {
      encoded.resize(static_cast<size_t>(encoder.MaxEncodedBytes(length)));
      // Each distinct row is encoded once, into a buffer sized for the worst case, and the result
      // is then copied for every line it stands for.
      length = encoder.EncodeRow(plain[r].data(), length, encoded.data());
      bytes = encoded.data();
    }
    for (int32_t k = 0; k < repeats[r]; ++k) {
      // Rows are not split between blocks. A block that is 100 bytes short of kImageBlockBytes
      // accepts a row of 99 bytes, while one of 100 starts a new block. The test for an empty
      // block lets a row larger than the limit have a block to itself.
      if (!blocks.back().empty() && static_cast<int64_t>(blocks.back().size()) + length >= kImageBlockBytes) {
        blocks.emplace_back();
        block_rows.push_back(0);
      }
      blocks.back().insert(blocks.back().end(), bytes, bytes + length);
      ++block_rows.back();
    }
  }

  bool palette = false;
  // The indexed rows need the palette built above, written in the form WriteImageColorSpace uses
  // for an RGB palette. Otherwise the pipeline's own palette and depth decide.
  if (!palette_data.empty()) {
    w.WriteInt(1);
    w.WriteInt(8);
    w.WriteHexString(palette_data.data(), static_cast<uint32_t>(palette_data.size()));
    Op(PSOp("AL"));
    palette = true;
  } else {
    palette = WriteImageColorSpace(pipeline.GetPalette(), static_cast<uint8_t>(depth));
  }
  w.WriteInt(destination.left);
  w.WriteInt(destination.top);
  Op(PSOp("Q"));
  w.WriteInt(palette ? 1 : 0);
  w.WriteOperand(PSOp("h"));
  w.WriteInt(bits);
  w.WriteOperand(PSOp("i"));
  if (as_pattern) {
    w.WriteInt(transparent_pattern ? 1 : 0);
    w.WriteOperand(PSOp("m"));
  }
  w.WriteInt(source_width);
  w.WriteOperand(PSOp("j"));
  w.WriteInt(lines);
  w.WriteOperand(PSOp("k"));
  w.WriteInt(Width(destination));
  // If the pipeline stopped early, the height shrinks in proportion, so the picture keeps its
  // scale instead of being stretched: 50 of 100 source lines in a destination 300 high give 150.
  w.WriteInt(Height(destination) * lines / source_height);
  w.WriteOperand(PSOp("g"));
  Op(as_pattern ? PSOp("AM") : PSOp("AP"));

  const int32_t encoding = w.IsBinaryOutput() ? 0 : w.IsAscii85() ? 2 : 1;
  const int32_t compression = packbits ? 1 : 0;
  // An image goes out as one run: a single AQ announces all lines, and the blocks follow within
  // one data section.
  if (!as_pattern) {
    w.SetDataLength(0);
    w.WriteInt(0);
    w.WriteInt(lines);
    w.WriteInt(compression);
    w.WriteInt(encoding);
    Op(PSOp("AQ"));
    w.WriteInt(0);
    w.WriteOperand(PSOp("l"));
    if (w.IsBinaryOutput()) w.WriteString("\r\n");
    w.BeginData(false);
    for (const auto& block : blocks) w.WriteData(block.data(), static_cast<uint32_t>(block.size()));
    w.EndData(packbits, true);
    Op(PSOp("AR"));
  } else {
    // Each block of a pattern is announced by its own AN, with its first line and its line count.
    // Blocks of 40, 40 and 20 lines start at 0, 40 and 80. The sum of block_rows equals the line
    // count written for k.
    int32_t start = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const auto& block = blocks[b];
      w.SetDataLength(static_cast<uint32_t>(block.size()));
      w.WriteInt(start);
      w.WriteInt(block_rows[b]);
      w.WriteInt(compression);
      w.WriteInt(encoding);
      Op(PSOp("AN"));
      w.WriteInt(static_cast<int32_t>(block.size()));
      w.WriteOperand(PSOp("l"));
      w.BeginData(false);
      w.WriteData(block.data(), static_cast<uint32_t>(block.size()));
      w.EndData(packbits, true);
      start += block_rows[b];
    }
    Op(PSOp("AO"));
  }
  return Done();
}

// A raster paint's hatch flag scales its cells with the job's resolution, and a hatch is drawn with its
// background left transparent.
int16_t GPostScript::DrawPatternBrush(GRasterPaint* paint, int32_t target) {
  if (paint == nullptr) return 0;
  return DrawPatternBrush(paint->GetBitmap(), paint->IsHatch() != 0, paint->IsHatchLike() != 0, target);
}

// The last parameter is unnamed because the pattern is written identically for brush and pen; the
// caller picks the operator afterwards. A null or empty bitmap gives 0.
int16_t GPostScript::DrawPatternBrush(const GBitmap& bitmap, bool scale, bool transparent, int32_t) {
  if (bitmap.IsNull()) return 0;
  const GShortRect bounds = bitmap.GetBounds();
  if (Width(bounds) <= 0 || Height(bounds) <= 0) return 0;
  int32_t factor = 1;
  // Whole multiples only: at 3.5 times kPatternResolution the factor is 3, and below that
  // resolution it stays 1. The job-wide setting does not enlarge transparent tiles, but an
  // explicit request does.
  if (scale || (scale_patterns_ != 0 && !transparent)) factor = std::max(1, y_resolution_ / kPatternResolution);
  // The cell is a square with the shorter side, while the whole bitmap remains the source: an 8 by
  // 16 tile with factor 2 fills 16 by 16. The cap at INT16_MAX keeps the casts below within range.
  const int32_t side = std::min({Height(bounds) * factor, Width(bounds) * factor, int32_t{INT16_MAX}});
  GBitmap tile = bitmap;
  DrawImage(&tile, GShortRect{0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side)}, bounds, true,
            transparent);
  return 1;
}

// Does for a bare bitmap what VisitRasterPaintAsBrush and VisitRasterPaintAsPen do for a paint
// object. The pattern is written first, then the operator that selects it, or the one for no pen
// or no brush if there is no tile.
int16_t GPostScript::SelectRasterPaint(bool as_pen, const GBitmap& bitmap, bool scale, bool transparent) {
  SetOutputMode(kModeDrawing);
  const bool made = DrawPatternBrush(bitmap, scale, transparent, as_pen ? 2 : 1) != 0;
  if (as_pen) {
    if (made) {
      IntOp(2, PSOp("K"));
    } else {
      Op(PSOp("I"));
    }
  } else {
    Op(made ? PSOp("G") : PSOp("E"));
  }
  return Done();
}
