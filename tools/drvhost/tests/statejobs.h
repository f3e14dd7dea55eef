#pragma once
// A printer installed in a state folder of its own for each page language, driven through the host as a
// user runs it (each command a process of its own), and its jobs read back: the sides the interpreter that
// stands for the printer renders, each named by the sample page whose number mark it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hostrun.h"
#include "sample.h"
#include "support/judge.h"

namespace drvhost::statejobs {

struct LanguageCase {
  const char* name;  // as --language names it
  drvtest::JobLanguage judged;
};
inline constexpr LanguageCase kLanguages[] = {
    {"pclxl", drvtest::JobLanguage::kPclXl},
    {"pcl5", drvtest::JobLanguage::kPcl5},
    {"ps", drvtest::JobLanguage::kPostScript},
};

// The number a rendered side shows: the count of its mark's squares (kMarkSize dots a side at 600 dpi,
// solid black), wherever they lie and however the side is turned; 0 for a side without a mark. The
// sample's pages up to 9 have one row of them.
inline int MarkNumber(const drvtest::RenderedPage& side, int dpi) {
  const int w = side.width;
  const int h = side.height;
  const double square = kMarkSize * dpi / 600.0;
  std::vector<uint8_t> dark(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = side.At(x, y);
      dark[static_cast<size_t>(y) * w + x] = ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
    }
  }
  int count = 0;
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (dark[static_cast<size_t>(y0) * w + x0] == 0) continue;
      // One dark area: its box and its pixels.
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
      const int bw = right - left + 1;
      const int bh = bottom - top + 1;
      const bool sized = std::abs(bw - square) <= 2.0 && std::abs(bh - square) <= 2.0;
      if (sized && area * 10 >= static_cast<long>(bw) * bh * 8) ++count;
    }
  }
  return count;
}

// The sides of the job as the interpreter renders them, each as the number its mark shows; empty (with a
// failure) when it cannot render them.
inline std::vector<int> SidesOnPaper(const std::string& jobFile, drvtest::JobLanguage language) {
  constexpr int kDpi = 100;
  const std::string text = ReadText(jobFile);
  std::vector<drvtest::RenderedPage> pages;
  std::string error;
  EXPECT_TRUE(drvtest::RenderJob(std::vector<uint8_t>(text.begin(), text.end()), language, kDpi, &pages, &error))
      << jobFile << ": " << error;
  std::vector<int> numbers;
  for (const drvtest::RenderedPage& page : pages) numbers.push_back(MarkNumber(page, kDpi));
  return numbers;
}

}  // namespace drvhost::statejobs
