// Paper of the Trevan 5150: the sizes it prints on, their paper codes, and the media pools.
#include <cmath>
#include <iterator>

#include "build.h"
#include "model.h"
#include "runtime/formtray.h"
#include "runtime/media.h"
#include "runtime/paperdev.h"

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

// Resolutions at which every size is given (the resolution list offers 300, 600 and 1200 dpi).
constexpr uint16_t kResolutions[] = {300, 600, 1200};
constexpr int32_t kRotations[] = {0, 90, 180, 270};

int16_t Dots(double inches, uint16_t resolution) { return static_cast<int16_t>(std::lround(inches * resolution)); }

// One media (attribute id 190 in the pools): the sheet turned by `rotation` degrees, with an edge of `edge` inches on every side.
GMedia* MakeMedia(const PaperSize& size, int32_t rotation, uint16_t resolution, double edge,
                  int32_t attributeId = attrid::kMediaRecord) {
  const bool turned = rotation == 90 || rotation == 270;
  const int16_t width = Dots(turned ? size.height : size.width, resolution);
  const int16_t height = Dots(turned ? size.width : size.height, resolution);
  const int16_t margin = Dots(edge, resolution);
  const GShortSize printable{static_cast<int16_t>(width - 2 * margin), static_cast<int16_t>(height - 2 * margin)};
  return new GMedia(size.name, GShortSize{width, height}, printable, GShortPoint{margin, margin}, rotation, size.id,
                    resolution, resolution, attributeId);
}

}  // namespace

GAttribute* BuildMediaPool(int32_t id) {
  const double edge = id == attrid::kMarginEmulationMediaList ? kEmulatedEdge : kEdge;
  auto* pool = new GMediaPool(id);
  for (uint16_t resolution : kResolutions) {
    for (int32_t rotation : kRotations) {
      for (const PaperSize& size : kSizes) pool->AddChild(MakeMedia(size, rotation, resolution, edge));
      for (const PaperSize& size : kCustomLimits) pool->AddChild(MakeMedia(size, rotation, resolution, 0.0));
    }
  }
  return pool;
}

GAttribute* BuildDefaultMedia() { return MakeMedia(kSizes[0], 0, 600, kEdge, attrid::kMedia); }

// ---- paper-handling devices ---------------------------------------------------------------------------

namespace {

// Element set 1 of a device, the only one each device of this printer has.
constexpr uint16_t kOnlySet = 1;
// Recognition mode of the device configuration: 1 (the device is taken as the printer reports it).
constexpr int32_t kReportedMode = 1;

GPaperHandlingDevice* Device(const char* name, int32_t kind, int32_t optional, std::initializer_list<GAttribute*> set) {
  auto* device = new GPaperHandlingDevice(name, kind, optional, optional ? 0 : 1, kReportedMode, 0);
  device->AddElement(kOnlySet, Group(0, set));
  return device;
}

// A tray: name, tray id and capacity in sheets (the level is not reported).
GTray* Tray(const char* name, int16_t id, int32_t capacity) {
  return new GTray(name, id, 0, 0, capacity, -1, nullptr);
}

}  // namespace

GAttributeComposite* BuildPaperHandlingDevices() {
  constexpr int32_t kInput = 0;
  constexpr int32_t kOutput = 1;
  return Group(attrid::kPaperHandlingDevices, {
                       // the printer's own input: automatic selection and the 150-sheet first tray
                       Device("Main Input", kInput, 0, {Tray("Auto Select", 19, -1), Tray("Tray 1", 6, 150)}),
                       // optional second trays, installed by the accessory's part number: 250 or 500 sheets
                       Device("K4710B", kInput, 1, {Tray("Tray 2", 1, 250)}),
                       Device("K4736B", kInput, 1, {Tray("Tray2_500", 1, 500)}),
                       // optional envelope feeder for 10 envelopes (installed by physical setting 275)
                       Device("Envelope Feeder", kInput, 1, {Tray("Envelope Feeder", 5, 10)}),
                       // output: the 100-sheet face-down tray (bin 1, no manual-duplex option)
                       Device("Main Output", kOutput, 0, {new GBin("Face-down Bin", 1, 0, 0, 100, -1, 0, 0)}),
                   });
}

GAttribute* BuildFormToTrayDatabase() { return new GFormToTrayDatabase(attrid::kFormTrays); }

GAttributeComposite* BuildPaperIdList() {
  auto* list = new GAttributeComposite(attrid::kPaperIds);
  for (const PaperSize& size : kSizes) list->AddChild(Value(0, size.id));
  return list;
}

const PaperCode* PaperCodes(size_t* count) {
  *count = std::size(kPaperCodes);
  return kPaperCodes;
}

}  // namespace model
