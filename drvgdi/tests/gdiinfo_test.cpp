// GDIINFO and DEVINFO as DrvEnablePDEV answers them at 600 dpi: a vector job, rasterized colour and grey
// jobs, and a printer model without colour.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "hooks_fixture.h"
#include "winplat/gdicontrol.h"
#include "winplat/registry.h"

namespace gditest {
namespace {

class GdiInfoTest : public HooksFixture {
 protected:
  // Enables a PDEV on a printer whose model the change makes.
  DHPDEV EnableWith(const std::function<void(GObject&)>& change, ULONG devInfoSize = sizeof(DEVINFO)) {
    const std::string model = Root() + "/model" + std::to_string(++models_) + ".dat";
    WriteChangedModel(model, change);
    AddPrinter(model);
    RestartDriver();  // a context kept from an earlier case would keep its model
    return EnablePdev(nullptr, sizeof(GDIINFO), devInfoSize);
  }
  // The colour an index of the default palette stands for.
  ULONG PaletteColor(ULONG index) {
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    XLATEOBJ* translation = winplat::gdi::control::MakeTranslation(dev_.hpalDefault, bgr);
    const ULONG colour = XLATEOBJ_iXlate(translation, index);
    winplat::gdi::control::DeleteTranslation(translation);
    EngDeletePalette(bgr);
    return colour;
  }
  int models_ = 0;
};

struct Expected {
  const char* what;
  int16_t renderMode;
  int16_t printColorAsGray;
  bool monochromePrinter;
  ULONG bitsPixel, numColors, numPalReg, htPatternSize, htOutputFormat;
  FLONG graphicsCaps;
  ULONG ditherFormat;
  USHORT dither;
  ULONG paletteEntry1;  // the colour of palette index 1 (indexed palettes), else 0
};

TEST_F(GdiInfoTest, RecordsOfEachKindOfJob) {
  const Expected cases[] = {
      {"vector colour", 1, 0, false, 24, 0xFFFFFF, 0, HT_PATSIZE_6x6_M, HT_FORMAT_4BPP, 0x211D, BMF_24BPP, 0, 0},
      {"raster colour", 2, 0, false, 24, 0xFFFFFF, 0, HT_PATSIZE_16x16_M, HT_FORMAT_24BPP, 0x430, BMF_24BPP, 16, 0},
      {"raster grey", 2, 3, false, 1, 256, 256, HT_PATSIZE_16x16_M, HT_FORMAT_8BPP, 0x430, BMF_8BPP, 16, 0x010101},
      {"raster, monochrome printer", 3, 3, true, 1, 2, 2, HT_PATSIZE_16x16_M, HT_FORMAT_1BPP, 0x430, BMF_1BPP, 16,
       0xFFFFFF},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.what);
    gdi_ = GDIINFO{};
    dev_ = DEVINFO{};
    DHPDEV pdev = EnableWith([&](GObject& m) {
      SetRenderMode(m, e.renderMode);
      SetPrintColorAsGray(m, e.printColorAsGray);
      if (e.monochromePrinter) MakeMonochromePrinter(m);
    });
    ASSERT_NE(pdev, nullptr);
    // Common to all: 600 dpi, a 10-point Courier, style steps and aspect.
    EXPECT_EQ(gdi_.ulVersion, 0x401u);
    EXPECT_EQ(gdi_.ulTechnology, DT_RASPRINTER);
    EXPECT_EQ(gdi_.ulLogPixelsX, 600u);
    EXPECT_EQ(gdi_.ulLogPixelsY, 600u);
    EXPECT_EQ(gdi_.ulAspectXY, 848u);
    EXPECT_EQ(gdi_.denStyleStep, 24);
    EXPECT_EQ(gdi_.ulDevicePelsDPI, 600u);
    EXPECT_EQ(gdi_.flHTFlags, HT_FLAG_HAS_BLACK_DYE);
    EXPECT_EQ(dev_.lfDefaultFont.lfHeight, -83);
    EXPECT_EQ(dev_.lfDefaultFont.lfPitchAndFamily, 0x31);
    EXPECT_EQ(std::u16string(dev_.lfAnsiVarFont.lfFaceName), u"Helvetica");
    EXPECT_EQ(dev_.lfAnsiVarFont.lfPitchAndFamily, 0x22);
    EXPECT_EQ(std::u16string(dev_.lfAnsiFixFont.lfFaceName), u"Courier");
    // Letter at 600 dpi less the margins of the model: the printable size in dots and millimetres.
    EXPECT_GT(gdi_.ulHorzRes, 4000u);
    EXPECT_EQ(gdi_.ulHorzSize, static_cast<ULONG>((gdi_.ulHorzRes * 254 + 3000) / 6000));
    // What differs.
    EXPECT_EQ(gdi_.cBitsPixel, e.bitsPixel);
    EXPECT_EQ(gdi_.ulNumColors, e.numColors);
    if (e.renderMode != 1) {
      EXPECT_EQ(gdi_.ulNumPalReg, e.numPalReg);
    }
    EXPECT_EQ(gdi_.ulHTPatternSize, e.htPatternSize);
    EXPECT_EQ(gdi_.ulHTOutputFormat, e.htOutputFormat);
    EXPECT_EQ(dev_.flGraphicsCaps, e.graphicsCaps);
    EXPECT_EQ(dev_.iDitherFormat, e.ditherFormat);
    EXPECT_EQ(dev_.cxDither, e.dither);
    EXPECT_EQ(dev_.cyDither, e.dither);
    ASSERT_NE(dev_.hpalDefault, nullptr);
    if (e.paletteEntry1 != 0) {
      EXPECT_EQ(PaletteColor(1), e.paletteEntry1);
    }
    if (e.renderMode != 1) {
      EXPECT_EQ(gdi_.ciDevice.Red.x, 6810);
    }
    DisablePdev(pdev);
  }
}

TEST_F(GdiInfoTest, EmfSpoolingNeedsThePrinterDataTheModelAndAnEmfDataType) {
  const std::string model = Root() + "/model.dat";
  WriteChangedModel(model, [](GObject& m) { AllowEmfSpooling(m); });
  AddPrinter(model);
  struct Case {
    DWORD emfEnable;
    FLONG caps;
  };
  // The printer's data type is RAW: journaling stays off however EMF spooling is allowed.
  for (const Case c : {Case{0, 0x211D}, Case{1, 0x211D}}) {
    ASSERT_TRUE(SetPrinterDword(u"EMFEnable", c.emfEnable));
    DHPDEV pdev = EnablePdev();
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(dev_.flGraphicsCaps, c.caps) << c.emfEnable;
    DisablePdev(pdev);
  }
}

TEST_F(GdiInfoTest, DevInfoIsCutToTheSizeGiven) {
  std::memset(&dev_, 0xA5, sizeof dev_);
  const ULONG size = offsetof(DEVINFO, lfAnsiVarFont);
  DHPDEV pdev = EnableWith([](GObject&) {}, size);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(dev_.flGraphicsCaps, 0x211Du);
  EXPECT_EQ(dev_.lfDefaultFont.lfHeight, -83);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&dev_);
  for (size_t i = size; i < sizeof dev_; ++i) ASSERT_EQ(bytes[i], 0xA5) << "byte " << i;
  DisablePdev(pdev);
}

}  // namespace
}  // namespace gditest
