// What the OS services tell of the machine: its version and the user's regional settings.
#include <gtest/gtest.h>

#include "core/localeinfo.h"
#include "core/osversion.h"
#include "osfixture.h"
#include "winplat/control.h"

namespace {

using drvtest::OSFactoryTest;

using MachineInfoTest = OSFactoryTest;

TEST_F(MachineInfoTest, TheVersionIsThatOfTheRunningSystem) {
  // The fake system version must be set before the query, which answers from it.
  winplat::control::OSVersion version;
  version.major = 5;
  version.minor = 1;
  version.build = 2600;
  winplat::control::SetOSVersion(version);
  const GOSVersion answered = os->GetOSVersion();
  EXPECT_EQ(answered.GetPlatformCode(), 14);
  // The major number fills the high 16 bits and the minor the low 16, so 5.1 reads as 0x00050001.
  EXPECT_EQ(answered.GetVersion(), 0x00050001u);
  EXPECT_EQ(answered.GetBuild(), 2600u);
  EXPECT_EQ(answered.GetPlatformCategory(), 4);
}

TEST_F(MachineInfoTest, RegionalSettingsKeepTheirDefaultsWhereNothingIsStored) {
  std::unique_ptr<GLocaleInfo> defaults = os->CreateLocaleInfo();
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->GetInt(GLocaleInfo::kICountry), 1);
  EXPECT_EQ(defaults->GetInt(GLocaleInfo::kLocale), 409);
  EXPECT_EQ(defaults->GetString(GLocaleInfo::kSCountry), "United States");

  const std::u16string key = u"Control Panel\\International";
  ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_CURRENT_USER, key, u"iCountry", u"49"));
  ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_CURRENT_USER, key, u"Locale", u"0000040C"));
  ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_CURRENT_USER, key, u"sCountry", u"Germany"));
  // A second object is created once the values are stored, so the first one can show the bare
  // defaults.
  std::unique_ptr<GLocaleInfo> read = os->CreateLocaleInfo();
  EXPECT_EQ(read->GetInt(GLocaleInfo::kICountry), 49);
  // The stored text is read as decimal digits up to the first other character: 0000040C gives 40,
  // not 0x40C.
  EXPECT_EQ(read->GetInt(GLocaleInfo::kLocale), 40);
  EXPECT_EQ(read->GetString(GLocaleInfo::kSCountry), "Germany");
  // sDate was not stored, so its default has to survive beside the three values that were.
  EXPECT_EQ(read->GetString(GLocaleInfo::kSDate), "/");
}

}  // namespace
