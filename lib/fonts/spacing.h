#pragma once
// GTextSpacing: spreads extra character spacing and extra break spacing over the characters of a run.
//
// A distributor yields its base step for each of its steps and one more whenever its accumulator, which
// drops by the remainder per step, reaches 0 (it is then raised by the period).
#include <cstdint>

struct GSpacingDistributor {
  int16_t base = 0;         // base step
  int16_t accumulator = 1;  // remainder accumulator
  int16_t remainder = 0;    // remainder per step
  int16_t stepsLeft = 0;
  int16_t period = 0;       // remainder period
};

class GTextSpacing {
 public:
  // No spacing.
  GTextSpacing() = default;
  // In endless mode the per-character distributor yields its base step for every character.
  GTextSpacing(const GSpacingDistributor& character, const GSpacingDistributor& breaks, int endless,
               int breaksGetCharacterSpacing);
  virtual ~GTextSpacing() = default;

  virtual int16_t NextCharacterExtra();
  virtual int16_t NextBreakExtra();
  virtual int16_t Step(GSpacingDistributor& d);

  // 1 when a distributor has steps left and a non-zero base step or remainder.
  int HasSpacing() const;
  const GSpacingDistributor& CharacterDistributor() const { return character_; }
  const GSpacingDistributor& BreakDistributor() const { return breaks_; }

 private:
  GSpacingDistributor character_;
  GSpacingDistributor breaks_;
  int endless_ = 1;
  int breaksGetCharacterSpacing_ = 1;
};
