#pragma once
// The colours of the sample document, shared by its two forms: commands for the host's device and
// drawing on a DC.
#include <cstdint>

namespace drvhost {

struct SampleRgb {
  uint8_t red, green, blue;
};

namespace sample {
constexpr SampleRgb kBlack{0, 0, 0};
constexpr SampleRgb kRed{220, 30, 40};
constexpr SampleRgb kGreen{40, 160, 70};
constexpr SampleRgb kBlue{30, 80, 200};
constexpr SampleRgb kYellow{250, 210, 30};
constexpr SampleRgb kGrey{128, 128, 128};
constexpr SampleRgb kLightGrey{200, 200, 200};
constexpr SampleRgb kCyan{0, 170, 220};
// The hatched square of page 2: a diagonal cross in blue on white.
constexpr int16_t kHatchLeft = 2600, kHatchTop = 1900, kHatchRight = 3200, kHatchBottom = 3100;
}  // namespace sample

}  // namespace drvhost
