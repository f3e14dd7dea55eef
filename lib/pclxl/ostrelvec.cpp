// Vector drawing and the graphics state of the PCL XL back-end. Until they are written, the hooks keep
// the chain node's behaviour: they draw nothing and answer 0.
#include "pclxl/ostrel.h"

int16_t GOstrel::DrawArc(GGraphic* graphic) { return GPDLDevice::DrawArc(graphic); }
int16_t GOstrel::DrawChord(GGraphic* graphic) { return GPDLDevice::DrawChord(graphic); }
int16_t GOstrel::DrawEllipse(GEllipseGraphic* graphic) { return GPDLDevice::DrawEllipse(graphic); }
int16_t GOstrel::EndScan(GGraphic* graphic) { return GPDLDevice::EndScan(graphic); }
int16_t GOstrel::DrawPath(GPathGraphic* graphic) { return GPDLDevice::DrawPath(graphic); }
int16_t GOstrel::DrawPie(GGraphic* graphic) { return GPDLDevice::DrawPie(graphic); }
int16_t GOstrel::DrawPolyBezier(GPolyBezierGraphic* graphic) { return GPDLDevice::DrawPolyBezier(graphic); }
int16_t GOstrel::DrawPolyBezierTo(GPolyBezierToGraphic* graphic) { return GPDLDevice::DrawPolyBezierTo(graphic); }
int16_t GOstrel::DrawPolyline(GPolyLineGraphic* graphic) { return GPDLDevice::DrawPolyline(graphic); }
int16_t GOstrel::DrawPolylineTo(GPolyLineToGraphic* graphic) { return GPDLDevice::DrawPolylineTo(graphic); }
int16_t GOstrel::DrawPolygon(GPolygonGraphic* graphic) { return GPDLDevice::DrawPolygon(graphic); }
int16_t GOstrel::DrawRectangle(GRectangleGraphic* graphic) { return GPDLDevice::DrawRectangle(graphic); }
int16_t GOstrel::DrawRoundRectangle(GGraphic* graphic) { return GPDLDevice::DrawRoundRectangle(graphic); }
int16_t GOstrel::DrawScanLine(GGraphic* graphic) { return GPDLDevice::DrawScanLine(graphic); }
int16_t GOstrel::BeginScan(GGraphic* graphic) { return GPDLDevice::BeginScan(graphic); }

int16_t GOstrel::VisitBrush(GBrush* attribute) { return GPDLDevice::VisitBrush(attribute); }
int16_t GOstrel::VisitCap(GCap* attribute) { return GPDLDevice::VisitCap(attribute); }
int16_t GOstrel::VisitClipToPage(GClipToPage* attribute) { return GPDLDevice::VisitClipToPage(attribute); }
int16_t GOstrel::VisitClipToPath(GClipToPath* attribute) { return GPDLDevice::VisitClipToPath(attribute); }
int16_t GOstrel::VisitClipToRectangle(GClipToRectangle* attribute) {
  return GPDLDevice::VisitClipToRectangle(attribute);
}
int16_t GOstrel::VisitClipToSingleRectangle(GClipToSingleRectangle* attribute) {
  return GPDLDevice::VisitClipToSingleRectangle(attribute);
}
int16_t GOstrel::VisitColorMap(GColorMap* attribute) { return GPDLDevice::VisitColorMap(attribute); }
int16_t GOstrel::VisitDashedPen(GDashedPen* attribute) { return GPDLDevice::VisitDashedPen(attribute); }
int16_t GOstrel::VisitFillMode(GFillMode* attribute) { return GPDLDevice::VisitFillMode(attribute); }
int16_t GOstrel::VisitHalftone(GHalftone* attribute) { return GPDLDevice::VisitHalftone(attribute); }
int16_t GOstrel::VisitJoint(GJoint* attribute) { return GPDLDevice::VisitJoint(attribute); }
int16_t GOstrel::VisitMiterJoint(GMiterJoint* attribute) { return GPDLDevice::VisitMiterJoint(attribute); }
int16_t GOstrel::VisitNoBrush(GNoBrush* attribute) { return GPDLDevice::VisitNoBrush(attribute); }
int16_t GOstrel::VisitNoPen(GNoPen* attribute) { return GPDLDevice::VisitNoPen(attribute); }
int16_t GOstrel::VisitPen(GPen* attribute) { return GPDLDevice::VisitPen(attribute); }
int16_t GOstrel::VisitRasterOperation(GRasterOperation* attribute) {
  return GPDLDevice::VisitRasterOperation(attribute);
}
int16_t GOstrel::VisitValueAttribute(GValueAttribute* attribute) { return GPDLDevice::VisitValueAttribute(attribute); }
int16_t GOstrel::VisitStringAttribute(GStringAttribute* attribute) {
  return GPDLDevice::VisitStringAttribute(attribute);
}
int16_t GOstrel::VisitEnumAttribute(GEnumAttribute* attribute) { return GPDLDevice::VisitEnumAttribute(attribute); }
int16_t GOstrel::VisitRangeAttribute(GRangeAttribute* attribute) { return GPDLDevice::VisitRangeAttribute(attribute); }
int16_t GOstrel::VisitTransform(GTransformAttribute* attribute) { return GPDLDevice::VisitTransform(attribute); }

int16_t GOstrel::VisitColorPaintAsPen(GColorPaint*) { return 0; }
int16_t GOstrel::VisitColorPaintAsBrush(GColorPaint*) { return 0; }
uint8_t GOstrel::MixModeToRop3(int32_t mix) { return GPDLDevice::MixModeToRop3(mix); }
