/*
 * Builds what the graphics library tests run on and takes their output apart again. The
 * PublicDevMode setters chain to describe a document, AddPrinter registers the built library with
 * a model file, and ReadJob splits a spooled job into PJL lines and a tokenized stream that
 * BeginPages and CountOf then query. SetUp has to run before a printer is added, and TearDown
 * undoes its steps in reverse.
 */
#include "engine_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "classes.h"
#include "prnsetup.h"
#include "winplat/gdicontrol.h"

namespace gditest {

PublicDevMode::PublicDevMode() {
  // The array holds 14 characters and the terminator, so the loop copies 15 units and the device
  // name ends properly.
  const char16_t name[] = u"Trevan 5150dtn";
  for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i) dm.dmDeviceName[i] = name[i];
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  // No private driver data follows the public structure, so the driver has to fill in its own
  // part.
  dm.dmDriverExtra = 0;
}

PublicDevMode& PublicDevMode::Paper(SHORT paper) {
  // The bit in dmFields makes the value count; a field set without its bit is ignored. The other
  // setters follow the same rule.
  dm.dmFields |= DM_PAPERSIZE;
  dm.dmPaperSize = paper;
  return *this;
}

PublicDevMode& PublicDevMode::Landscape() {
  dm.dmFields |= DM_ORIENTATION;
  dm.dmOrientation = 2;
  return *this;
}

PublicDevMode& PublicDevMode::Copies(SHORT copies) {
  dm.dmFields |= DM_COPIES;
  dm.dmCopies = copies;
  return *this;
}

PublicDevMode& PublicDevMode::Duplex(SHORT duplex) {
  dm.dmFields |= DM_DUPLEX;
  dm.dmDuplex = duplex;
  return *this;
}

PublicDevMode& PublicDevMode::Source(SHORT source) {
  dm.dmFields |= DM_DEFAULTSOURCE;
  dm.dmDefaultSource = source;
  return *this;
}

JobText ReadJob(const std::vector<BYTE>& bytes) {
  JobText job;
  const std::string text(bytes.begin(), bytes.end());
  const size_t enter = text.find("@PJL ENTER LANGUAGE");
  size_t line = 0;
  while (line < text.size() && line < enter) {
    size_t end = text.find('\n', line);
    if (end == std::string::npos || end > enter) end = enter;
    std::string one = text.substr(line, end - line);
    while (!one.empty() && (one.back() == '\r' || one.back() == '\n')) one.pop_back();
    // The prefix has to stand at the very start, so a line with an escape sequence before its @PJL
    // is left out.
    if (one.rfind("@PJL", 0) == 0) job.pjl.push_back(one);
    line = end + 1;
  }
  // The stream header begins with a closing parenthesis and a space. Searching from the language
  // switch keeps the same two characters in a PJL value from being taken for it.
  const size_t start = text.find(") ", enter == std::string::npos ? 0 : enter);
  if (start == std::string::npos) {
    job.xl.ok = false;
    job.xl.error = "no stream header";
    return job;
  }
  // The universal exit sequence ends the stream; without one, the stream runs to the end of the
  // job.
  size_t stop = text.find("\x1b%-12345X", start);
  if (stop == std::string::npos) stop = text.size();
  job.xl = drvtest::XLTokenize(std::span<const uint8_t>(bytes.data() + start, stop - start));
  return job;
}

std::vector<std::string> JobText::BeginPages() const {
  std::vector<std::string> pages;
  for (const drvtest::XLCommand& command : xl.commands) {
    if (drvtest::XLOperatorName(command.op) == "BeginPage") pages.push_back(command.Text());
  }
  return pages;
}

int JobText::CountOf(const std::string& op) const {
  int count = 0;
  for (const drvtest::XLCommand& command : xl.commands) count += drvtest::XLOperatorName(command.op) == op ? 1 : 0;
  return count;
}

void EngineFixture::SetUp() {
  drvtest::PlatformFixture::SetUp();
  // Tests change this state, for example the bitmap limit, without restoring it, so it is reset
  // before and after each test.
  winplat::gdi::control::Reset();
  // The test's own classes, for the printer set-up and the test models.
  RegisterSharedClasses(DriverLibrary::Graphics);
}

void EngineFixture::TearDown() {
  UnregisterSharedClasses(DriverLibrary::Graphics);
  winplat::gdi::control::Reset();
  drvtest::PlatformFixture::TearDown();
}

void EngineFixture::AddPrinter(const std::string& modelFile, const std::u16string& name) {
  winplat::control::PrinterSetup setup;
  setup.name = name;
  setup.driverName = kDriver;
  setup.port = kPort;
  const std::filesystem::path library(DRVGDI_LIBRARY);
  setup.driverFolder = library.parent_path().u16string();
  setup.driverFile = library.filename().u16string();
  setup.configFile = u"";
  setup.dataFile = std::filesystem::path(modelFile).u16string();
  // A failed assertion leaves only this helper; the calling test runs on.
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
}

void EngineFixture::InstallDuplexUnit() {
  std::ifstream in(DRV_MODEL_FILE, std::ios::binary);
  const std::vector<uint8_t> model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  // The options go to the default printer name and come from the generated model, whatever
  // AddPrinter was given.
  ASSERT_TRUE(drvhost::InstallPrinterDefaults(kPrinter, model, "QX Trevan 5150dtn", &error)) << error;
}

}  // namespace gditest
