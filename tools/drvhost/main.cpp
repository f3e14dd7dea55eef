// drvhost: the host program. It stands where the application, the engine and the spooler stand on
// Windows and drives the driver libraries through their exports.
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "version.h"

namespace {

constexpr const char* kDefaultPrinter = "Trevan 5150dtn PCL XL";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = drvhost::ParseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "drvhost: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(drvhost::UsageText().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("%s\n", drv::DriverVersionString());
    return 0;
  }
  std::printf("%s printer driver %s\n", drv::ProductName(), drv::DriverVersionString());
  std::printf("printer: %s\n", kDefaultPrinter);
  return 0;
}
