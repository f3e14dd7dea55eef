/*
 * Yields the extra width for each character or break by advancing a distributor through Step,
 * which spreads a remainder over the steps as single extra units.
 */
#include "fonts/spacing.h"

GTextSpacing::GTextSpacing(const GSpacingDistributor& character, const GSpacingDistributor& breaks, int endless,
                           int breaksGetCharacterSpacing)
    : character_(character), breaks_(breaks), endless_(endless), breaksGetCharacterSpacing_(breaksGetCharacterSpacing) {
  if (endless_ != 0) {
    // With no remainder the accumulator stays at 1, so Step adds no extra unit, and the one step
    // left keeps it from answering 0.
    character_.accumulator = 1;
    character_.remainder = 0;
    character_.stepsLeft = 1;
    character_.period = 1;
  }
}

int16_t GTextSpacing::Step(GSpacingDistributor& d) {
  if (d.stepsLeft <= 0) return 0;
  int16_t answer = d.base;
  // With base 2, accumulator 3, remainder 1 and period 3, the steps yield 2, 2, 3 and then repeat.
  d.accumulator = static_cast<int16_t>(d.accumulator - d.remainder);
  if (d.accumulator <= 0) {
    d.accumulator = static_cast<int16_t>(d.accumulator + d.period);
    answer = static_cast<int16_t>(answer + 1);
  }
  d.stepsLeft = static_cast<int16_t>(d.stepsLeft - 1);
  return answer;
}

int16_t GTextSpacing::NextCharacterExtra() {
  const int16_t steps = character_.stepsLeft;
  const int16_t extra = Step(character_);
  // Puts the step back, so the distributor does not run out.
  if (endless_ != 0) character_.stepsLeft = steps;
  return extra;
}

int16_t GTextSpacing::NextBreakExtra() {
  int16_t extra = Step(breaks_);
  if (breaksGetCharacterSpacing_ != 0) extra = static_cast<int16_t>(extra + NextCharacterExtra());
  return extra;
}

int GTextSpacing::HasSpacing() const {
  auto has = [](const GSpacingDistributor& d) { return d.stepsLeft > 0 && (d.base != 0 || d.remainder != 0); };
  return has(character_) || has(breaks_) ? 1 : 0;
}
