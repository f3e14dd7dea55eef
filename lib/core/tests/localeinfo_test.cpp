/*
 * Checks how the user's regional settings are read from the registry into a locale record and how
 * that record is stored. The fixture supplies the test platform and registers the classes a
 * restore needs. A test writes values with SetValue and then calls ReadUserLocaleInfo; a setting
 * that was not written, or is too long to read, keeps its default. The conversion of text to
 * numbers has its own table of cases.
 */
#include "core/localeinfo.h"

#include <gtest/gtest.h>

#include "attrtest.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/registry.h"

namespace {

class LocaleInfoTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
  }
  void TearDown() override {
    GClassFactory::Unregister(SettingsClassEntries());
    drvtest::PlatformFixture::TearDown();
  }
  static void SetValue(const char16_t* name, const char16_t* value) {
    ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_CURRENT_USER, u"Control Panel\\International", name, value));
  }
};

TEST_F(LocaleInfoTest, WithoutTheKeyTheRecordHoldsTheDefaults) {
  auto info = ReadUserLocaleInfo();
  GLocaleInfo defaults;
  EXPECT_TRUE(info->Equals(&defaults));
  const int32_t ints[] = {1, 2, 0, 0, 2, 1, 1, 1, 0, 0, 409};
  for (int f = 0; f < GLocaleInfo::kIntFieldCount; ++f)
    EXPECT_EQ(info->GetInt(static_cast<GLocaleInfo::IntField>(f)), ints[f]) << GLocaleInfo::kIntNames[f];
  const char* strings[] = {"AM", "PM", "United States", "$", "/", ".", "ENU", ",", "dddd, MMMM dd, yyyy",
                           "M/d/yy", ",", ":"};
  for (int f = 0; f < GLocaleInfo::kStringFieldCount; ++f)
    EXPECT_EQ(info->GetString(static_cast<GLocaleInfo::StringField>(f)), strings[f]) << GLocaleInfo::kStringNames[f];
}

TEST_F(LocaleInfoTest, ValuesOfTheKeyReplaceTheDefaults) {
  // The text is read as decimal, so 00000407 gives 407 and not the hexadecimal 0x407, which is
  // 1031. 49x stops at the x, and text that does not start with a number gives 0.
  SetValue(u"Locale", u"00000407");
  SetValue(u"iMeasure", u"0");
  SetValue(u"iCountry", u"49x");
  SetValue(u"iDate", u"not a number");
  SetValue(u"sCountry", u"Deutschland");
  SetValue(u"sDecimal", u",");
  // A value longer than the 128-byte buffer cannot be read and keeps its default.
  SetValue(u"sLongDate", std::u16string(200, u'd').c_str());
  auto info = ReadUserLocaleInfo();
  EXPECT_EQ(info->GetInt(GLocaleInfo::kLocale), 407);
  EXPECT_EQ(info->GetInt(GLocaleInfo::kIMeasure), 0);
  EXPECT_EQ(info->GetInt(GLocaleInfo::kICountry), 49);
  EXPECT_EQ(info->GetInt(GLocaleInfo::kIDate), 0);
  EXPECT_EQ(info->GetInt(GLocaleInfo::kIDigits), 2);
  EXPECT_EQ(info->GetString(GLocaleInfo::kSCountry), "Deutschland");
  EXPECT_EQ(info->GetString(GLocaleInfo::kSDecimal), ",");
  EXPECT_EQ(info->GetString(GLocaleInfo::kSLongDate), "dddd, MMMM dd, yyyy");
}

TEST(LocaleDecimal, RuntimeDecimalConversion) {
  // Leading spaces and a sign are accepted, reading stops at the first other character, and values
  // past the 32-bit range end at its limits: 99999999999 gives 2147483647.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"00000409", 409}, {"  -12abc", -12}, {"+7", 7}, {"", 0}, {"x1", 0},
               {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"0x409", 0}};
  for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

TEST_F(LocaleInfoTest, LayoutAndRoundTrip) {
  GLocaleInfo info(0);
  info.SetSerial(1);
  info.SetICountry(-1);
  // The 64 bytes compared are 4 of opening tag, class id and brace, 12 of root part, 4 of version
  // and 11 times 4 of integers. The country set to -1 shows as FFFFFFFF and 409 as 99010000.
  const auto bytes = StoreToBytes(&info, kBinaryKind);
  // Root part, version, then the eleven integers as 32-bit values.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64),
            Hex("3A 0300 7B 01000000 00000000 01000000 01000000 FFFFFFFF 02000000 00000000 00000000 02000000"
                " 01000000 01000000 01000000 00000000 00000000 99010000"));
  // The 96 is a 4-byte version, 44 bytes of integers and a 4-byte length for each of the 12
  // strings; the rest are the default text lengths, such as 13 for "United States".
  EXPECT_EQ(info.StoreSize(), 12u + 96u + 2 + 2 + 13 + 1 + 1 + 1 + 3 + 1 + 19 + 6 + 1 + 1);
  info.SetSLongDate("dddd d. MMMM yyyy");
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    std::string error;
    GCountedPtr back = RestoreFromBytes(StoreToBytes(&info, kind), kind, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->Equals(&info)) << kind;
  }
  GLocaleInfo other(0);
  other.SetSTime(".");
  EXPECT_FALSE(other.Equals(&info));
}

}  // namespace
