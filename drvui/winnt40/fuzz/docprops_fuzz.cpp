// Arbitrary bytes as an application's DEVMODE, handed to the user-interface environment of a Trevan 5150
// whose driver data file is the generated model: converted (CDM_CONVERT over the driver's default),
// merged without a sheet (DM_IN_BUFFER | DM_OUT_BUFFER, and the private marker mode) and asked whether
// it prints. The API gives no size with a DEVMODE, so the input lies in a buffer that covers what its own
// size fields say (zeros behind the input). Whatever comes in, the output stays inside its buffer and is
// a DEVMODE of the driver.
//
// The driver's default DEVMODE, over which CDM_CONVERT writes, is made once when the harness starts and
// copied into the output buffer for each input, instead of asking the driver for it (CDM_DRIVER_DEFAULT)
// each time; the conversion itself begins with a new DEVMODE object, as that call did. Every input runs the
// same edges of the registry and the spooler: the harness takes an entropic rare-feature threshold of 16
// (fuzztemp::PutOptionsFirst).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "fuzzprinter.h"
#include "runtime/devmode.h"
#include "runtime/drvrsrvr.h"
#include "winnt40/osfactui.h"
#include "winnt40/prnenvui.h"
#include "winplat/control.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"

namespace {

using fuzzui::kPrinter;
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

struct Harness {
  fuzzui::FuzzPrinter fuzz{"docprops-fuzz"};
  HANDLE& printer = fuzz.printer;
  std::unique_ptr<GPrinterEnvironmentUI>& env = fuzz.env;
  std::vector<uint8_t> defaults = std::vector<uint8_t>(devmode::kTotalSize);  // the driver's default DEVMODE

  Harness() {
    std::u16string name = kPrinter;
    LONG needed = devmode::kTotalSize;
    if (!env->ConvertDevMode(name.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(defaults.data()), &needed,
                             CDM_DRIVER_DEFAULT)) {
      std::abort();
    }
  }
};

Harness& Get() {
  static Harness* harness = new Harness;  // never destroyed: the platform's state goes with the process
  return *harness;
}

void CheckGuards(const std::vector<uint8_t>& buffer, size_t used) {
  for (size_t i = used; i < buffer.size(); ++i) {
    if (buffer[i] != kGuard) std::abort();
  }
}

// The seeds: the driver's default DEVMODE and one with a print dialog's choices merged into it.
void WriteSeeds() {
  if (fuzztemp::SeedFolder().empty()) return;
  Harness& h = Get();
  std::vector<uint8_t> dm = h.defaults;
  fuzztemp::WriteSeed("default", dm);
  std::vector<uint8_t> chosen = dm;
  auto* in = reinterpret_cast<DEVMODEW*>(dm.data());
  in->dmOrientation = DMORIENT_LANDSCAPE;
  in->dmPaperSize = 9;  // A4
  in->dmCopies = 3;
  in->dmDuplex = DMDUP_VERTICAL;
  in->dmColor = DMCOLOR_MONOCHROME;
  in->dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLOR;
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = h.printer;
  header.pdmIn = in;
  header.pdmOut = reinterpret_cast<DEVMODEW*>(chosen.data());
  header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER;
  h.env->DocumentPropertiesNoUI(&header);
  fuzztemp::WriteSeed("chosen", chosen);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzztemp::PutOptionsFirst(argc, argv, {"-entropic_feature_frequency_threshold=16"});
  WriteSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = Get();
  // The input, in a buffer that covers what its size fields say.
  std::vector<uint8_t> in(std::max<size_t>(size, sizeof(DEVMODEW)), 0);
  std::memcpy(in.data(), data, size);
  DEVMODEW head;
  std::memcpy(&head, in.data(), sizeof head);
  in.resize(std::max<size_t>(in.size(), size_t{head.dmSize} + head.dmDriverExtra), 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(in.data());

  std::u16string name = kPrinter;
  std::vector<uint8_t> out(devmode::kTotalSize + kGuardBytes, kGuard);
  std::copy(h.defaults.begin(), h.defaults.end(), out.begin());
  LONG needed = devmode::kTotalSize;
  h.env->ConvertDevMode(name.c_str(), dm, reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_CONVERT);
  CheckGuards(out, devmode::kTotalSize);

  for (DWORD mode : {DM_IN_BUFFER | DM_OUT_BUFFER, docprops::kPrivateMarkerMode}) {
    std::fill(out.begin(), out.end(), kGuard);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = h.printer;
    header.pdmIn = dm;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.fMode = mode;
    h.env->DocumentPropertiesNoUI(&header);
    CheckGuards(out, devmode::kTotalSize);
    if (mode != docprops::kPrivateMarkerMode && GDevModeNT::IsValid(std::span(out.data(), devmode::kTotalSize)) == 0)
      std::abort();
  }

  std::vector<char16_t> text(40 + kGuardBytes, u'#');
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = DQPI_LEVEL_1;
  info.hPrinter = h.printer;
  info.pDevMode = dm;
  info.pszErrorStr = text.data();
  info.cchErrorStr = 40;
  h.env->DevQueryPrintEx(&info);
  for (size_t i = 40; i < text.size(); ++i) {
    if (text[i] != u'#') std::abort();
  }
  return 0;
}
