#pragma once
// The sides of a printed job as the interpreter that stands for the printer renders them, each read by the
// number marks of the sample's pages on it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobshown.h"
#include "sample.h"
#include "support/judge.h"
#include "support/pcl5_tokenizer.h"
#include "support/pclxl_tokenizer.h"

namespace drvhost {

// The page numbers a rendered side shows: the mark of each page on it (a row of as many solid black
// squares as its number, pages 1 to 9), found as squares of the mark's size scaled as the side scales its
// pages (`pageScale`) and read at `dpi`, the squares of one mark standing a pitch apart, whatever way the
// side is turned. Sorted; empty for a blank side.
inline std::vector<int> MarksOnSide(const drvtest::RenderedPage& side, double pageScale, int dpi) {
  const int w = side.width, h = side.height;
  const double square = kMarkSize * pageScale * dpi / 600.0;
  const double pitch = kMarkPitch * pageScale * dpi / 600.0;
  std::vector<uint8_t> dark(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = side.At(x, y);
      dark[static_cast<size_t>(y) * w + x] = ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
    }
  }
  // The centres of the dark areas of a square's size, nearly filled.
  std::vector<std::pair<double, double>> squares;
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (dark[static_cast<size_t>(y0) * w + x0] == 0) continue;
      int left = x0, right = x0, top = y0, bottom = y0;
      long area = 0;
      stack.assign(1, {x0, y0});
      dark[static_cast<size_t>(y0) * w + x0] = 0;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++area;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& [nx, ny] : next) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || dark[static_cast<size_t>(ny) * w + nx] == 0) continue;
          dark[static_cast<size_t>(ny) * w + nx] = 0;
          stack.push_back({nx, ny});
        }
      }
      const int bw = right - left + 1, bh = bottom - top + 1;
      const auto sized = [&](int extent) { return extent >= square - 0.5 && extent <= square + 2.5; };
      if (sized(bw) && sized(bh) && std::abs(bw - bh) <= 1 && area * 10 >= static_cast<long>(bw) * bh * 8)
        squares.push_back({(left + right) / 2.0, (top + bottom) / 2.0});
    }
  }
  // Squares a pitch apart (or nearly) belong to one mark.
  std::vector<int> mark(squares.size(), -1);
  std::vector<int> numbers;
  for (size_t first = 0; first < squares.size(); ++first) {
    if (mark[first] >= 0) continue;
    const int id = static_cast<int>(numbers.size());
    numbers.push_back(0);
    std::vector<size_t> open = {first};
    mark[first] = id;
    while (!open.empty()) {
      const size_t s = open.back();
      open.pop_back();
      ++numbers.back();
      for (size_t t = 0; t < squares.size(); ++t) {
        if (mark[t] >= 0) continue;
        const double d = std::hypot(squares[t].first - squares[s].first, squares[t].second - squares[s].second);
        if (d > pitch * 1.4) continue;
        mark[t] = id;
        open.push_back(t);
      }
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The break between the halves of a job printed by hand, as its stream marks it: how many breaks, and the
// sides that come before the first. PCL XL marks it with a comment of 120 'H', PCL 5e with a run of zero
// bytes after a page's form feed; a PostScript stream marks none (nothing: the stream does not tell).
struct HalfBreak {
  size_t breaks = 0;
  size_t sidesBefore = 0;
};
inline std::optional<HalfBreak> HalfBreakOf(const std::vector<uint8_t>& job, drvtest::JobLanguage language) {
  constexpr size_t kMarkLength = 120;
  HalfBreak found;
  if (language == drvtest::JobLanguage::kPclXl) {
    size_t pages = 0;
    for (const drvtest::XLCommand& command : Tokens(job).commands) {
      const std::string op = drvtest::XLOperatorName(command.op);
      if (op == "BeginPage") ++pages;
      if (op != "Comment") continue;
      const auto* data = Find(command, "CommentData");
      if (data == nullptr || data->value.values.size() != kMarkLength) continue;
      if (found.breaks++ == 0) found.sidesBefore = pages;
    }
    return found;
  }
  if (language == drvtest::JobLanguage::kPcl5) {
    const drvtest::Pcl5Tokens tokens = drvtest::Pcl5Tokenize(job);
    size_t pages = 0, zeros = 0;
    for (const drvtest::Pcl5Token& token : tokens.tokens) {
      const bool zero = token.kind == drvtest::Pcl5Token::Kind::kControl && token.name == std::string(1, '\0');
      if (zero && ++zeros == kMarkLength && found.breaks++ == 0) found.sidesBefore = pages;
      if (!zero) zeros = 0;
      if (token.kind == drvtest::Pcl5Token::Kind::kControl && token.name == "\x0c") ++pages;
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace drvhost
