#pragma once
// Fixture of the DEVMODE and printer-environment tests: a printer in the platform's spooler, OS
// services, and a printer environment on a small printer model built from the settings classes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/attrclasses.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/compos.h"
#include "core/state.h"
#include "core/valattr.h"
#include "runtime/devmode.h"
#include "runtime/osfactnt.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "runtime/tests/attrbuild.h"
#include "runtime/tests/runtime_fixture.h"
#include "winplat/control.h"
#include "winplat/spooler.h"

namespace drvtest {

inline const std::u16string kEnvPrinter = u"Trevan 5150 Office";
inline const std::u16string kEnvDriver = u"Trevan 5150 PCL XL";

// A printer environment that is its own user-interface and device view and holds a printer handle.
class GTestEnvironment : public GPrinterEnvironment, public MUserInterfaceView, public MDeviceView {
 public:
  explicit GTestEnvironment(HANDLE printer) : printer_(printer) {
    SetNames(kEnvPrinter, kEnvDriver, u"LPT1:");
  }
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return this; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override {
    return std::make_unique<GPrinterIdentity>(nullptr, GetPrinterName(), GetDriverName(), GetPortName(), 0);
  }
  HANDLE GetPrinterHandle() override { return printer_; }
  void UseAppFlags(int flags) { SetAppFlags(flags); }
  int TakesAppFlagsFromDevMode() const override { return graphics; }
  GCompactSettingsCodec* GetSettingsCodec() override { return codec; }

  int graphics = 0;
  GCompactSettingsCodec* codec = nullptr;  // borrowed

 private:
  HANDLE printer_;
};

// OS services whose printer handle is the environment's.
class GEnvOSFactory : public GOSFactoryNT {
 public:
  HANDLE GetPrinterHandle(GDriverContextBase*) override { return printer; }
  HANDLE printer = nullptr;
};

// Media list 189 of Letter, A4 and the custom-size limits (mediafixture.cpp).
GObject* MakeMediaPool();
// The same media at rotations 0 and 90, with Legal (5) added (mediafixture.cpp).
GObject* MakeTurnedMediaPool();

using attrbuild::C;
using attrbuild::Resolution;
using attrbuild::V;

// The settings that new printer settings start from (container 359 of the printer settings).
inline GAttributeComposite* DefaultSettings() {
  auto* watermarks = C(378, {C(0, {new GStringAttribute("Draft", 384)}),
                             C(0, {new GStringAttribute("Confidential", 384)})});
  return C(359, {
                    V(0, 265),                                  // orientation angle
                    V(1, 291),                                  // copies
                    V(1, 258),                                  // tray: the upper tray
                    C(249, {V(600, 323), V(600, 324), V(1, 325)}),  // resolution
                    V(1, 294),                                  // colour printing
                    V(0, 296),                                  // colour as grey: no
                    V(1, 298),                                  // colour matching
                    V(1, 350), V(2, 351),                       // matching method, intent
                    V(0, 253),                                  // duplex: off
                    V(1, 292),                                  // collate
                    new GAttributeComposite(276),               // custom sizes
                    // printing document: the current watermark, none
                    C(attrid::kPrintingDocument,
                      {C(attrid::kWatermark, {V(0, attrid::kWatermarkSource), V(2, attrid::kWatermarkPages),
                                              new GStringAttribute("", attrid::kWatermarkChosenName),
                                              V(0, attrid::kWatermarkNumber)})}),
                    C<GState>(365, {V(1, 307), V(0, 239)}),     // physical settings
                    C<GState>(366, {V(0, 940), watermarks}),    // shared UI data, compact mode off
                    C<GState>(368, {V(3, 1300)}),               // further printer-wide data
                });
}

// The printer settings of the model.
inline GAttributeComposite* PrinterSettings() {
  return C(198, {
                    V(1, 339),                                  // colour capability
                    V(1, 231),                                  // collation supported
                    new GRangeAttribute(1, 999, 1, 1, 199),     // copies range
                    new GRangeAttribute(0, 2, 1, 0, 203),       // duplex range
                    C(205, {V(0, 0), V(90, 0)}),                // orientations
                    C(206, {Resolution(300, 300, 1), Resolution(600, 600, 1), Resolution(1200, 1200, 2)}),
                    V(1, 294), V(1, 298), V(1, 350), V(2, 351), V(0, 958),
                    DefaultSettings(),
                });
}

// The model: settings root with the printer node (configuration and default state), paper mappings
// (media 1 <-> Letter 1, 23 <-> A4 9, 27 <-> A5 11) and the OS tray map (tray 1 <-> bin 1, 5 <-> 4, 7 <-> 15, the form source).
inline std::unique_ptr<GObject> EnvironmentModel() {
  auto model = std::make_unique<MPersistentComposite>(1);
  auto* defaults = C<GState>(243, {C<GState>(246, {V(2, 259), V(1, 266), V(0, 267), V(0, 268), V(1, 328)}),
                                   C<GState>(256, {V(0, 270)})});
  model->AddChild(C(353, {C(76, {PrinterSettings(), defaults})}));
  auto* papers = new GResourceMappingList(191);
  papers->AddUniqueKey(new GResourceMapping(1, 1, 1, 0));
  papers->AddUniqueKey(new GResourceMapping(2, 9, 23, 0));
  papers->AddUniqueKey(new GResourceMapping(3, 11, 27, 0));
  model->AddChild(papers);
  auto* trays = new GResourceMappingList(84);
  trays->AddUniqueKey(new GResourceMapping(1, 1, 1, 0));
  trays->AddUniqueKey(new GResourceMapping(2, 4, 5, 0));
  trays->AddUniqueKey(new GResourceMapping(3, 15, 7, 0));
  model->AddChild(trays);
  return model;
}

class EnvironmentTest : public CriticalErrorTest {
 protected:
  void SetUp() override {
    CriticalErrorTest::SetUp();
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    AddPrinter({});
    os = new GEnvOSFactory();
    MakeEnvironment();
  }
  void TearDown() override {
    env.reset();
    if (printer != nullptr) ClosePrinter(printer);
    delete os;
    GPrinterEnvironment::SetProcessAppFlags(0);
    GPrinterEnvironment::SetLocalWatermarksEnabled(0);
    GClassFactory::Unregister(SettingsClassEntries());
    CriticalErrorTest::TearDown();
  }
  // (Re)creates the printer with this stored DEVMODE.
  void AddPrinter(const std::vector<BYTE>& devMode) {
    winplat::control::PrinterSetup setup;
    setup.name = kEnvPrinter;
    setup.driverName = kEnvDriver;
    setup.port = u"LPT1:";
    setup.devMode = devMode;
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
  }
  void MakeEnvironment() {
    env.reset();
    if (printer != nullptr) ClosePrinter(printer);
    std::u16string name = kEnvPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    os->printer = printer;
    env = std::make_unique<GTestEnvironment>(printer);
    std::unique_ptr<GObject> model = EnvironmentModel();
    ASSERT_EQ(env->InstallModel(*model), 1);
  }
  // The environment's DEVMODE as bytes.
  std::vector<uint8_t> DevModeBytes() {
    std::vector<uint8_t> bytes(devmode::kTotalSize);
    EXPECT_EQ(env->GetDevModeObject()->CopyOut(bytes), 1);
    return bytes;
  }

  GEnvOSFactory* os = nullptr;
  HANDLE printer = nullptr;
  std::unique_ptr<GTestEnvironment> env;
};

// A 16-bit value of a setting, or -32768 when absent.
inline int16_t SettingValue(GObject* tree, int32_t id) {
  auto* v = FindKind<GValueAttribute>(tree, id);
  return v != nullptr ? v->GetValue() : INT16_MIN;
}

inline std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace drvtest
