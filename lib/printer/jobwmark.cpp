// The job controller's watermark operations. This system draws no watermark through the chain: the
// watermark that users see comes from the user-interface side, so no font and no drawing are made here.
#include "printer/jobctl.h"

uint32_t GJobController::MakeWatermarkFont(const GWatermarkDescription&, GShortSize, int32_t&) { return 0; }

void GJobController::ReleaseWatermarkFont(uint32_t&) {}

GCommand* GJobController::MakeWatermarkGraphic(const std::u16string&, uint32_t, int32_t, const GRGBColor&,
                                               const GMedia&, int32_t) {
  return nullptr;
}
