/*
 * Renders a print job by running an outside interpreter and reading back the images it writes.
 * RenderJob puts the job into a fresh temporary folder, has the interpreter write one numbered PPM
 * per page there, and turns those into pixels with ReadPpm. CanRender makes the same program check
 * beforehand, so that a test can skip instead of failing.
 */
#include "support/judge.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/ps_support.h"

namespace drvtest {

namespace {

constexpr char kGhostscript[] = "/usr/bin/gs";

// A binary PPM (P6, maxval 255) as a page; false when the file is not one.
bool ReadPpm(const std::filesystem::path& file, RenderedPage* page) {
  const std::string bytes = ReadFileBytes(file.string());
  size_t at = 0;
  // The header's numbers after "P6", separated by white space and comments.
  const auto number = [&](int* value) {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t') {
        ++at;
      } else {
        break;
      }
    }
    int v = 0;
    bool any = false;
    // The limit stops at seven digits, so an overlong number cannot overflow the int.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && v < 1000000) {
      v = v * 10 + (bytes[at++] - '0');
      any = true;
    }
    *value = v;
    return any;
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return false;
  at = 2;
  int width = 0, height = 0, maxval = 0;
  if (!number(&width) || !number(&height) || !number(&maxval) || maxval != 255 || width <= 0 || height <= 0) return false;
  ++at;  // the single white-space character before the samples
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Dividing the bytes that are left avoids a product of count and 3 that might overflow. The
  // first test must come before the subtraction, which would otherwise wrap when the file ends
  // with its header.
  if (bytes.size() < at || (bytes.size() - at) / 3 < count) return false;
  page->width = width;
  page->height = height;
  page->pixels.resize(count);
  // Through plain pointers: a page has millions of pixels, and the test tree's code is not optimised.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  uint32_t* pixel = page->pixels.data();
  // Samples 255, 128, 0 become 0xFF8000.
  for (size_t i = 0; i < count; ++i, p += 3) pixel[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return true;
}

}  // namespace

std::string JudgePath() {
  const std::string path = DRV_JUDGE_PROGRAM;
  return !path.empty() && access(path.c_str(), X_OK) == 0 ? path : std::string();
}

bool CanRender(JobLanguage language) {
  // The PCL program serves both PCL languages; PostScript needs Ghostscript at its fixed path.
  return language == JobLanguage::kPostScript ? access(kGhostscript, X_OK) == 0 : !JudgePath().empty();
}

// The returns before the interpreter runs leave pages as it was; after that it is cleared, and it
// stays empty when the interpreter fails.
bool RenderJob(const std::vector<uint8_t>& job, JobLanguage language, int dpi, std::vector<RenderedPage>* pages,
               std::string* error) {
  const std::string program = language == JobLanguage::kPostScript ? kGhostscript : JudgePath();
  if (program.empty() || access(program.c_str(), X_OK) != 0) {
    *error = "no interpreter for the job";
    return false;
  }
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "drvjudge-XXXXXX").string();
  // mkdtemp replaces the X characters in pattern itself, so the folder's name can be read from it
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "no temporary folder";
    return false;
  }
  const std::filesystem::path folder = pattern;
  const std::filesystem::path jobFile = folder / "job";
  {
    // The inner block closes the stream, so the job is fully written before the interpreter opens
    // it.
    std::ofstream out(jobFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
  }
  std::vector<std::string> args = {program};
  if (language == JobLanguage::kPostScript) args.insert(args.end(), {"-q", "-dSAFER"});
  // The interpreter replaces %d with the page number, counting from 1, which is what the loop
  // below relies on.
  args.insert(args.end(), {"-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r" + std::to_string(dpi),
                           "-sOutputFile=" + (folder / "page-%d.ppm").string(), jobFile.string()});
  std::string output;
  const int exitCode = RunProgram(args, &output);
  // The output is searched as well because an interpreter can report an error in the job and still
  // exit with 0.
  bool ok = exitCode == 0 && output.find("error") == std::string::npos && output.find("Error") == std::string::npos;
  if (!ok) *error = "the interpreter failed (exit " + std::to_string(exitCode) + "): " + output.substr(0, 400);
  pages->clear();
  for (int page = 1; ok; ++page) {
    const std::filesystem::path file = folder / ("page-" + std::to_string(page) + ".ppm");
    // The first missing number marks the end of the job.
    if (!std::filesystem::exists(file)) break;
    RenderedPage rendered;
    if (!ReadPpm(file, &rendered)) {
      *error = "the interpreter wrote an unreadable page " + std::to_string(page);
      ok = false;
    }
    pages->push_back(std::move(rendered));
  }
  // Runs after good and bad renderings alike; with ec given, a failed removal does not throw.
  std::filesystem::remove_all(folder, ec);
  if (ok && pages->empty()) {
    *error = "the interpreter rendered no page";
    ok = false;
  }
  return ok;
}

}  // namespace drvtest
