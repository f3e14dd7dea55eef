#pragma once
// Fixture of the graphics library's tests: a fresh platform root with the printer "Trevan 5150dtn" whose
// graphics library is the built drvgdi and whose data file is the generated model, and helpers that
// print through the engine and read the spooler's job back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/wingdi.h"
#include "winplat/winddi.h"

namespace gditest {

inline constexpr char16_t kPrinter[] = u"Trevan 5150dtn";
inline constexpr char16_t kDriver[] = u"Trevan 5150 PCL XL";
inline constexpr char16_t kPort[] = u"USB001";

// A DEVMODE with the public part only, asking what its fields say.
struct PublicDevMode {
  DEVMODEW dm{};
  PublicDevMode();
  PublicDevMode& Paper(SHORT paper);
  PublicDevMode& Landscape();
  PublicDevMode& Copies(SHORT copies);
  PublicDevMode& Duplex(SHORT duplex);
  PublicDevMode& Source(SHORT source);
  const DEVMODEW* get() const { return &dm; }
};

// The job's PJL header lines (before "ENTER LANGUAGE") and its PCL XL stream.
struct JobText {
  std::vector<std::string> pjl;
  drvtest::XLTokens xl;
  // The attributes of each BeginPage, as the tokenizer writes them.
  std::vector<std::string> BeginPages() const;
  int CountOf(const std::string& op) const;
};
JobText ReadJob(const std::vector<BYTE>& bytes);

class EngineFixture : public drvtest::PlatformFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds the printer with the model file (the generated one unless given), under its own name unless given.
  void AddPrinter(const std::string& modelFile = DRV_MODEL_FILE, const std::u16string& name = kPrinter);
  // The printer's installed options as the user-interface library stores them: the duplex unit.
  void InstallDuplexUnit();
  HDC CreatePrinterDC(const DEVMODEW* devMode = nullptr, const char16_t* name = kPrinter) {
    return CreateDCW(nullptr, name, nullptr, devMode);
  }
  // The spooler's jobs.
  std::vector<winplat::control::Job> Jobs() const { return winplat::control::Jobs(); }
};

}  // namespace gditest
