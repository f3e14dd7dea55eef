#pragma once
// A job rendered by the interpreter that reads its page language, as a printer of that language would
// print it: the independent PCL interpreter for PCL XL and PCL 5e, Ghostscript for PostScript. The tests
// that judge every language alike render their jobs through here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compare.h"
#include "options.h"
#include "support/ps_support.h"

namespace drvhost::langjudge {

inline const char* LanguageName(Language language) {
  switch (language) {
    case Language::kPcl5: return "PCL 5e";
    case Language::kPostScript: return "PostScript";
    default: return "PCL XL";
  }
}

// The printer model of the language.
inline const char* ModelOf(Language language) {
  switch (language) {
    case Language::kPcl5: return DRV_MODEL_FILE_PCL5;
    case Language::kPostScript: return DRV_MODEL_FILE_PS;
    default: return DRV_MODEL_FILE;
  }
}

// The page languages, each with the interpreter that renders it.
inline constexpr Language kLanguages[] = {Language::kPclXl, Language::kPcl5, Language::kPostScript};

inline bool HaveRenderer(Language language) {
  return language == Language::kPostScript ? drvtest::HaveGhostscript() : std::filesystem::exists(DRV_JUDGE);
}

// The name of the first page language whose renderer this system lacks; null when it has them all. A test
// that judges every language skips with it.
inline const char* MissingRenderer() {
  for (const Language language : kLanguages)
    if (!HaveRenderer(language)) return LanguageName(language);
  return nullptr;
}

// The job's pages rendered at `dpi`; the job and the pages are kept in `folder` (made when missing).
// Empty when the renderer failed (a failure of the test).
inline std::vector<pagecmp::Image> RenderJob(const std::vector<uint8_t>& job, Language language, int dpi,
                                             const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/job";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                               static_cast<std::streamsize>(job.size()));
  const std::string renderer = language == Language::kPostScript ? "'/usr/bin/gs' -dSAFER" : "'" DRV_JUDGE "'";
  const std::string command = renderer + " -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r" + std::to_string(dpi) +
                              " '-sOutputFile=" + folder + "/page-%d.png' '" + file + "' >'" + folder +
                              "/log' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << LanguageName(language) << ": the renderer refused the job in "
                                             << folder;
  std::vector<pagecmp::Image> pages;
  for (int p = 1;; ++p) {
    auto image = pagecmp::Load(folder + "/page-" + std::to_string(p) + ".png");
    if (!image) break;
    pages.push_back(std::move(*image));
  }
  return pages;
}

// The mean colour (red, green, blue) of a box of the image.
inline std::array<double, 3> MeanColour(const pagecmp::Image& image, const pagecmp::Box& box) {
  std::array<double, 3> sum{0, 0, 0};
  long long count = 0;
  for (int y = std::max(0, box.y); y < std::min(image.height, box.y + box.height); ++y) {
    for (int x = std::max(0, box.x); x < std::min(image.width, box.x + box.width); ++x) {
      const uint32_t p = image.At(x, y);
      sum[0] += (p >> 16) & 0xFF;
      sum[1] += (p >> 8) & 0xFF;
      sum[2] += p & 0xFF;
      ++count;
    }
  }
  if (count > 0)
    for (double& s : sum) s /= static_cast<double>(count);
  return sum;
}

// Each box of the printed page holds the expected page's colours on the average, to within `tolerance`
// per channel: for what a comparison leaves out, as the printer's own hatch cells.
inline void ExpectMeanColours(const pagecmp::Image& expected, const pagecmp::Image& printed,
                              const std::vector<pagecmp::Box>& boxes, double tolerance, const std::string& what) {
  for (const pagecmp::Box& box : boxes) {
    const auto want = MeanColour(expected, box);
    const auto got = MeanColour(printed, box);
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], want[c], tolerance)
          << what << ": channel " << c << " of the box at " << box.x << "," << box.y;
  }
}

}  // namespace drvhost::langjudge
