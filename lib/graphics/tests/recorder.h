/*
 * Lets a test see which hook an object chose and decide what that hook answers. Each override
 * hands its own name and argument to one private recorder, which appends the pair to a public list
 * and returns a public, settable result. A test sets the result first, plays objects on the node,
 * then compares the list, whose order is the order of the calls.
 */
#pragma once
// A chain node for the graphics tests that records every hook called on it, with the object it got.
#include <string>
#include <utility>
#include <vector>

#include "core/hooks.h"

class GRecordingNode : public MPeripheralHooks {
 public:
  // The answer of the hooks overridden here. A test that sets a value other than the default 0 can
  // tell that a caller passes the hook's answer on.
  int16_t result = 0;
  // Nothing in the class clears this list, so a node used for several objects keeps them in call
  // order. The objects are not owned; their addresses are there to be compared.
  std::vector<std::pair<std::string, const void*>> calls;

  int16_t DrawPath(GPathGraphic* g) override { return Record("DrawPath", g); }
  int16_t DrawPolyBezier(GPolyBezierGraphic* g) override { return Record("DrawPolyBezier", g); }
  int16_t DrawPolygon(GPolygonGraphic* g) override { return Record("DrawPolygon", g); }
  int16_t DrawRectangle(GRectangleGraphic* g) override { return Record("DrawRectangle", g); }
  int16_t DrawPolyline(GPolyLineGraphic* g) override { return Record("DrawPolyline", g); }
  int16_t DrawPolylineTo(GPolyLineToGraphic* g) override { return Record("DrawPolylineTo", g); }
  int16_t DrawPolyBezierTo(GPolyBezierToGraphic* g) override { return Record("DrawPolyBezierTo", g); }
  int16_t DrawEllipse(GEllipseGraphic* g) override { return Record("DrawEllipse", g); }
  int16_t DrawTextGraphic(GTextGraphic* g) override { return Record("DrawTextGraphic", g); }
  int16_t VisitBrush(GBrush* a) override { return Record("VisitBrush", a); }
  int16_t VisitNoBrush(GNoBrush* a) override { return Record("VisitNoBrush", a); }
  int16_t VisitPen(GPen* a) override { return Record("VisitPen", a); }
  int16_t VisitNoPen(GNoPen* a) override { return Record("VisitNoPen", a); }
  int16_t VisitDashedPen(GDashedPen* a) override { return Record("VisitDashedPen", a); }
  int16_t VisitCap(GCap* a) override { return Record("VisitCap", a); }
  int16_t VisitJoint(GJoint* a) override { return Record("VisitJoint", a); }
  int16_t VisitMiterJoint(GMiterJoint* a) override { return Record("VisitMiterJoint", a); }
  int16_t VisitFillMode(GFillMode* a) override { return Record("VisitFillMode", a); }
  int16_t VisitRasterOperation(GRasterOperation* a) override { return Record("VisitRasterOperation", a); }
  int16_t VisitTransform(GTransformAttribute* a) override { return Record("VisitTransform", a); }
  int16_t VisitClipToPage(GClipToPage* a) override { return Record("VisitClipToPage", a); }
  int16_t VisitClipToPath(GClipToPath* a) override { return Record("VisitClipToPath", a); }
  int16_t VisitClipToRectangle(GClipToRectangle* a) override { return Record("VisitClipToRectangle", a); }
  int16_t VisitClipToSingleRectangle(GClipToSingleRectangle* a) override {
    return Record("VisitClipToSingleRectangle", a);
  }
  int16_t VisitColorMap(GColorMap* a) override { return Record("VisitColorMap", a); }
  int16_t VisitHalftone(GHalftone* a) override { return Record("VisitHalftone", a); }
  int16_t VisitHalftoneEnhanced(GHalftoneEnhanced* a) override { return Record("VisitHalftoneEnhanced", a); }
  int16_t VisitNeutralGrays(GNeutralGrays* a) override { return Record("VisitNeutralGrays", a); }
  int16_t VisitEdgeControl(GEdgeControl* a) override { return Record("VisitEdgeControl", a); }
  int16_t VisitSRGBColor(GSRGBColor* a) override { return Record("VisitSRGBColor", a); }
  int16_t VisitSRGBExtension(GSRGBExtension* a) override { return Record("VisitSRGBExtension", a); }

 private:
  // The object loses its type here, so the hook name is what tells one kind of call from another.
  // The name is copied into a string, which makes a comparison go by text and not by pointer.
  int16_t Record(const char* hook, const void* object) {
    calls.emplace_back(hook, object);
    return result;
  }
};
