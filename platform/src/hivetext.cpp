// The text form of a registry hive: printing a tree of keys and values as a hive's file holds it, and
// parsing such a file back, a damaged line costing no more than itself.
#include "hivetext.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "winplat/registry.h"
#include "winplat/unicode.h"

namespace winplat::hive {
namespace {

constexpr char kHeader[] = "WINPLAT REGISTRY HIVE 1";
// A value line ends in the check of the text before it: this mark and eight lowercase hexadecimal digits.
constexpr std::string_view kCheckMark = " #";
constexpr size_t kCheckLength = kCheckMark.size() + 8;
// Marks the line of a damaged value written back as it was found.
constexpr char kDamagedMark = '!';
// In a hive written with check lines, each line is followed by its check: this mark and the CRC-32 of
// the line's bytes in eight lowercase hexadecimal digits. A reader that skips lines beginning with ';'
// reads such a hive's lines as ever.
constexpr std::string_view kCheckLineMark = ";#";
constexpr size_t kCheckLineLength = kCheckLineMark.size() + 8;
// The longest key line whose every bit is tried against its check (a key line's path is at most
// kMaxFullPathText long, or a depth and one name).
constexpr size_t kMaxMendedKeyLine = 4096;
// The marks of the lines kept as found under a key line that did not read: the key line, each line under
// it, and the name of the copy of the file kept aside when it was found.
constexpr std::string_view kUnreadKeyMark = ";!";
constexpr std::string_view kCarriedMark = ";+";
constexpr std::string_view kKeptMark = ";@";

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::string EscapeKeyName(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '%' || c == ']') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// A well-formed string value: UTF-16 with one terminator at the end and no other null.
bool IsPlainString(const Value& v) {
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2) return false;
  std::u16string text(v.data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
  if (text.back() != 0) return false;
  text.pop_back();
  if (text.find(u'\0') != std::u16string::npos) return false;
  return winplat::Utf8ToUtf16(winplat::Utf16ToUtf8(text)) == text;  // no unpaired surrogates
}

// The value's text without its check.
std::string ValueBody(const Value& v) {
  std::string line = QuoteText(winplat::Utf16ToUtf8(v.name)) + "=";
  if (v.type == REG_DWORD && v.data.size() == 4) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "dword:%08x",
                  static_cast<unsigned>(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | uint32_t(v.data[3]) << 24));
    return line + hex;
  }
  if (IsPlainString(v)) {
    std::u16string text(v.data.size() / 2 - 1, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    return line + "sz:" + QuoteText(winplat::Utf16ToUtf8(text));
  }
  line += "hex(" + std::to_string(v.type) + "):";
  // Large values (the driver's stores) make most of a hive's text: their bytes are spelt out here
  // rather than through a formatted print per byte.
  static constexpr char kDigits[] = "0123456789abcdef";
  const size_t start = line.size();
  line.resize(start + (v.data.empty() ? 0 : v.data.size() * 3 - 1));
  char* out = line.data() + start;
  for (size_t i = 0; i < v.data.size(); ++i) {
    if (i != 0) *out++ = ',';
    *out++ = kDigits[v.data[i] >> 4];
    *out++ = kDigits[v.data[i] & 0x0F];
  }
  return line;
}

uint32_t CheckOf(std::string_view text) {
  return static_cast<uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// A value's line: its text, or a damaged value's line as it was found after its mark.
std::string ValueText(const Value& v) {
  if (v.Damaged()) return kDamagedMark + v.damaged;
  return ValueBody(v);
}

// The check line of a line: its mark and the CRC-32 of the line's bytes.
std::string CheckLineOf(std::string_view line) {
  char check[16];
  std::snprintf(check, sizeof check, "%08x", static_cast<unsigned>(CheckOf(line)));
  return std::string(kCheckLineMark) + check;
}

// Writes a line and its check line.
void AppendLine(std::string& out, std::string_view line) {
  out.append(line).push_back('\n');
  out.append(CheckLineOf(line)).push_back('\n');
}

// Writes a key line that did not read and the lines under it, as they were found.
void AppendUnread(std::string& out, const UnreadKey& key) {
  for (size_t n = 0; n < key.lines.size(); ++n) {
    out.append(n == 0 ? kUnreadKeyMark : kCarriedMark).append(key.lines[n].text).push_back('\n');
    if (!key.lines[n].check.empty()) out.append(key.lines[n].check).push_back('\n');
    if (n == 0 && !key.kept.empty()) AppendLine(out, std::string(kKeptMark) + key.kept);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a quoted text at `pos`; false for malformed input.
bool ParseQuoted(std::string_view line, size_t& pos, std::string& out) {
  out.clear();
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos >= line.size()) return false;
    const char e = line[pos++];
    switch (e) {
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        if (pos + 2 > line.size() || HexDigit(line[pos]) < 0 || HexDigit(line[pos + 1]) < 0) return false;
        out.push_back(static_cast<char>(HexDigit(line[pos]) * 16 + HexDigit(line[pos + 1])));
        pos += 2;
        break;
      }
      default: return false;
    }
  }
  return false;
}

// The quoted name at the start of a value line; false when there is none. `pos` is left after it.
bool ParseValueName(std::string_view line, size_t& pos, std::u16string& name) {
  pos = 0;
  std::string text;
  if (!ParseQuoted(line, pos, text)) return false;
  name = winplat::Utf8ToUtf16(text);
  return name.size() <= kMaxValueNameLength && name.find(u'\0') == std::u16string::npos;
}

// A value's text without its check: its name, type and bytes.
bool ParseValue(std::string_view line, Value& v) {
  size_t pos = 0;
  std::string text;
  if (!ParseValueName(line, pos, v.name) || pos >= line.size() || line[pos] != '=') return false;
  std::string_view rest = line.substr(pos + 1);
  v.data.clear();
  if (rest.substr(0, 6) == "dword:") {
    rest.remove_prefix(6);
    if (rest.size() != 8) return false;
    uint32_t n = 0;
    for (char c : rest) {
      if (HexDigit(c) < 0) return false;
      n = n << 4 | static_cast<uint32_t>(HexDigit(c));
    }
    v.type = REG_DWORD;
    v.data = {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)};
    return true;
  }
  if (rest.substr(0, 3) == "sz:") {
    size_t p = 3;
    if (!ParseQuoted(rest, p, text) || p != rest.size()) return false;
    v.type = REG_SZ;
    for (char16_t c : winplat::Utf8ToUtf16(text) + u'\0') {
      v.data.push_back(static_cast<BYTE>(c));
      v.data.push_back(static_cast<BYTE>(c >> 8));
    }
    return true;
  }
  if (rest.substr(0, 4) == "hex(") {
    const size_t close = rest.find("):");
    if (close == std::string_view::npos || close == 4 || close > 14) return false;
    uint64_t type = 0;
    for (char c : rest.substr(4, close - 4)) {
      if (c < '0' || c > '9') return false;
      type = type * 10 + static_cast<uint64_t>(c - '0');
    }
    if (type > 0xFFFFFFFFu) return false;
    v.type = static_cast<DWORD>(type);
    std::string_view bytes = rest.substr(close + 2);
    for (size_t i = 0; i < bytes.size();) {
      if (i + 2 > bytes.size() || HexDigit(bytes[i]) < 0 || HexDigit(bytes[i + 1]) < 0) return false;
      v.data.push_back(static_cast<BYTE>(HexDigit(bytes[i]) * 16 + HexDigit(bytes[i + 1])));
      i += 2;
      if (i < bytes.size() && bytes[i++] != ',') return false;
      if (i == bytes.size() && bytes.back() == ',') return false;
    }
    return true;
  }
  return false;
}

// The check at the end of a value line, when it has one: `body` is then the text it checks.
bool SplitCheck(std::string_view line, std::string_view& body, uint32_t& check) {
  if (line.size() < kCheckLength || line.substr(line.size() - kCheckLength, kCheckMark.size()) != kCheckMark)
    return false;
  check = 0;
  for (const char c : line.substr(line.size() - 8)) {
    // Only the writer's lowercase digits: a flipped bit that makes one uppercase is damage.
    const int digit = (c >= 'A' && c <= 'F') ? -1 : HexDigit(c);
    if (digit < 0) return false;
    check = check << 4 | static_cast<uint32_t>(digit);
  }
  body = line.substr(0, line.size() - kCheckLength);
  return true;
}

enum class LineValue { kRead, kDamaged, kNone };

// A value line of a hive written before the check lines: a value that reads; a damaged value (its name
// alone, the line kept in `v.damaged`): a line whose check fails, or whose data does not parse while its
// name does, or, in a hive whose lines carry checks (`checkedHive`), a line without one; or no value at
// all (a line without a name to keep).
LineValue ParseValueLine(std::string_view line, bool checkedHive, Value& v) {
  std::string_view body = line;
  uint32_t check = 0;
  const bool checked = SplitCheck(line, body, check);
  if ((checked ? CheckOf(body) == check : !checkedHive) && ParseValue(body, v)) return LineValue::kRead;
  size_t pos = 0;
  v = Value{};
  if (!ParseValueName(line, pos, v.name)) return LineValue::kNone;
  v.damaged.assign(line);
  return LineValue::kDamaged;
}

// A check line (its mark and eight lowercase hexadecimal digits), and the check it holds.
bool IsCheckLine(std::string_view line, uint32_t& check) {
  if (line.size() != kCheckLineLength || line.substr(0, kCheckLineMark.size()) != kCheckLineMark) return false;
  check = 0;
  for (const char c : line.substr(kCheckLineMark.size())) {
    const int digit = (c >= 'A' && c <= 'F') ? -1 : HexDigit(c);
    if (digit < 0) return false;
    check = check << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}
bool IsCheckLine(std::string_view line) {
  uint32_t check = 0;
  return IsCheckLine(line, check);
}

// Two bytes that one bit tells apart.
bool OneBitApart(char a, char b) {
  const unsigned x = static_cast<unsigned char>(a ^ b);
  return x != 0 && (x & (x - 1)) == 0;
}

// Two texts of one length that one bit tells apart.
bool OneBitApart(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t differ = 0;
  for (size_t i = 0; i < a.size() && differ < 2; ++i) {
    if (a[i] == b[i]) continue;
    if (!OneBitApart(a[i], b[i])) return false;
    ++differ;
  }
  return differ == 1;
}

bool ParseKeyPath(std::string_view text, std::vector<std::u16string>& path) {
  path.clear();
  std::string part;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\\') {
      if (part.empty()) return false;
      std::u16string name = winplat::Utf8ToUtf16(part);
      if (name.size() > kMaxKeyNameLength || name.find(u'\0') != std::u16string::npos) return false;
      path.push_back(std::move(name));
      part.clear();
    } else if (text[i] == '%') {
      if (i + 2 >= text.size() + 0 || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
      part.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      part.push_back(text[i]);
    }
  }
  return true;
}

// Takes the parent depth off the text of a relative key line (\<depth>\<names>); false when malformed.
bool ParseRelativeDepth(std::string_view& text, size_t& depth) {
  if (text.empty() || text[0] != '\\') return false;
  size_t i = 1;
  depth = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    depth = depth * 10 + static_cast<size_t>(text[i] - '0');
    if (depth > kMaxKeyDepth) return false;
    ++i;
  }
  if (i == 1 || i >= text.size() || text[i] != '\\') return false;
  text.remove_prefix(i + 1);
  return true;
}

// The key path of a key line ("[path]", or "[\\<depth>\\names]" below the key at that depth on the chain
// of `chainSize` keys of the key line before); false when the line is no well-formed key line.
bool ParseKeyLine(std::string_view line, size_t chainSize, size_t& keep, std::vector<std::u16string>& path) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  std::string_view pathText = line.substr(1, line.size() - 2);
  keep = 0;
  if (!pathText.empty() && pathText[0] == '\\' && (!ParseRelativeDepth(pathText, keep) || keep > chainSize))
    return false;
  return ParseKeyPath(pathText, path) && keep + path.size() <= kMaxKeyDepth;
}

}  // namespace

// The folding of the characters past ASCII (Fold takes ASCII itself).
char16_t FoldBeyondAscii(char16_t c) {
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddPairs ? (c % 2 == 0) : (c % 2 == 1 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F)) return static_cast<char16_t>(c - 1);
    return c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (auto& c : out) c = Fold(c);
  return out;
}

// Every key below the root in depth-first order, without recursion. A key line holds the key's full path
// while that is short, else the depth of its parent (which lies on the path of the line before) and its
// own name, so that the text grows with the number of keys, not with the square of their depth. Every
// line, the header's and the key lines among them, is followed by its check line.
std::string HiveText(const Key& root) {
  std::string out;
  AppendLine(out, kHeader);
  for (const auto& v : root.values) AppendLine(out, ValueText(v));  // values of the hive's root key
  struct Frame {
    const Key* key;
    Key::Subkeys::const_iterator next;
    size_t pathLength;  // of `path` up to and including this key
  };
  std::vector<Frame> stack{{&root, root.subkeys.begin(), 0}};
  std::string path;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.key->subkeys.end()) {
      stack.pop_back();
      if (!stack.empty()) path.resize(stack.back().pathLength);
      continue;
    }
    const Key& key = *top.next->second;
    ++top.next;
    const std::string name = EscapeKeyName(winplat::Utf16ToUtf8(key.name));
    const size_t depth = stack.size();  // of `key`
    if (!path.empty()) path += "\\";
    path += name;
    if (path.size() <= kMaxFullPathText)
      AppendLine(out, "[" + path + "]");
    else
      AppendLine(out, "[\\" + std::to_string(depth - 1) + "\\" + name + "]");
    for (const auto& v : key.values) AppendLine(out, ValueText(v));
    stack.push_back(Frame{&key, key.subkeys.begin(), path.size()});
  }
  for (const UnreadKey& key : root.unread) AppendUnread(out, key);
  return out;
}

std::string UnreadKeyText(const UnreadKey& key) {
  // A line whose line end was lost runs on into the next: a message shows its beginning.
  constexpr size_t kShown = 300;
  std::string text;
  if (key.lines.empty()) return text;
  const std::string& line = key.lines[0].text;
  for (size_t n = 0; n < line.size() && n < kShown; ++n) text.push_back(line[n] >= 0x20 && line[n] < 0x7f ? line[n] : '?');
  if (line.size() > kShown) text += "...";
  return text;
}

std::vector<std::u16string> UnreadKeyValueNames(const UnreadKey& key) {
  std::vector<std::u16string> names;
  for (size_t i = 1; i < key.lines.size(); ++i) {
    std::string_view line = key.lines[i].text;
    if (!line.empty() && line.front() == '!') line.remove_prefix(1);  // a damaged value, known as such
    size_t pos = 0;
    std::u16string name;
    if (ParseValueName(line, pos, name) && pos < line.size() && line[pos] == '=') names.push_back(std::move(name));
  }
  return names;
}

namespace {

// The lines of a hive's text, without their line ends; `cut` when the last has none (a file cut short).
std::vector<std::string_view> SplitLines(std::string_view text, bool& cut) {
  std::vector<std::string_view> lines;
  cut = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      cut = true;
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// Puts a value that a line holds into its key: a second line of one name takes the place of the first,
// unless it is damaged where the first reads (a damaged line's name may be another value's, a bit off):
// then it is left out (false), and the value that read stays.
bool Place(Key& key, Value&& v) {
  Value* existing = key.FindValue(v.name);
  if (existing == nullptr) {
    key.values.push_back(std::move(v));
    return true;
  }
  if (v.Damaged() && !existing->Damaged()) return false;
  *existing = std::move(v);
  return true;
}

// A line of a hive written with check lines, as found with its check.
struct Record {
  std::string_view text;
  size_t number = 0;      // of its line
  bool holds = false;     // its check holds
  bool mended = false;    // a changed bit was found and set right (a line end, or a key line's)
  bool ended = false;     // a check line was taken with it: the next line begins a line of the writer's
  bool checked = false;   // a check was found for it (`check`)
  uint32_t check = 0;
  std::string fixed;      // a key line set right
};

// Takes the line at `i` and its check line (the line after it), and moves `i` past them. A line end
// that a changed bit made another byte is found by the check on either side of it: a check line that
// runs on into the line after it (put back at `i`, to be read next), or a line that runs on into its
// check line.
Record TakeRecord(std::vector<std::string_view>& lines, size_t count, size_t& i) {
  Record r;
  r.text = lines[i];
  r.number = i + 1;
  ++i;
  uint32_t check = 0;
  if (i < count) {
    const std::string_view next = lines[i];
    if (IsCheckLine(next, check)) {
      ++i;
      r.holds = CheckOf(r.text) == check;
      r.ended = r.checked = true;
      r.check = check;
      return r;
    }
    if (next.size() > kCheckLineLength && IsCheckLine(next.substr(0, kCheckLineLength), check) &&
        OneBitApart(next[kCheckLineLength], '\n') && CheckOf(r.text) == check) {
      lines[i] = next.substr(kCheckLineLength + 1);
      r.holds = r.mended = r.ended = r.checked = true;
      r.check = check;
      return r;
    }
  }
  if (r.text.size() > kCheckLineLength) {
    const size_t at = r.text.size() - kCheckLineLength;
    if (IsCheckLine(r.text.substr(at), check) && OneBitApart(r.text[at - 1], '\n') &&
        CheckOf(r.text.substr(0, at - 1)) == check) {
      r.text = r.text.substr(0, at - 1);
      r.holds = r.mended = r.ended = r.checked = true;
      r.check = check;
    }
  }
  return r;
}

// A key line whose check does not hold, set right where one changed bit explains it: a bit of the line
// itself (its '[' among them), of its check line, or a line end made inside either. The record's lines
// taken are moved past (`i`). False where no one bit explains it.
bool MendKeyLine(const std::vector<std::string_view>& lines, size_t count, size_t& i, Record& r) {
  const std::string_view text = r.text;
  if (text.empty() || text.size() > kMaxMendedKeyLine || (text[0] != '[' && !OneBitApart(text[0], '['))) return false;
  const auto isKeyLine = [](std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; };
  // Its check line taken (the line before `i`): a bit of the line, or of its check.
  uint32_t check = 0;
  if (i >= 2 && i - 2 == r.number - 1 && IsCheckLine(lines[i - 1], check)) {
    if (isKeyLine(text) && OneBitApart(lines[i - 1], CheckLineOf(text))) return true;
    std::string line(text);
    for (size_t at = 0; at < line.size(); ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        line[at] = static_cast<char>(line[at] ^ (1 << bit));
        if (isKeyLine(line) && CheckOf(line) == check) {
          r.fixed = std::move(line);
          r.text = r.fixed;
          return true;
        }
        line[at] = static_cast<char>(line[at] ^ (1 << bit));
      }
    }
    return false;
  }
  if (i != r.number || i >= count) return false;
  // A bit of its check line, or a line end made inside it.
  if (isKeyLine(text)) {
    const std::string expected = CheckLineOf(text);
    if (OneBitApart(lines[i], expected)) {
      ++i;
      return true;
    }
    const std::string_view head = lines[i];
    if (i + 1 < count && head.size() < expected.size() && expected.compare(0, head.size(), head) == 0 &&
        OneBitApart(expected[head.size()], '\n') && expected.substr(head.size() + 1) == lines[i + 1]) {
      i += 2;
      return true;
    }
  }
  // A line end made inside the key line: its two parts and its check line.
  if (i + 1 < count && text[0] == '[' && IsCheckLine(lines[i + 1], check)) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string line = std::string(text) + static_cast<char>('\n' ^ (1 << bit)) + std::string(lines[i]);
      if (isKeyLine(line) && CheckOf(line) == check) {
        r.fixed = std::move(line);
        r.text = r.fixed;
        i += 2;
        return true;
      }
    }
  }
  return false;
}

// A line whose check failed that was a key line as far as one can tell: one of its brackets stands, or
// its first byte is one bit from '[' (a value line begins with '"' or '!', several bits from either).
bool KeyLineAsFound(std::string_view text) {
  return !text.empty() && (text.front() == '[' || OneBitApart(text.front(), '[') || text.back() == ']');
}

// The check line of a record as found, or none.
std::string FoundCheck(bool checked, uint32_t check) {
  if (!checked) return std::string();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(check));
  return std::string(kCheckLineMark) + digits;
}

// Parses a hive written with check lines. A line whose check holds is what was written; one whose check
// does not hold costs no more than itself: a value line is kept as a damaged value (by its name), a key
// line that one changed bit explains is set right, and any other line is left out. A key line that does
// not read (nor is set right) leaves the lines under it without a key up to the next that reads: it and
// they are kept as found (UnreadKey), never read into another key, nor left out of the hive.
void ParseChecked(std::vector<std::string_view>& lines, size_t count, Key& root, HiveDamage& damage) {
  const auto found = [&damage](size_t number) {
    if (damage.firstLine == 0) damage.firstLine = number;
  };
  const auto bad = [&](size_t number) {
    found(number);
    ++damage.lines;
  };
  Key* current = &root;
  std::vector<Key*> chain;  // the keys on the path of the last key line, from depth 1
  bool lost = false;        // after a key line that did not read: its lines have no key
  bool recordPlace = true;  // the line before ended with its check: a key line may begin here
  // Where lines are kept as found: the block of the key line that did not read (while `lost`), and the
  // last block kept by an earlier parse (its lines marked).
  size_t lostBlock = 0;
  std::vector<UnreadKey> keptBefore;
  const auto carry = [](UnreadKey& block, std::string_view text, std::string check) {
    block.lines.push_back(CarriedLine{std::string(text), std::move(check)});
  };
  size_t i = 0;
  const Record header = TakeRecord(lines, count, i);
  if (!header.holds || header.text != kHeader) bad(1);
  if (header.mended) {
    found(1);
    ++damage.mended;
  }
  while (i < count) {
    // An empty line holds nothing (a changed bit may make a line end of a line's last byte); a check
    // line here has lost its line.
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    if (IsCheckLine(lines[i])) {
      if (lost) {
        carry(root.unread[lostBlock], lines[i], std::string());
        ++damage.carried;
        found(++i);
      } else {
        bad(++i);
      }
      recordPlace = true;
      continue;
    }
    const bool keyPlace = recordPlace;
    Record r = TakeRecord(lines, count, i);
    // Lines kept as found by an earlier parse stay so, by their marks.
    const std::string_view mark = r.text.substr(0, 2);
    if (mark == kUnreadKeyMark || mark == kCarriedMark || mark == kKeptMark) {
      recordPlace = r.ended;
      if (mark == kKeptMark) {
        if (r.holds && !keptBefore.empty()) keptBefore.back().kept.assign(r.text.substr(2));
        continue;
      }
      if (mark == kUnreadKeyMark || keptBefore.empty()) keptBefore.emplace_back();
      carry(keptBefore.back(), r.text.substr(2), FoundCheck(r.checked, r.check));
      continue;
    }
    if (!r.holds && MendKeyLine(lines, count, i, r)) r.holds = r.mended = r.ended = true;
    recordPlace = r.ended;
    if (r.mended) {
      found(r.number);
      ++damage.mended;
    }
    const std::string_view line = r.text;
    if (line.empty()) continue;
    const auto unread = [&] {
      // A key line that does not read where one stands begins the lines kept as found; under it, a line
      // that does not read is one of them.
      if (!lost) {
        if (!keyPlace) return false;
        lost = true;
        lostBlock = root.unread.size();
        root.unread.emplace_back();
        ++damage.unreadKeys;
      } else {
        ++damage.carried;
      }
      found(r.number);
      carry(root.unread[lostBlock], line, FoundCheck(r.checked, r.check));
      return true;
    };
    if (line[0] == '[') {
      size_t keep = 0;
      std::vector<std::u16string> path;
      const bool relative = line.size() >= 2 && line[1] == '\\';
      if (!r.holds || (lost && relative) || !ParseKeyLine(line, chain.size(), keep, path)) {
        // Until a key line reads, the lines below one that does not have no key; a line that begins with
        // '[' where no line of the writer's begins (a line end made inside a value line) costs only itself.
        if (!unread()) bad(r.number);
        continue;
      }
      lost = false;
      chain.resize(keep);
      current = keep ? chain.back() : &root;
      for (const auto& name : path) {
        current = current->AddSubkey(name);
        chain.push_back(current);
      }
      continue;
    }
    if (lost) {
      unread();
      continue;
    }
    // A damaged value marked as known stays damaged until it is written.
    const bool known = line[0] == kDamagedMark;
    const std::string_view body = known ? line.substr(1) : line;
    Value v;
    if (known || !r.holds || !ParseValue(body, v)) {
      size_t pos = 0;
      v = Value{};
      if (!ParseValueName(body, pos, v.name)) {
        // A key line whose '[' changed, where a key line stands.
        if (!(r.holds || known || !KeyLineAsFound(line)) && unread()) continue;
        bad(r.number);
        continue;
      }
      v.damaged.assign(body);
    }
    const bool newlyDamaged = v.Damaged() && !(known && r.holds);
    if (!Place(*current, std::move(v))) {
      bad(r.number);
      continue;
    }
    if (newlyDamaged) {
      found(r.number);
      ++damage.values;
    }
  }
  // Those kept by an earlier parse first, then those found now (the notice names them).
  root.unread.insert(root.unread.begin(), std::make_move_iterator(keptBefore.begin()),
                     std::make_move_iterator(keptBefore.end()));
}

// Parses a hive written before the check lines (its value lines with their checks at their ends, or
// none). A line that does not parse is left out and the parse goes on, so that one damaged line costs
// no more than itself: a value line alone; a key line with the values and relative key lines under it
// (they have no key to go to) up to the next full key path. A key line stands after an empty line, as
// the writer wrote it: a line that begins with '[' elsewhere, and does not parse, is no key line but a
// damaged line among its key's values, and the values after it stay that key's. In a hive whose value
// lines carry checks (any of them), a value line without one is damaged.
void ParseUnchecked(const std::vector<std::string_view>& lines, size_t count, Key& root, HiveDamage& damage) {
  bool checkedHive = false;
  for (size_t n = 1; n < count && !checkedHive; ++n) {
    std::string_view body;
    uint32_t check = 0;
    checkedHive = !lines[n].empty() && lines[n][0] != kDamagedMark && SplitCheck(lines[n], body, check);
  }
  size_t number = 0;
  Key* current = &root;
  std::vector<Key*> chain;  // the keys on the path of the last key line, from depth 1
  bool lost = false;        // after a key line that did not parse: its lines have no key
  size_t lostAt = 0;        // the number of that key line
  bool afterEmpty = false;  // the line before was empty: where a key line stands
  const auto bad = [&] {
    if (damage.firstLine == 0) damage.firstLine = number;
    ++damage.lines;
  };
  for (; number < count; ) {
    std::string_view line = lines[number];
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      if (line != kHeader) bad();
      continue;
    }
    const bool keyPlace = afterEmpty;
    afterEmpty = line.empty();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // A key line right after the line that lost its key: that line was none of the writer's key lines
      // (they have an empty line before the next), and nothing hangs below it.
      const bool afterLost = lost && number == lostAt + 1;
      const bool relative = line.size() >= 2 && line[1] == '\\';
      size_t keep = 0;
      std::vector<std::u16string> path;
      if ((lost && relative && !afterLost) || !ParseKeyLine(line, chain.size(), keep, path)) {
        // Until a key line parses, the lines below a damaged one have no key: they and it are kept as
        // found; a line that begins with '[' where no key line stands costs only itself.
        if (keyPlace && !lost) {
          lost = true;
          lostAt = number;
          root.unread.emplace_back();
          ++damage.unreadKeys;
          if (damage.firstLine == 0) damage.firstLine = number;
          root.unread.back().lines.push_back(CarriedLine{std::string(line), std::string()});
        } else if (lost) {
          ++damage.carried;
          root.unread.back().lines.push_back(CarriedLine{std::string(line), std::string()});
        } else {
          bad();
        }
        continue;
      }
      lost = false;
      chain.resize(keep);
      current = keep ? chain.back() : &root;
      for (const auto& name : path) {
        current = current->AddSubkey(name);
        chain.push_back(current);
      }
      continue;
    }
    Value v;
    // A damaged value marked as known is kept without being found again, and stays damaged until it is
    // written, whatever its line reads as now (a line end it had before the mark's may be gone).
    const bool known = line[0] == kDamagedMark;
    const std::string_view body = known ? line.substr(1) : line;
    if (lost) {
      ++damage.carried;
      root.unread.back().lines.push_back(CarriedLine{std::string(line), std::string()});
      continue;
    }
    const LineValue read = ParseValueLine(body, checkedHive, v);
    if (read == LineValue::kNone) {
      bad();
      continue;
    }
    if (known) {
      v.type = REG_NONE;
      v.data.clear();
      v.damaged.assign(body);
    }
    if (!Place(*current, std::move(v))) {
      bad();
      continue;
    }
    if (!known && read == LineValue::kDamaged) {
      if (damage.firstLine == 0) damage.firstLine = number;
      ++damage.values;
    }
  }
}

}  // namespace

// Parses a whole hive into `root`, as written with check lines or before them. Every line the writer
// writes ends in a line end: a last line without one is a file cut short, whose line may read as a
// shorter one (a hex line cut after a whole byte), and is left out.
HiveDamage ParseHive(std::string_view text, Key& root) {
  HiveDamage damage;
  bool cut = false;
  std::vector<std::string_view> lines = SplitLines(text, cut);
  const size_t count = cut ? lines.size() - 1 : lines.size();
  // Written with check lines: one of them stands anywhere (the header's, or any other where one bit
  // took that).
  bool checkLines = false;
  for (size_t n = 1; n < count && !checkLines; ++n) checkLines = IsCheckLine(lines[n]);
  if (checkLines)
    ParseChecked(lines, count, root, damage);
  else
    ParseUnchecked(lines, count, root, damage);
  if (cut) {
    if (damage.firstLine == 0) damage.firstLine = lines.size();
    ++damage.lines;
  }
  return damage;
}

size_t CountKeys(const Key& root) {
  size_t count = 0;
  std::vector<const Key*> pending{&root};
  while (!pending.empty()) {
    const Key* key = pending.back();
    pending.pop_back();
    for (const auto& [folded, sub] : key->subkeys) pending.push_back(sub.get());
    count += key->subkeys.size();
  }
  return count;
}
}  // namespace winplat::hive
