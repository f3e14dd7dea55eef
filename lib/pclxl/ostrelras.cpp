// Raster images and patterns of the PCL XL back-end. Until they are written, nothing is drawn: the raster
// hook answers 0 and no pattern is defined.
#include "pclxl/ostrel.h"

int16_t GOstrel::DrawRaster(GRasterGraphic* graphic) { return GPDLDevice::DrawRaster(graphic); }
int16_t GOstrel::VisitRasterPaintAsPen(GRasterPaint*) { return 0; }
int16_t GOstrel::VisitRasterPaintAsBrush(GRasterPaint*) { return 0; }

int16_t GOstrel::WriteRasterImage(GBitmap*, GClip*, const GShortRect&, const GShortRect&, int32_t, int16_t) {
  return 0;
}

int GOstrel::DefineRasterPattern(GRasterPaint*, int16_t) { return 0; }
