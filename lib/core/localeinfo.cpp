/*
 * Keeps regional settings in two arrays indexed by the field enums and moves them to and from
 * value streams. ReadUserLocaleInfo starts from the constructor's defaults and overwrites each
 * field whose registry value can be read, passing integers through DecimalValue. The name tables,
 * the defaults and the stream layout share the enum order, so a change to one must be carried to
 * the others.
 */
#include "core/localeinfo.h"

#include <climits>
#include <cstring>

#include "core/vstream.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

const char* const GLocaleInfo::kIntNames[kIntFieldCount] = {
    "iCountry", "iCurrDigits", "iCurrency", "iDate", "iDigits", "iLZero",
    "iMeasure", "iNegCurr",    "iTime",     "iTLZero", "Locale"};
const char* const GLocaleInfo::kStringNames[kStringFieldCount] = {
    "s1159", "s2359", "sCountry", "sCurrency", "sDate", "sDecimal",
    "sLanguage", "sList", "sLongDate", "sShortDate", "sThousand", "sTime"};

GLocaleInfo::GLocaleInfo() { SetDefaults(); }
GLocaleInfo::GLocaleInfo(const int32_t& id) : GObject(id) { SetDefaults(); }

void GLocaleInfo::SetDefaults() {
  // The last entry, Locale, is its digits read as decimal: DecimalValue turns "00000409" into 409,
  // not 0x409.
  ints_ = {1, 2, 0, 0, 2, 1, 1, 1, 0, 0, 409};
  strings_ = {"AM", "PM", "United States", "$", "/", ".", "ENU", ",", "dddd, MMMM dd, yyyy", "M/d/yy", ",", ":"};
}

uint32_t GLocaleInfo::StoreSize() const {
  // 96 is 4 for the version, 11 * 4 for the integers and 12 * 4 for the strings beside their
  // characters.
  uint32_t size = GObject::StoreSize() + 96;
  for (const std::string& s : strings_) size += static_cast<uint32_t>(s.size());
  return size;
}

void GLocaleInfo::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  for (int32_t v : ints_) s.PutULong(static_cast<uint32_t>(v));
  for (const std::string& t : strings_) s.PutNarrowString(t);
}

void GLocaleInfo::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // Values go into locals first, so a read that fails midway leaves both arrays as they were; the
  // base part is already restored by then.
  std::array<int32_t, kIntFieldCount> ints;
  std::array<std::string, kStringFieldCount> strings;
  for (int32_t& v : ints) {
    uint32_t u;
    if (!s.GetULong(u)) return;
    v = static_cast<int32_t>(u);
  }
  for (std::string& t : strings)
    if (!s.GetNarrowString(t)) return;
  ints_ = ints;
  strings_ = std::move(strings);
}

bool GLocaleInfo::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GLocaleInfo*>(other);
  return o != nullptr && o->ints_ == ints_ && o->strings_ == strings_;
}

int32_t DecimalValue(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Capping at 2147483648 after each digit keeps the next multiplication inside 64 bits and
    // still lets "-2147483648" reach INT32_MIN; without the minus, the later test lowers it to
    // 2147483647.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // held, not wrapped
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

namespace {
// One value of the key as text, read into a 128-byte buffer; false when it cannot be read.
bool ReadText(HKEY key, const char* name, std::string& out) {
  char buffer[128];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  // A value longer than the buffer fails with ERROR_MORE_DATA, so its field keeps the default.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return false;
  if (size > sizeof buffer) size = sizeof buffer;
  // Registry strings may lack a terminator, so the length search stops at the bytes returned.
  out.assign(buffer, strnlen(buffer, size));
  return true;
}
}  // namespace

std::unique_ptr<GLocaleInfo> ReadUserLocaleInfo() {
  auto info = std::make_unique<GLocaleInfo>();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return info;
  std::string text;
  for (int f = 0; f < GLocaleInfo::kIntFieldCount; ++f)
    if (ReadText(key, GLocaleInfo::kIntNames[f], text))
      info->SetInt(static_cast<GLocaleInfo::IntField>(f), DecimalValue(text.c_str()));
  for (int f = 0; f < GLocaleInfo::kStringFieldCount; ++f)
    if (ReadText(key, GLocaleInfo::kStringNames[f], text))
      info->SetString(static_cast<GLocaleInfo::StringField>(f), text);
  RegCloseKey(key);
  return info;
}
