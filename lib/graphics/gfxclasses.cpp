/*
 * Collects the class entries of the graphics layer in two constant tables and hands them out as
 * spans for GClassFactory::Register. The first table is meant to be registered before the second.
 * That order matters, because two entries can carry the same class id and the factory then keeps
 * the earlier one.
 */
#include "graphics/gfxclasses.h"

#include "graphics/brush.h"
#include "graphics/bitmap.h"
#include "graphics/bundle.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/dither.h"
#include "graphics/fillmode.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/palette.h"
#include "graphics/pen.h"
#include "graphics/raster.h"
#include "graphics/rop.h"
#include "graphics/rpaint.h"
#include "graphics/shape.h"
#include "graphics/transform.h"

namespace {
// With constinit the table is filled before any dynamic initialization runs, so even a
// registration at that stage finds it complete. A new class needs its entry here or in the table
// below to be registered through these lists.
constinit const GClassEntry kGraphicsClasses[] = {
    GRGBColor::ClassEntry(),
    GColorPaint::ClassEntry(),
    GBitmap::ClassEntry(),
    GBitmapImp::ClassEntry(),
    GPaletteTable::ClassEntry(),
    GDitherMatrix::ClassEntry(),
    GBrush::ClassEntry(),
    GNoBrush::ClassEntry(),
    GPen::ClassEntry(),
    GNoPen::ClassEntry(),
    GDashedPen::ClassEntry(),
    GCap::ClassEntry(),
    GJoint::ClassEntry(),
    GMiterJoint::ClassEntry(),
    GFillMode::ClassEntry(),
    GRasterOperation::ClassEntry(),
    GTransformAttribute::ClassEntry(),
    GClipToPage::ClassEntry(),
    GClipToPath::ClassEntry(),
    GClipToRectangle::ClassEntry(),
    GClipToSingleRectangle::ClassEntry(),
    GGraphicBundle::ClassEntry(),
    GGraphicComposite::ClassEntry(),
    GPathGraphic::ClassEntry(),
    GRectangleGraphic::ClassEntry(),
    GPolyBezierGraphic::ClassEntry(),
    GPolygonGraphic::ClassEntry(),
    GRasterGraphic::ClassEntry(),
    GPreScaledRasterGraphic::ClassEntry(),
};

// GHatchPattern takes GBitmap's id after it: the factory keeps GBitmap for the id.
constinit const GClassEntry kGraphicsLibraryClasses[] = {
    GRasterPaint::ClassEntry(),       GRasterPaintImp::ClassEntry(),    GHatchPattern::ClassEntry(),
    GEllipseGraphic::ClassEntry(),    GPolyLineGraphic::ClassEntry(),   GPolyBezierToGraphic::ClassEntry(),
    GPolyLineToGraphic::ClassEntry(), GTextGraphic::ClassEntry(),
};
}  // namespace

// The span refers to the static table, so it stays valid after the call and its length follows the
// array.
std::span<const GClassEntry> GraphicsClassEntries() { return kGraphicsClasses; }
std::span<const GClassEntry> GraphicsLibraryClassEntries() { return kGraphicsLibraryClasses; }
