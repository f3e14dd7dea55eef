/*
 * Turns one red, green and blue triple into a grey level by one of three routines. SetGrayWeights
 * and LoadGrayTables fill in the parameters, and Convert dispatches on the selected routine. Until
 * they are loaded, weights and tables are zero and the routines that read them give 0.
 */
#include "graphics/gray.h"

#include <algorithm>
#include <cstdlib>

namespace {
uint32_t Byte(int v) { return static_cast<uint32_t>(v) & 0xFFu; }

enum : size_t { kRed = 0, kGreen = 256, kBlue = 512, kRemap = 768, kChroma = 1024 };
}  // namespace

int GGrayConverter::GrayLuminance(int red, int green, int blue) {
  // The weights add up to 255, so the added 255 lets white reach the top: 255 * 255 + 255 = 65280,
  // / 256 = 255, * 257 = 65535.
  const uint32_t sum = 76 * Byte(red) + 151 * Byte(green) + 28 * Byte(blue) + 255;
  return static_cast<int>((sum / 256) * 257);
}

int GGrayConverter::GrayWeighted(int red, int green, int blue) const {
  const uint32_t sum = weights_[0] * Byte(red) + weights_[1] * Byte(green) + weights_[2] * Byte(blue);
  // Shifting a 32-bit value by 32 or more is undefined, so such a shift byte gives 0.
  return static_cast<int>(shift_ < 32 ? sum >> shift_ : 0);
}

int GGrayConverter::GrayFromTables(int red, int green, int blue) const {
  const int r = static_cast<int>(Byte(red));
  const int g = static_cast<int>(Byte(green));
  const int b = static_cast<int>(Byte(blue));
  const uint32_t m = (tables_[kRed + r] + tables_[kGreen + g] + tables_[kBlue + b]) & 0xFFu;
  // The three differences add up to twice max - min, so the index stays within 0 to 255: 200, 100,
  // 50 gives 300 >> 1 = 150.
  const uint32_t chroma = static_cast<uint32_t>(std::abs(g - b) + std::abs(b - r) + std::abs(r - g)) >> 1;
  const uint32_t w = tables_[kChroma + chroma];
  // Weight 255 yields exactly the remapped level, weight 0 yields m.
  return static_cast<int>(((tables_[kRemap + m] * w + (255 - w) * m + 255) >> 8) & 0xFFu);
}

bool GGrayConverter::SetGrayWeights(std::span<const uint8_t> weights) {
  if (weights.size() != kWeightBytes) return false;
  shift_ = weights[0];
  std::copy(weights.begin() + 1, weights.end(), weights_);
  return true;
}

bool GGrayConverter::LoadGrayTables(std::span<const uint8_t> tables) {
  if (tables.size() != kTableBytes) return false;
  std::copy(tables.begin(), tables.end(), tables_.begin());
  return true;
}

int GGrayConverter::Convert(int red, int green, int blue) const {
  switch (routine_) {
    case GGrayRoutine::kWeighted:
      return GrayWeighted(red, green, blue);
    case GGrayRoutine::kTables:
      return GrayFromTables(red, green, blue);
    case GGrayRoutine::kLuminance:
      break;
  }
  return GrayLuminance(red, green, blue);
}
