// pagecmp FIRST SECOND [--factor N] [--tolerance T] [--limit SHARE] [--leave-out X,Y,W,H]... [--strip OUT]
// Prints the share of differing pixels; exits 0 when it is at most the limit (default 0), 1 above it,
// 2 for bad arguments or images that cannot be read or compared.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compare.h"

namespace {

// Turns the command line into options, has two images loaded and compared, and reports the outcome
// as one number and an exit code. The two image paths hold fixed places, and what follows is read
// as pairs of name and value. Bad arguments end the run before an image is loaded. Messages go to
// stderr, so stdout carries just the share.
bool ParseInt(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The bounds keep the value inside int; input too long for strtol comes back clamped to the
  // range of long and fails here too.
  if (end == text || *end != '\0' || v < -1000000000L || v > 1000000000L) return false;
  out = static_cast<int>(v);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: pagecmp FIRST SECOND [--factor N] [--tolerance T] [--limit SHARE] [--leave-out X,Y,W,H]... "
               "[--strip OUT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  pagecmp::Options options;
  double limit = 0;
  std::string strip;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--factor") {
      if (!ParseInt(value, options.factor)) return Usage();
    } else if (arg == "--tolerance") {
      if (!ParseInt(value, options.tolerance)) return Usage();
    } else if (arg == "--limit") {
      char* end = nullptr;
      limit = std::strtod(value, &end);
      // Written as a negation so that NaN, which strtod accepts, is refused as well.
      if (end == value || *end != '\0' || !(limit >= 0)) return Usage();
    } else if (arg == "--leave-out") {
      pagecmp::Box box;
      char tail = 0;
      // The extra %c catches trailing text: "1,2,3,4" converts 4 items, "1,2,3,4x" 5 and "1,2,3"
      // only 3.
      if (std::sscanf(value, "%d,%d,%d,%d%c", &box.x, &box.y, &box.width, &box.height, &tail) != 4) return Usage();
      options.leaveOut.push_back(box);
    } else if (arg == "--strip") {
      strip = value;
    } else {
      return Usage();
    }
  }
  const auto first = pagecmp::Load(argv[1]);
  const auto second = pagecmp::Load(argv[2]);
  if (!first || !second) {
    std::fprintf(stderr, "pagecmp: cannot read %s\n", !first ? argv[1] : argv[2]);
    return 2;
  }
  const auto result = pagecmp::Compare(*first, *second, options);
  if (!result) {
    std::fprintf(stderr, "pagecmp: the images cannot be compared (sizes %dx%d and %dx%d)\n", first->width,
                 first->height, second->width, second->height);
    return 2;
  }
  if (!strip.empty() && !pagecmp::Save(result->strip, strip)) {
    std::fprintf(stderr, "pagecmp: cannot write %s\n", strip.c_str());
    return 2;
  }
  std::printf("%.6f\n", result->share);
  // The unrounded share decides: 1 pixel in 4000000 prints 0.000000 yet exceeds a limit of 0.
  return result->share > limit ? 1 : 0;
}
