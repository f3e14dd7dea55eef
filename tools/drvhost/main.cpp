// drvhost: the host program. It stands where the application, the engine and the spooler stand on
// Windows and drives the driver libraries through their exports.
#include <cstdio>
#include <cstring>

#include "version.h"

namespace {

constexpr const char* kDefaultPrinter = "Trevan 5150dtn PCL XL";

void PrintUsage() {
  std::printf("usage: drvhost [--help] [--version]\n"
              "  With no arguments, reports the driver and the printer it would print to.\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", drv::DriverVersionString());
      return 0;
    }
    std::fprintf(stderr, "drvhost: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }
  std::printf("%s printer driver %s\n", drv::ProductName(), drv::DriverVersionString());
  std::printf("printer: %s\n", kDefaultPrinter);
  return 0;
}
