#pragma once
// The user's regional settings as a persistent record, with United States defaults, and the reader that
// fills it from the current user's "Control Panel\International" key.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/object.h"

class GLocaleInfo : public GObject {
  DRV_PERSISTENT_CLASS(GLocaleInfo, GObject, classid::kLocaleInfo)

 public:
  // The integer fields and the string fields, each in the order of its registry value name.
  enum IntField { kICountry, kICurrDigits, kICurrency, kIDate, kIDigits, kILZero, kIMeasure, kINegCurr,
                  kITime, kITLZero, kLocale, kIntFieldCount };
  enum StringField { kS1159, kS2359, kSCountry, kSCurrency, kSDate, kSDecimal, kSLanguage, kSList,
                     kSLongDate, kSShortDate, kSThousand, kSTime, kStringFieldCount };
  static const char* const kIntNames[kIntFieldCount];
  static const char* const kStringNames[kStringFieldCount];

  GLocaleInfo();
  explicit GLocaleInfo(const int32_t& id);
  GLocaleInfo(const GLocaleInfo&) = default;
  GLocaleInfo& operator=(const GLocaleInfo&) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  int32_t GetInt(IntField f) const { return ints_[f]; }
  const std::string& GetString(StringField f) const { return strings_[f]; }
  void SetInt(IntField f, int32_t v) { ints_[f] = v; }
  void SetString(StringField f, const std::string& v) { strings_[f] = v; }

  void SetICountry(int32_t v) { SetInt(kICountry, v); }
  void SetICurrDigits(int32_t v) { SetInt(kICurrDigits, v); }
  void SetICurrency(int32_t v) { SetInt(kICurrency, v); }
  void SetIDate(int32_t v) { SetInt(kIDate, v); }
  void SetIDigits(int32_t v) { SetInt(kIDigits, v); }
  void SetILZero(int32_t v) { SetInt(kILZero, v); }
  void SetIMeasure(int32_t v) { SetInt(kIMeasure, v); }
  void SetINegCurr(int32_t v) { SetInt(kINegCurr, v); }
  void SetITime(int32_t v) { SetInt(kITime, v); }
  void SetITLZero(int32_t v) { SetInt(kITLZero, v); }
  void SetLocale(int32_t v) { SetInt(kLocale, v); }
  void SetS1159(const std::string& v) { SetString(kS1159, v); }
  void SetS2359(const std::string& v) { SetString(kS2359, v); }
  void SetSCountry(const std::string& v) { SetString(kSCountry, v); }
  void SetSCurrency(const std::string& v) { SetString(kSCurrency, v); }
  void SetSDate(const std::string& v) { SetString(kSDate, v); }
  void SetSDecimal(const std::string& v) { SetString(kSDecimal, v); }
  void SetSLanguage(const std::string& v) { SetString(kSLanguage, v); }
  void SetSList(const std::string& v) { SetString(kSList, v); }
  void SetSLongDate(const std::string& v) { SetString(kSLongDate, v); }
  void SetSShortDate(const std::string& v) { SetString(kSShortDate, v); }
  void SetSThousand(const std::string& v) { SetString(kSThousand, v); }
  void SetSTime(const std::string& v) { SetString(kSTime, v); }

 private:
  void SetDefaults();

  std::array<int32_t, kIntFieldCount> ints_{};
  std::array<std::string, kStringFieldCount> strings_;
};

// The current user's regional settings: the defaults, overwritten by every value of
// "Control Panel\International" that can be read (integers by their decimal text). Never fails.
std::unique_ptr<GLocaleInfo> ReadUserLocaleInfo();

// The runtime's decimal conversion of a text (leading blanks, a sign, then digits up to the first other
// character; 0 when there are none), held to the 32-bit range.
int32_t DecimalValue(const char* text);
