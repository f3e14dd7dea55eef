#pragma once
// The hooks through which commands and attributes reach a chain node (double dispatch).
//
// A command's PlayOn calls exactly one drawing or event hook of the node with the command itself; an
// attribute's accept operation calls exactly one visit hook of the visiting node with the attribute
// itself. Every hook answers a 16-bit result, 0 for success; PlayOn and accept return it unchanged, and
// the caller of PlayOn turns a non-zero answer into an error command.
//
// A hook may read the object it receives and, for a command, keep a counted reference to it; it never
// deletes it. The bodies here do nothing and answer 0. The chain node GPeripheral derives from this
// interface and overrides the document, page and abort events, which move the node's phase; output
// back-ends override the hooks they draw with, and a hook that applies a leaf attribute clears the
// attribute's changed flag.
//
// The hooks are declared in their dispatch order: drawing hooks, event hooks, visit hooks.
#include <cstdint>

class GAttribute;
class GBrush;
class GCap;
class GClipToPage;
class GClipToPath;
class GClipToRectangle;
class GClipToSingleRectangle;
class GColorMap;
class GCommand;
class GDashedPen;
class GDocumentEnd;
class GDocumentStart;
class GDownloadFace;
class GDownloadHeaderCommand;
class GEdgeControl;
class GEllipseGraphic;
class GEnumAttribute;
class GErrorCommand;
class GFillMode;
class GGraphic;
class GHalftone;
class GHalftoneEnhanced;
class GJobAbort;
class GJoint;
class GManualDuplexFirstHalf;
class GMedia;
class GMiterJoint;
class GNeutralGrays;
class GNoBrush;
class GNoPen;
class GPageEnd;
class GPageStart;
class GPassThroughCommand;
class GPathGraphic;
class GPen;
class GPeripheral;
class GPJL;
class GPolyBezierGraphic;
class GPolyBezierToGraphic;
class GPolygonGraphic;
class GPolyLineGraphic;
class GPolyLineToGraphic;
class GRangeAttribute;
class GRasterGraphic;
class GRasterOperation;
class GRectangleGraphic;
class GSRGBColor;
class GSRGBExtension;
class GStringAttribute;
class GTextGraphic;
class GTextStringGraphic;
class GTransformAttribute;
class GTray;
class GValueAttribute;

class MPeripheralHooks {
 public:
  virtual ~MPeripheralHooks() = default;

  // ---- drawing hooks ----
  // Arc, chord, pie, round rectangle and scan-line figures: no command of the system plays on them.
  virtual int16_t DrawArc(GGraphic* graphic);
  virtual int16_t DrawChord(GGraphic* graphic);
  virtual int16_t DrawEllipse(GEllipseGraphic* graphic);
  virtual int16_t EndScan(GGraphic* graphic);
  virtual int16_t DrawPath(GPathGraphic* graphic);
  virtual int16_t DrawPie(GGraphic* graphic);
  virtual int16_t DrawPolyBezier(GPolyBezierGraphic* graphic);
  virtual int16_t DrawPolyBezierTo(GPolyBezierToGraphic* graphic);
  virtual int16_t DrawPolyline(GPolyLineGraphic* graphic);
  virtual int16_t DrawPolylineTo(GPolyLineToGraphic* graphic);
  virtual int16_t DrawPolygon(GPolygonGraphic* graphic);
  virtual int16_t DrawRectangle(GRectangleGraphic* graphic);
  // Both raster graphics, the plain and the pre-scaled one, play on this hook.
  virtual int16_t DrawRaster(GRasterGraphic* graphic);
  virtual int16_t DrawRoundRectangle(GGraphic* graphic);
  virtual int16_t DrawScanLine(GGraphic* graphic);
  virtual int16_t BeginScan(GGraphic* graphic);
  virtual int16_t DrawTextString(GTextStringGraphic* graphic);
  virtual int16_t DownloadFace(GDownloadFace* command);

  // ---- event hooks ----
  virtual int16_t OnDocumentStart(GDocumentStart* command);
  virtual int16_t OnDocumentEnd(GDocumentEnd* command);
  virtual int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf* command);
  virtual int16_t OnPageStart(GPageStart* command);
  virtual int16_t OnPageEnd(GPageEnd* command);
  virtual int16_t OnJobAbort(GJobAbort* command);
  virtual int16_t OnError(GErrorCommand* command);
  virtual int16_t OnPassThrough(GPassThroughCommand* command);
  virtual int16_t OnDownloadHeader(GDownloadHeaderCommand* command);
  // The text composite played whole (the chain submits its children one by one).
  virtual int16_t DrawTextGraphic(GTextGraphic* command);
  // Nothing calls it.
  virtual int16_t OnReserved(GCommand* command);

  // ---- visit hooks, one per attribute class ----
  virtual int16_t VisitBrush(GBrush* attribute);
  virtual int16_t VisitCap(GCap* attribute);
  virtual int16_t VisitClipToPage(GClipToPage* attribute);
  virtual int16_t VisitClipToPath(GClipToPath* attribute);
  virtual int16_t VisitClipToRectangle(GClipToRectangle* attribute);
  virtual int16_t VisitClipToSingleRectangle(GClipToSingleRectangle* attribute);
  virtual int16_t VisitColorMap(GColorMap* attribute);
  virtual int16_t VisitDashedPen(GDashedPen* attribute);
  virtual int16_t VisitFillMode(GFillMode* attribute);
  // The two halftones share a class id but reach different hooks.
  virtual int16_t VisitHalftone(GHalftone* attribute);
  virtual int16_t VisitHalftoneEnhanced(GHalftoneEnhanced* attribute);
  virtual int16_t VisitNeutralGrays(GNeutralGrays* attribute);
  virtual int16_t VisitEdgeControl(GEdgeControl* attribute);
  virtual int16_t VisitSRGBColor(GSRGBColor* attribute);
  virtual int16_t VisitSRGBExtension(GSRGBExtension* attribute);
  // Nothing calls it.
  virtual int16_t VisitReserved(GAttribute* attribute);
  virtual int16_t VisitJoint(GJoint* attribute);
  virtual int16_t VisitMiterJoint(GMiterJoint* attribute);
  virtual int16_t VisitNoBrush(GNoBrush* attribute);
  virtual int16_t VisitNoPen(GNoPen* attribute);
  virtual int16_t VisitPen(GPen* attribute);
  virtual int16_t VisitRasterOperation(GRasterOperation* attribute);
  virtual int16_t VisitValueAttribute(GValueAttribute* attribute);
  virtual int16_t VisitStringAttribute(GStringAttribute* attribute);
  virtual int16_t VisitEnumAttribute(GEnumAttribute* attribute);
  virtual int16_t VisitRangeAttribute(GRangeAttribute* attribute);
  // The chain nodes that install themselves by being visited. A back-end (the PCL XL GOstrel, GPcl5e,
  // GPostScript) comes as the chain node it is, so that a node that installs it needs no back-end's class.
  virtual int16_t VisitOstrel(GPeripheral* node);
  virtual int16_t VisitPcl5e(GPeripheral* node);
  virtual int16_t VisitPostScript(GPeripheral* node);
  virtual int16_t VisitPJL(GPJL* node);
  virtual int16_t VisitMedia(GMedia* attribute);
  virtual int16_t VisitTray(GTray* attribute);
  virtual int16_t VisitTransform(GTransformAttribute* attribute);
};
