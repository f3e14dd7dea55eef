#pragma once
// Grey conversion of a job: the routine chosen for the job and the weights and tables it computes with.
//
// One object per job: the job controller owns it, loads the parameters and selects the routine when it
// prepares the job, and the output back-ends and bitmap rows convert through it. Jobs never see each
// other's parameters.
#include <array>
#include <cstdint>
#include <span>

enum class GGrayRoutine : int32_t {
  kLuminance = 0,  // the default
  kWeighted = 1,
  kTables = 2,
};

class GGrayConverter {
 public:
  static constexpr size_t kWeightBytes = 4;
  static constexpr size_t kTableBytes = 5 * 256;

  // Every input counts by its low byte. The result's low byte is the grey level, black 0, white 255.

  // ((76 R + 151 G + 28 B + 255) / 256) x 257: the grey byte in both bytes of a 16-bit value.
  static int GrayLuminance(int red, int green, int blue);
  // (w1 R + w2 G + w3 B) >> s with the weights last set.
  int GrayWeighted(int red, int green, int blue) const;
  // Table-driven grey with chroma blending, from the tables last loaded.
  int GrayFromTables(int red, int green, int blue) const;

  // Shift, then the weights of red, green and blue. False (nothing changes) unless exactly 4 bytes.
  bool SetGrayWeights(std::span<const uint8_t> weights);
  // The red, green, blue, remap and chroma-weight tables of 256 bytes each, in that order. False
  // (nothing changes) unless exactly 1280 bytes.
  bool LoadGrayTables(std::span<const uint8_t> tables);

  void SelectRoutine(GGrayRoutine routine) { routine_ = routine; }
  GGrayRoutine GetRoutine() const { return routine_; }
  // The selected routine.
  int Convert(int red, int green, int blue) const;

 private:
  GGrayRoutine routine_ = GGrayRoutine::kLuminance;
  uint8_t shift_ = 0;
  uint8_t weights_[3] = {0, 0, 0};
  std::array<uint8_t, kTableBytes> tables_{};
};
