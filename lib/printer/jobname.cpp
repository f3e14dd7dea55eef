// The job name: the short name under which the printer shows and keeps a job.
//
// From the application's document name the path and a leading "Microsoft <word> - " prefix are removed;
// the rest is cut to 16 characters and checked against what the printer accepts (upper-case printable
// ASCII, or in UTF-8 mode the characters of the printer's table 1026). When it is empty or not
// acceptable a time stamp of the local date and time takes its place.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/unicode.h"
#include "core/valattr.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "runtime/osfactry.h"

namespace {

// "YYYYMMDDhhmmss" of the local time, empty when the clock cannot be read.
std::string MakeTimeStamp() {
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return {};
  GDateTime local, universal;
  int16_t bias = 0;
  if (os->GetDateTime(local, universal, bias) == 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", local.year, local.month, local.day,
                local.hour, local.minute, local.second);
  return text;
}

std::u16string AsciiToWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string ToNarrow(const std::u16string& wide, int32_t codePage) {
  GCodePageService* service = GetCodePageService();
  if (service == nullptr || wide.empty()) return {};
  std::vector<char> buffer(wide.size() * 2 + 2, '\0');
  const int n = service->WideToMultiByte(wide.data(), buffer.data(), codePage, static_cast<int>(wide.size()));
  if (n <= 0) return {};
  const size_t length = std::min(static_cast<size_t>(n), buffer.size());
  return std::string(buffer.data(), length);
}

std::u16string ToWide(const std::string& narrow, int32_t codePage, size_t limit) {
  GCodePageService* service = GetCodePageService();
  if (service == nullptr || narrow.empty()) return {};
  // Every byte gives at most one character.
  std::vector<char16_t> buffer(narrow.size() + 1, u'\0');
  const int n = service->MultiByteToWide(narrow.data(), buffer.data(), codePage, static_cast<int>(narrow.size()));
  if (n <= 0) return {};
  const size_t length = std::min({static_cast<size_t>(n), buffer.size(), limit});
  return std::u16string(buffer.data(), length);
}

bool IsPrefixWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ','; }

// What follows the first match of "Microsoft [A-Z,a-z]+ - ", or the text itself without a match.
std::string StripApplicationPrefix(const std::string& text) {
  static constexpr std::string_view kLead = "Microsoft ";
  static constexpr std::string_view kTail = " - ";
  for (size_t at = text.find(kLead); at != std::string::npos; at = text.find(kLead, at + 1)) {
    size_t end = at + kLead.size();
    // The word class holds no space, so only the longest run can be followed by the tail.
    while (end < text.size() && IsPrefixWordChar(text[end])) ++end;
    if (end == at + kLead.size()) continue;
    if (text.compare(end, kTail.size(), kTail) == 0) return text.substr(end + kTail.size());
  }
  return text;
}

uint16_t Word(std::span<const uint8_t> table, size_t index) {
  return static_cast<uint16_t>(table[2 * index] | (table[2 * index + 1] << 8));
}

}  // namespace

bool GJobController::IsNameCharAllowed(char16_t c, std::span<const uint8_t> table) {
  // format, segCountX2, searchRange, entrySelector, rangeShift; end codes; pad; start codes.
  if (table.size() < 10) return false;
  const size_t segments = Word(table, 1) / 2;
  const size_t words = 5 + segments + 1 + segments;
  if (table.size() / 2 < words) return false;
  for (size_t i = 0; i < segments; ++i) {
    if (Word(table, 5 + i) >= c) return Word(table, 5 + segments + 1 + i) <= c;
  }
  return false;
}

bool GJobController::AreNameCharsAllowed(std::u16string_view name, std::span<const uint8_t> table) {
  const size_t n = std::min(name.size(), kMaxJobName);
  for (size_t i = 0; i < n; ++i)
    if (!IsNameCharAllowed(name[i], table)) return false;
  return true;
}

bool GJobController::UppercaseJobName(std::u16string& name) {
  const size_t n = std::min(name.size(), kMaxJobName);
  for (size_t i = 0; i < n; ++i) {
    char16_t& c = name[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c < 32 || c > 126 || c == u'"') return false;
  }
  return true;
}

namespace {

// The code point at `i` and the units it takes.
char32_t CodePointAt(std::u16string_view s, size_t i, size_t& units) {
  const char16_t c = s[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  units = 1;
  return c;
}

size_t Utf8Bytes(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

std::string GJobController::EncodeUtf8(std::u16string_view name, size_t limit) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t units = 1;
    const char32_t cp = CodePointAt(name, i, units);
    const size_t bytes = Utf8Bytes(cp);
    if (out.size() + bytes > limit) break;
    switch (bytes) {
      case 1:
        out += static_cast<char>(cp);
        break;
      case 2:
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        break;
      case 3:
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        break;
      default:
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        break;
    }
    i += units;
  }
  return out;
}

size_t GJobController::Utf8Length(std::u16string_view name) {
  size_t total = 0;
  for (size_t i = 0; i < name.size();) {
    size_t units = 1;
    total += Utf8Bytes(CodePointAt(name, i, units));
    i += units;
  }
  return total;
}

std::string GJobController::BuildJobName() {
  const std::string stamp = MakeTimeStamp();
  GObject* printing = Subtree(attrid::kPrinting);

  std::string narrow;
  if (!documentName_.empty()) {
    std::u16string base = documentName_;
    if (const size_t slash = base.rfind(u'/'); slash != std::u16string::npos) base = base.substr(slash + 1);
    if (const size_t back = base.rfind(u'\\'); back != std::u16string::npos) base = base.substr(back + 1);
    narrow = StripApplicationPrefix(ToNarrow(base, jobCodePage_));
  } else {
    std::string unnamed;
    narrow = jobutil::ReadString(printing, attrid::kUnnamedDocument, unnamed) && !unnamed.empty() ? unnamed : stamp;
  }

  std::u16string name = ToWide(narrow, jobCodePage_, 255);
  if (name.size() > kMaxJobName) name.resize(kMaxJobName);

  const bool utf8 = jobutil::ValueIs(printing, attrid::kUtf8Mode, 1);
  bool acceptable = !name.empty();
  if (acceptable) {
    if (utf8) {
      std::string table;
      acceptable = jobutil::ReadString(RootConfiguration(), attrid::kUtf8NameCharacters, table) &&
                   AreNameCharsAllowed(name, std::span(reinterpret_cast<const uint8_t*>(table.data()), table.size()));
    } else {
      acceptable = UppercaseJobName(name);
    }
  }

  if (acceptable) {
    jobName_ = ToNarrow(name, jobCodePage_);
  } else {
    name = AsciiToWide(stamp.substr(0, kMaxJobName));
    jobName_ = stamp;
  }
  outputJobName_ = utf8 ? EncodeUtf8(name) : jobName_;
  return outputJobName_;
}

void GJobController::StoreJobName() {
  const std::string name = BuildJobName();
  if (GStringAttribute* target = FindKind<GStringAttribute>(Subtree(attrid::kPrinting), attrid::kJobName))
    target->SetString(name);
}
