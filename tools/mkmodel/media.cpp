// Paper of the Trevan 5150: the sizes it prints on, their paper codes, and the media pools.
#include <cmath>
#include <iterator>

#include "build.h"
#include "model.h"
#if __has_include("printer/media.h")
#include "printer/media.h"
#define MODEL_HAS_MEDIA 1
#endif

namespace model {
namespace {

// One standard size. Media ids are the model's own; the paper code is the DEVMODE's (0: none).
struct PaperSize {
  int16_t id;
  const char* name;
  int16_t paperCode;
  double width;   // inches
  double height;  // inches
};

constexpr double kMm = 1.0 / 25.4;

// The sizes of the printer, in the order the user sees them. The printer takes sheets up to 13 x 19 in
// (A3 and 11x17 through the rear path); the paper codes are the system's DMPAPER values.
constexpr PaperSize kSizes[] = {
    {1, "Letter", 1, 8.5, 11.0},
    {6, "Legal", 5, 8.5, 14.0},
    {17, "Executive", 7, 7.25, 10.5},
    {21, "11x17", 3, 11.0, 17.0},
    {23, "A4", 9, 210 * kMm, 297 * kMm},
    {22, "A3", 8, 297 * kMm, 420 * kMm},
    {27, "A5", 11, 148 * kMm, 210 * kMm},
    {57, "A6", 70, 105 * kMm, 148 * kMm},
    {39, "B4 (JIS)", 12, 257 * kMm, 364 * kMm},
    {40, "B5 (JIS)", 13, 182 * kMm, 257 * kMm},
    {55, "Postcard", 43, 100 * kMm, 148 * kMm},
    {8, "Envelope #10", 20, 4.125, 9.5},
    {15, "Envelope DL", 27, 110 * kMm, 220 * kMm},
    {13, "Envelope C5", 28, 162 * kMm, 229 * kMm},
    {52, "Envelope C6", 31, 114 * kMm, 162 * kMm},
    {14, "Envelope B5", 34, 176 * kMm, 250 * kMm},
    {16, "Envelope Monarch", 37, 3.875, 7.5},
};

// The custom-size limits, media without a paper code: the largest and smallest custom size the printer
// takes (17384/17385, also asked as 17388/17389) and the limits when only the first tray can feed them
// (17386/17387). Chosen for an office inkjet with a 13 x 19 in rear path: 3 x 5 in to 13 x 19 in, and
// 3 x 5 in to 8.5 x 14 in through the first tray.
constexpr PaperSize kCustomLimits[] = {
    {17384, "Custom (largest)", 0, 13.0, 19.0},
    {17385, "Custom (smallest)", 0, 3.0, 5.0},
    {17386, "Custom, first tray (largest)", 0, 8.5, 14.0},
    {17387, "Custom, first tray (smallest)", 0, 3.0, 5.0},
    {17388, "Custom size (largest)", 0, 13.0, 19.0},
    {17389, "Custom size (smallest)", 0, 3.0, 5.0},
};

// Paper mappings: each standard size with its paper code and the string resource of its name
// (10000 + media id).
constexpr PaperCode kPaperCodes[] = {
    {1, 1, 10001},   {6, 5, 10006},   {17, 7, 10017},  {21, 3, 10021},  {23, 9, 10023},  {22, 8, 10022},
    {27, 11, 10027}, {57, 70, 10057}, {39, 12, 10039}, {40, 13, 10040}, {55, 43, 10055}, {8, 20, 10008},
    {15, 27, 10015}, {13, 28, 10013}, {52, 31, 10052}, {14, 34, 10014}, {16, 37, 10016},
};

// The printer's unprintable edges: 1/8 in on every side (an inkjet's usual minimum). Under margin
// emulation (pool 195) the pages keep the 1/4 in edges of the office lasers they stand in for.
constexpr double kEdge = 0.125;
constexpr double kEmulatedEdge = 0.25;

#ifdef MODEL_HAS_MEDIA
// Resolutions at which every size is given (the resolution list offers 300, 600 and 1200 dpi).
constexpr uint16_t kResolutions[] = {300, 600, 1200};
constexpr int32_t kRotations[] = {0, 90, 180, 270};

int16_t Dots(double inches, uint16_t resolution) { return static_cast<int16_t>(std::lround(inches * resolution)); }

// One media: the sheet turned by `rotation` degrees, with an edge of `edge` inches on every side.
GMedia* MakeMedia(const PaperSize& size, int32_t rotation, uint16_t resolution, double edge) {
  const bool turned = rotation == 90 || rotation == 270;
  const int16_t width = Dots(turned ? size.height : size.width, resolution);
  const int16_t height = Dots(turned ? size.width : size.height, resolution);
  const int16_t margin = Dots(edge, resolution);
  const GShortSize printable{static_cast<int16_t>(width - 2 * margin), static_cast<int16_t>(height - 2 * margin)};
  return new GMedia(size.name, GShortSize{width, height}, printable, GShortPoint{margin, margin}, rotation, size.id,
                    resolution, resolution);
}

#endif

}  // namespace

GAttribute* BuildMediaPool([[maybe_unused]] int32_t id) {
#ifndef MODEL_HAS_MEDIA
  return nullptr;
#else
  const double edge = id == 195 ? kEmulatedEdge : kEdge;
  auto* pool = new GMediaPool(id);
  for (uint16_t resolution : kResolutions) {
    for (int32_t rotation : kRotations) {
      for (const PaperSize& size : kSizes) pool->AddChild(MakeMedia(size, rotation, resolution, edge));
      for (const PaperSize& size : kCustomLimits) pool->AddChild(MakeMedia(size, rotation, resolution, 0.0));
    }
  }
  return pool;
#endif
}

GAttributeComposite* BuildPaperIdList() {
  auto* list = new GAttributeComposite(192);
  for (const PaperSize& size : kSizes) list->AddChild(Value(0, size.id));
  return list;
}

const PaperCode* PaperCodes(size_t* count) {
  *count = std::size(kPaperCodes);
  return kPaperCodes;
}

}  // namespace model
