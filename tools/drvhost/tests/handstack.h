#pragma once
// The paper path of a job printed by hand, followed sheet by sheet from the sides in the order the job
// prints them. The first half's sides print on fresh sheets, each landing in the output bin on the ones
// before it (printed side down in the face-down bin, up in the face-up one). The user takes the stack
// out and puts it into Tray 1 printed side up: the face-down stack turned over, so that its bottom sheet
// comes on top, the face-up one as it lies. Tray 1 feeds from the top, so the second half's sides print
// on the backs of the sheets in that order. What lands behind which front is read from that, whatever
// order the driver meant.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace drvhost::handstack {

enum class Delivery { kFaceDown, kFaceUp };

// A sheet: the index of its front side in the job, and of its back side (none: the back stays blank).
struct StackSheet {
  size_t front = 0;
  std::optional<size_t> back;
};

struct Stack {
  // The sheets in the order their fronts printed.
  std::vector<StackSheet> sheets;
  // Sides of the second half that found no sheet of the first left in Tray 1: printed on fresh paper.
  size_t freshSheets = 0;
  // Sheets of the first half that the second half did not reach: left in Tray 1.
  size_t leftInTray = 0;
};

// The sheets of a job of `sides` sides whose first `firstHalf` print in the first pass (all of them for a
// job without a second half).
inline Stack FollowSheets(size_t sides, size_t firstHalf, Delivery delivery) {
  Stack stack;
  firstHalf = std::min(firstHalf, sides);
  for (size_t s = 0; s < firstHalf; ++s) stack.sheets.push_back({s, std::nullopt});
  // The output bin from the top: the sheet printed last lies on top.
  std::vector<size_t> bin;
  for (size_t s = firstHalf; s-- > 0;) bin.push_back(s);
  // Tray 1 from the top, printed side up.
  std::vector<size_t> tray = bin;
  if (delivery == Delivery::kFaceDown) std::reverse(tray.begin(), tray.end());
  size_t fed = 0;
  for (size_t side = firstHalf; side < sides; ++side) {
    if (fed < tray.size()) {
      stack.sheets[tray[fed++]].back = side;
    } else {
      ++stack.freshSheets;
    }
  }
  if (firstHalf < sides) stack.leftInTray = tray.size() - fed;
  return stack;
}

}  // namespace drvhost::handstack
