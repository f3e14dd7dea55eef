#pragma once
// The fixture of the font-database tests: a driver server whose devices are job controllers of the tests
// (each with its own cookie, so that stored fonts find their owner again), the TrueType pool over font
// images, a persistent font handle and helpers for fonts, files and stored bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "fonts/font.h"
#include "fonts/ftdtabse.h"
#include "fonts/ttflpool.h"
#include "printer/tests/jobtest.h"
#include "runtime/drvrsrvr.h"
#include "support/fontsupport.h"
#include "ttfbuild.h"

namespace ftdbtest {

// Class id of the persistent font handle of these tests.
inline constexpr ClassId kStoredFontClass = 3962;

// A font handle that persists (as every handle does) as a reference into its owner's font database.
class GStoredTestFont final : public GFont {
  DRV_PERSISTENT_CLASS(GStoredTestFont, GFont, kStoredFontClass)

 public:
  GStoredTestFont() = default;
  GStoredTestFont(GFontImp* implementation, GJobController* owner) : GFont(implementation, owner) {}
  GStoredTestFont(const GStoredTestFont& other) : GFont(other) {}

  int16_t GetKind() override { return GetImplementation() != nullptr ? GetImplementation()->GetKind() : 0; }
  bool IsFontDataValid() override { return GetImplementation() != nullptr; }
};

inline const GClassEntry kTestFontClasses[] = {GStoredTestFont::ClassEntry()};

// A device of the tests that answers the cookie the server gave it.
class GServedDevice final : public jobtest::GTestDevice {
 public:
  using jobtest::GTestDevice::GTestDevice;
  uint32_t GetServerCookie() const override { return cookie; }
  uint32_t cookie = 0;
};

// OS services that make served devices and answer the test's driver data file.
class GServingOS final : public jobtest::GJobTestOSFactory {
 public:
  GDriverContext* CreateDeviceContext(const GPrinterIdentity&) override {
    return new GServedDevice(u"USB001", settings);
  }
  std::u16string GetDriverDataFile(GDriverContextBase*) override { return dataFile; }

  GObject* settings = nullptr;
  std::u16string dataFile;
};

// A TrueType font with every required table; `size` varies the glyphs so that images differ.
inline drvtest::GFontImage SmallFont(int16_t size) {
  using namespace ttfbuild;
  auto [loca, glyf] = LocaGlyf({SimpleGlyph(size), SimpleGlyph(static_cast<int16_t>(size + 10))}, true);
  Font f;
  f.Add("OS/2", Os2(0x20, 0x7E))
      .Add("cmap", Cmap({{3, 1, Format4({{0x41, 0x42, static_cast<uint16_t>(1 - 0x41), {}}})}}))
      .Add("glyf", glyf)
      .Add("head", Head(0, 0, 100, 100, 1))
      .Add("hhea", Hhea(2))
      .Add("hmtx", Metrics({{500, 1}, {600, 2}}, {}))
      .Add("loca", loca)
      .Add("maxp", Maxp(2))
      .Add("name", Be().U16(0).U16(0).U16(6))
      .Add("post", Be().U32(0x00030000).U32(0).U16(0).U16(50).Zeros(20));
  return drvtest::GFontImage{f.Build()};
}

inline GFontMetrics Metrics(const char* typeface) {
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.ascender = 40;
  m.weight = 400;
  m.symbolSet = 16;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.emHeight = 50;
  m.firstChar = 0x20;
  m.lastChar = 0x7E;
  m.defaultChar = 0x3F;
  m.breakChar = 0x20;
  m.typefaceName = typeface;
  m.unitsPerEm = 2048;
  return m;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) { return std::ifstream(path).good(); }

inline std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

class FontDatabaseTest : public jobtest::JobTest {
 protected:
  void SetUp() override {
    jobtest::JobTest::SetUp();
    drvtest::RegisterFontTestClasses();
    GClassFactory::Register(kTestFontClasses);
    delete os;
    serving = new GServingOS();
    os = serving;
    serving->settings = settings.Get();
    const std::string model = Root() + "/model.bin";
    GCountedPtr root(new MPersistentComposite());
    root->AddChild(new GResourceMappingList(attrid::kPaperMappings));
    WriteBytes(model, StoreToBytes(root.Get(), kBinaryKind));
    serving->dataFile = Wide(model);
    GFontDatabase::CreateFontDatabaseLock();
    server = new GDriverServer();
    pool = new drvtest::GImageFontPool();
  }
  void TearDown() override {
    delete server;
    DeleteTTFontPool();
    GFontDatabase::DeleteFontDatabaseLock();
    GClassFactory::Unregister(kTestFontClasses);
    drvtest::UnregisterFontTestClasses();
    jobtest::JobTest::TearDown();
  }

  // A device of the server with a new job (and so a new font database).
  GServedDevice* Acquire() {
    uint32_t cookie = 0;
    MDeviceView* view = server->AcquireDevice(
        std::make_unique<GPrinterIdentity>(nullptr, jobtest::kPrinter, u"Trevan 5150 PCL XL", u"USB001", 0), &cookie);
    if (view == nullptr) return nullptr;
    auto* device = static_cast<GServedDevice*>(static_cast<jobtest::GTestDevice*>(view));
    device->cookie = cookie;
    device->ResetForNewJob();
    return device;
  }

  // A bitmap font implementation, or a TrueType one over the image through the pool.
  drvtest::GTestFontImp* BitmapImp(const char* typeface) {
    return new drvtest::GTestFontImp(GFontImp::kBitmapKind, nullptr, Metrics(typeface), GFontRequest());
  }
  drvtest::GTestFontImp* TrueTypeImp(const char* typeface, drvtest::GFontImage& image) {
    return new drvtest::GTestFontImp(GFontImp::kTrueTypeKind, &image, Metrics(typeface), GFontRequest(),
                                     pool->GetFontFile(&image));
  }

  std::string File(const char* name) const { return Root() + "/" + name; }

  GServingOS* serving = nullptr;
  GDriverServer* server = nullptr;
  drvtest::GImageFontPool* pool = nullptr;
};

}  // namespace ftdbtest
