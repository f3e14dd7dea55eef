#pragma once
// The sheet sides of a printed sample job, read back with the PCL XL tokenizer: where each page lies on
// its side and the number its mark reads; what the job's header and its commands say.
#include <cstdint>
#include <optional>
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

// A rectangle of a page's mark, by its BoundingBox: the row of the mark it stands in (a digit of the page
// number) and whether it counts one (a square; a bar stands in a row of zero); none for a rectangle that is
// no part of a mark.
struct MarkRectangle {
  int row = 0;
  bool counts = false;
};
inline std::optional<MarkRectangle> MarkRectangleOf(const std::vector<double>& box) {
  if (box.size() != 4) return std::nullopt;
  const bool square = box[3] - box[1] == kMarkSize;
  const bool bar = box[3] - box[1] == kMarkZeroHeight;
  if (box[2] - box[0] != kMarkSize || !(square || bar) || box[1] < kMarkTop || box[1] >= kMarkTop + 3 * kMarkPitch)
    return std::nullopt;
  return MarkRectangle{static_cast<int>(box[1] - kMarkTop) / kMarkPitch, square};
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
      if (op != "RectanglePath" || a == nullptr) continue;
      const std::optional<MarkRectangle> mark = MarkRectangleOf(a->value.values);
      if (!mark) continue;
      if (mark->row != row) {
        digits.push_back(0);
        row = mark->row;
      }
      if (mark->counts) ++digits.back();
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

// The sides as text by the numbers their pages' marks read, blank cells left out: " (1) (2,3)". With
// `breaks`, a manual-duplex break as " |" before the side after it; with `copies`, a side's copies other
// than 1 as "x2" after it.
std::string SidesText(const std::vector<Sheet>& sides, bool breaks = true, bool copies = true);

// "Name=value" of a BeginPage's attribute with the character that ends it ("" without the attribute).
std::string Attribute(const std::string& begin, const std::string& name);

// The PCL XL stream of a job read as text: from its header line to the escape that ends the language;
// empty (and ok) when the job has no header line or no such escape after it.
drvtest::XLTokens StreamOf(const std::string& job);

// The commands of the job's PCL XL stream of that operator, as text.
std::vector<std::string> Commands(const std::vector<uint8_t>& job, const std::string& op);

// The lines for a message, each on a line of its own, indented.
std::string Listed(const std::vector<std::string>& lines);

// The job without what differs from one print to the next: the time it was printed and its UUID, in the
// accounting lines of its header.
std::string Comparable(std::string job);
inline std::string Comparable(const std::vector<uint8_t>& job) {
  return Comparable(std::string(job.begin(), job.end()));
}

// The value of a "@PJL SET NAME=value" line of the job's header ("" without one).
std::string Pjl(const std::string& job, const std::string& name);

}  // namespace drvhost
