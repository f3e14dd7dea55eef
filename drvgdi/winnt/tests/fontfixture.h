#pragma once
// Fixture of the tests over realisations of fonts: a fresh platform root with the graphics library's OS
// services (engine version 0x20000 handed over), the font classes registered, the graphics library's
// TrueType font pool and a helper that realises fonts.
#include <gtest/gtest.h>

#include <memory>

#include "core/unicode.h"
#include "fonts/fontclasses.h"
#include "fonts/ttflpool.h"
#include "realizer.h"
#include "runtime/osfactry.h"
#include "support/platform_fixture.h"
#include "winnt/ntfonts.h"
#include "winnt/platnt.h"
#include "winnt/ttfilent.h"
#include "winnt/ttflplnt.h"

namespace drvtest {

class GdiFontFixture : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    CreatePlatformServices();
    GetOSFactory()->SetEngineVersion(0x20000);
    GClassFactory::Register(TTFontFileClassEntries());
    GClassFactory::Register(FontClassEntries());
    GClassFactory::Register(GdiFontClassEntries());
    if (GetTTFontPool() == nullptr) new GTTFontPoolNT();
    fonts_ = std::make_unique<FontRealizer>();
    ASSERT_TRUE(fonts_->IsReady());
  }
  void TearDown() override {
    fonts_.reset();
    DeleteTTFontPool();
    GClassFactory::Unregister(GdiFontClassEntries());
    GClassFactory::Unregister(FontClassEntries());
    GClassFactory::Unregister(TTFontFileClassEntries());
    ReleaseCodePageService();
    delete GetOSFactory();
    PlatformFixture::TearDown();
  }

  std::unique_ptr<FontRealizer> fonts_;
};

}  // namespace drvtest
