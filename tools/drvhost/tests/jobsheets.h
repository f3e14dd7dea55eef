#pragma once
// The sheet sides of a printed sample job, read back with the PCL XL tokenizer: where each page lies on
// its side and the number its mark reads.
#include <string>
#include <vector>

#include "jobshown.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"

namespace drvhost {

// One page as the sheet shows it: where the page transform put it and the number its mark reads.
struct Placed {
  int x = 0, y = 0, rotation = 0;
  float scale = 1.0f;
  int number = 0;
};

// One sheet side: its BeginPage text, the pages on it in order, whether it draws anything, the copies its
// EndPage asks for and how many manual-duplex breaks came before it in the stream.
struct Sheet {
  std::string begin;
  std::vector<Placed> pages;
  bool drawn = false;
  int copies = 1;
  int breaksBefore = 0;
};

inline const drvtest::XLAttribute* Find(const drvtest::XLCommand& c, const char* name) {
  for (const drvtest::XLAttribute& a : c.attributes)
    if (drvtest::XLAttributeName(a.id) == name) return &a;
  return nullptr;
}

// The sheets of the job. A page transform that scales starts a page on the sheet (the border and the
// reset after a page come with scale 1); a page's mark is its rows of black squares at the top.
inline std::vector<Sheet> Sheets(const drvtest::XLTokens& tokens) {
  std::vector<Sheet> sheets;
  Placed pending;
  int row = -1;
  std::vector<int> digits;
  int breaks = 0;
  auto close = [&] {
    if (sheets.empty() || sheets.back().pages.empty()) return;
    int number = 0;
    for (const int d : digits) number = number * 10 + d;
    sheets.back().pages.back().number = number;
    digits.clear();
    row = -1;
  };
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") {
      close();
      sheets.push_back({command.Text(), {}, false, 1, breaks});
      sheets.back().pages.push_back({});
    } else if (op == "EndPage") {
      if (const auto* a = Find(command, "PageCopies"); a != nullptr && !a->value.values.empty() && !sheets.empty())
        sheets.back().copies = static_cast<int>(a->value.values[0]);
    } else if (op == "Comment") {
      // The break between the halves of a manual-duplex job: a comment of 120 'H'.
      if (const auto* a = Find(command, "CommentData"); a != nullptr && a->value.values.size() == 120) ++breaks;
    } else if (op == "SetPageOrigin") {
      if (const auto* a = Find(command, "PageOrigin"); a != nullptr && a->value.values.size() == 2) {
        pending.x = static_cast<int>(a->value.values[0]);
        pending.y = static_cast<int>(a->value.values[1]);
      }
    } else if (op == "SetPageRotation") {
      if (const auto* a = Find(command, "PageAngle"); a != nullptr && !a->value.values.empty())
        pending.rotation = static_cast<int>(a->value.values[0]);
    } else if (op == "SetPageScale") {
      const auto* a = Find(command, "PageScale");
      if (a != nullptr && a->value.values.size() == 2) pending.scale = static_cast<float>(a->value.values[0]);
      if (pending.scale != 1.0f && !sheets.empty()) {
        close();
        if (sheets.back().pages.size() == 1 && sheets.back().pages[0].number == 0 && !sheets.back().drawn)
          sheets.back().pages.clear();
        sheets.back().pages.push_back(pending);
      }
    } else if (op == "RectanglePath" || op == "BeginImage") {
      if (!sheets.empty()) sheets.back().drawn = true;
      const auto* a = Find(command, "BoundingBox");
      if (op != "RectanglePath" || a == nullptr || a->value.values.size() != 4) continue;
      const auto& box = a->value.values;
      const bool square = box[3] - box[1] == kMarkSize;
      const bool bar = box[3] - box[1] == kMarkZeroHeight;
      if (box[2] - box[0] != kMarkSize || !(square || bar) || box[1] < kMarkTop || box[1] >= kMarkTop + 3 * kMarkPitch)
        continue;
      const int at = static_cast<int>(box[1] - kMarkTop) / kMarkPitch;
      if (at != row) {
        digits.push_back(0);
        row = at;
      }
      if (square) ++digits.back();
    }
  }
  close();
  return sheets;
}

// The numbers of the pages on a side, in their order (0: a page without a mark).
inline std::vector<int> Numbers(const Sheet& sheet) {
  std::vector<int> numbers;
  for (const Placed& p : sheet.pages) numbers.push_back(p.number);
  return numbers;
}

}  // namespace drvhost
