/*
 * Checks how GOSVersion turns the system's version data into a platform code, a packed version and
 * a build number. The tests set a simulated version record and registry values through
 * winplat::control, then call Query, which answers 1 on success and 0 on failure. When the version
 * record is refused, an older interface supplies the numbers, and its codes differ for some
 * systems.
 */
#include "core/osversion.h"

#include <gtest/gtest.h>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/registry.h"

namespace {

using OSVersionTest = drvtest::PlatformFixture;

constexpr const char16_t* kOptions = u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

TEST_F(OSVersionTest, PlatformCodesFromTheVersionRecordAndProductOptions) {
  // The version packs major and minor into 16 bits each, so 3.10 gives 0x3000A. Under platform id
  // 2, versions 4.0 and 5.0 depend on the product type, compared without regard to case, and a
  // product suite turns code 9 into 13.
  const struct {
    DWORD platform_id, major, minor, build;
    const char16_t* product_type;  // null: no value
    bool suite;
    int32_t code;                  // 0: the query fails
    uint32_t version;
  } cases[] = {
      {0, 3, 10, 0, nullptr, false, 4, 0x3000A},
      {1, 4, 0, 950, nullptr, false, 6, 0x40000},
      {1, 4, 20, 1, nullptr, false, 6, 0x40014},
      {1, 4, 10, 2222, nullptr, false, 7, 0x4000A},
      {1, 4, 90, 3000, nullptr, false, 8, 0x4005A},
      {1, 3, 95, 0, nullptr, false, 0, 0},
      {2, 5, 1, 2600, nullptr, false, 14, 0x50001},  // no product options consulted
      {2, 5, 0, 2195, u"WinNT", true, 13, 0x50000},
      {2, 5, 0, 2195, u"winnt", false, 9, 0x50000},
      {2, 4, 0, 1381, u"ServerNT", false, 10, 0x40000},
      {2, 4, 0, 1381, u"WINNT", false, 9, 0x40000},
      {2, 4, 0, 1381, nullptr, false, 0, 0},         // product type unreadable
      {2, 6, 0, 6000, nullptr, false, 0, 0},
      {3, 5, 0, 2195, nullptr, false, 0, 0},
  };
  for (const auto& c : cases) {
    Reload();
    winplat::control::OSVersion v;
    v.platformId = c.platform_id;
    v.major = c.major;
    v.minor = c.minor;
    v.build = c.build;
    winplat::control::SetOSVersion(v);
    // Values written by the previous case would otherwise decide this one. The result is ignored
    // because the key may not exist.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kOptions);  // each case starts without product options
    if (c.product_type != nullptr) {
      ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_LOCAL_MACHINE, kOptions, u"ProductType", c.product_type));
    }
    if (c.suite) {
      ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_LOCAL_MACHINE, kOptions, u"ProductSuite", u"Terminal"));
    }
    GOSVersion os;
    EXPECT_EQ(os.Query(), c.code != 0 ? 1 : 0) << c.platform_id << " " << c.major << "." << c.minor;
    EXPECT_EQ(os.GetPlatformCode(), c.code) << c.platform_id << " " << c.major << "." << c.minor;
    EXPECT_EQ(os.GetVersion(), c.version);
    // Only the low 16 bits of the build number are kept, and a failed query on a new object leaves
    // 0.
    EXPECT_EQ(os.GetBuild(), c.code != 0 ? (c.build & 0xFFFF) : 0u);
  }
}

TEST_F(OSVersionTest, OlderInterfaceDecidesWhenTheRecordIsRefused) {
  const struct {
    DWORD platform_id, major, minor;
    int32_t code;
  } cases[] = {{1, 3, 95, 4}, {1, 4, 10, 5}, {0, 3, 10, 4}, {2, 5, 1, 13}, {2, 4, 0, 13}};  // NT: the suite makes 13
  // Set once for the whole table, since no case changes the registry.
  ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_LOCAL_MACHINE, kOptions, u"ProductType", u"WinNT"));
  ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_LOCAL_MACHINE, kOptions, u"ProductSuite", u"Suite"));
  for (const auto& c : cases) {
    winplat::control::OSVersion v;
    v.platformId = c.platform_id;
    v.major = c.major;
    v.minor = c.minor;
    v.build = 1234;
    winplat::control::SetOSVersion(v);
    // Forces the older route. It gives 4.10 code 5 instead of 7, accepts 3.95, which the record
    // route refuses, and gives NT 5.1 code 13 because the suite is consulted there.
    winplat::control::InjectFault(winplat::control::Fault::GetVersionEx);
    GOSVersion os;
    ASSERT_EQ(os.Query(), 1);
    EXPECT_EQ(os.GetPlatformCode(), c.code) << c.platform_id << " " << c.major;
    EXPECT_EQ(os.GetVersion(), c.major << 16 | c.minor);
    // This route yields no build number, although 1234 was set.
    EXPECT_EQ(os.GetBuild(), 0u);
  }
}

TEST_F(OSVersionTest, FailedQueryLeavesTheRecord) {
  GOSVersion os;
  ASSERT_EQ(os.Query(), 1);  // the default machine: NT 5.0 build 2195 workstation without options
  const GOSVersion before = os;
  winplat::control::OSVersion v;
  // The other fields keep their defaults; the major number 6 alone makes the query fail.
  v.major = 6;
  winplat::control::SetOSVersion(v);
  EXPECT_EQ(os.Query(), 0);
  // A failed query must not leave half-written fields behind: the earlier result stays whole.
  EXPECT_EQ(os, before);
}

TEST(OSVersionCategory, CategoriesOfThePlatformCodes) {
  const struct {
    int32_t code, category;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {6, 0}, {7, 0}, {8, 0}, {9, 4},
               {10, 4}, {11, 4}, {12, 6}, {13, 4}, {14, 4}, {15, 0}};
  // Category 0 also covers the recognised codes 6, 7 and 8, so it does not by itself mean that a
  // query failed.
  for (const auto& c : cases) EXPECT_EQ(GOSVersion::CategoryOf(c.code), c.category) << c.code;
  EXPECT_EQ(GOSVersion().GetPlatformCategory(), 0);
}

}  // namespace
