// The text form of a registry hive: printing a tree of keys and values as a hive's file holds it, and
// parsing such a file back, a damaged line costing no more than itself.
#include "hivetext.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <unordered_map>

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
// In a hive written with check lines, each line is followed by its check: this mark, the CRC-32 of the
// line's bytes, the chain (the CRC-32 of every line of the hive up to this one, from its header), and the
// chain of the line that names its key (a value's key line; a key line named by depth: the key line of
// the key it is named below; none for others), each in eight lowercase hexadecimal digits. The chain
// finds a whole line lost, moved or doubled: a line whose own check holds follows the line whose chain its
// chain goes on from; and a line reads in the key its key's line names, wherever it stands, or in none
// when that line did not read. A check line of the form before the chain holds the line's own check
// alone. A reader that skips lines beginning with ';' reads such a hive's lines as ever.
constexpr std::string_view kCheckLineMark = ";#";
constexpr size_t kCheckLineLength = kCheckLineMark.size() + 8;
constexpr size_t kChainedCheckLength = kCheckLineLength + 16;
// The longest key line whose every bit is tried against its check (a key line's path is at most
// kMaxFullPathText long, or a depth and one name).
constexpr size_t kMaxMendedKeyLine = 4096;
// The marks of the lines kept as found under a key line that did not read: the key line, each line under
// it, and the name of the copy of the file kept aside when it was found. They stand outside the chain.
constexpr std::string_view kUnreadKeyMark = ";!";
constexpr std::string_view kCarriedMark = ";+";
constexpr std::string_view kKeptMark = ";@";
// The hive's last line, after its kept lines: the file was written whole up to it. Its check line goes
// on from the chain of the hive's last key or value line.
constexpr std::string_view kEndMark = ";$";
// The lines kept as found are written a second time, each block as a value of a key of this name below
// the hive's root, after the hive's keys: a reader that skips the marked lines reads that key as any other,
// and a writer of that kind writes it back, so the blocks come back from it where such a writer dropped
// the marked lines. This registry never shows the key.
constexpr std::u16string_view kKeptKeyName = u";kept";
constexpr std::string_view kEndLine = ";$end";

// The kinds of a hive file's lines: a check line, a line kept as found (marked), the end line, and the
// lines of keys and values. Each marked kind by its mark; one decoder each (ParseChecked).
enum class LineKind { kCheck, kUnreadKey, kCarried, kKept, kEnd, kOtherMarked, kKey, kValue };
struct MarkedKind {
  std::string_view mark;
  LineKind kind;
};
constexpr MarkedKind kMarkedKinds[] = {{kCheckLineMark, LineKind::kCheck},
                                       {kUnreadKeyMark, LineKind::kUnreadKey},
                                       {kCarriedMark, LineKind::kCarried},
                                       {kKeptMark, LineKind::kKept},
                                       {kEndMark, LineKind::kEnd}};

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

void AppendHex(std::string& out, uint32_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(n));
  out += digits;
}

// The check line of a line in the form before the chain: its mark and the CRC-32 of the line's bytes.
std::string CheckLineOf(std::string_view line) {
  std::string check(kCheckLineMark);
  AppendHex(check, CheckOf(line));
  return check;
}

// The chain after a line, the chain before it being `chain`: the CRC-32 of every line up to this one.
uint32_t ChainAfter(uint32_t chain, std::string_view line) {
  return static_cast<uint32_t>(
      ::crc32(chain, reinterpret_cast<const Bytef*>(line.data()), static_cast<uInt>(line.size())));
}

// The check line of a line of the hive, the chain before it being `chain`, its key's line's chain `key`.
std::string ChainedCheckLineOf(std::string_view line, uint32_t chain, uint32_t key) {
  std::string check = CheckLineOf(line);
  AppendHex(check, ChainAfter(chain, line));
  AppendHex(check, key);
  return check;
}

// Writes a line of the hive and its check line, and takes the chain on past it.
void AppendLine(std::string& out, std::string_view line, uint32_t& chain, uint32_t key = 0) {
  out.append(line).push_back('\n');
  out.append(ChainedCheckLineOf(line, chain, key)).push_back('\n');
  chain = ChainAfter(chain, line);
}

// Writes a key line that did not read and the lines under it, as they were found (each with the check
// line found after it), and the name of the copy kept aside with a check of its own: outside the chain.
void AppendUnread(std::string& out, const UnreadKey& key) {
  for (size_t n = 0; n < key.lines.size(); ++n) {
    out.append(n == 0 ? kUnreadKeyMark : kCarriedMark).append(key.lines[n].text).push_back('\n');
    if (!key.lines[n].check.empty()) out.append(key.lines[n].check).push_back('\n');
    if (n == 0 && !key.kept.empty()) {
      const std::string kept = std::string(kKeptMark) + key.kept;
      out.append(kept).push_back('\n');
      out.append(CheckLineOf(kept)).push_back('\n');
    }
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

// A check line's fields: the line's own check, and the chain where the line holds one.
struct CheckFields {
  uint32_t own = 0;
  uint32_t chain = 0;
  uint32_t key = 0;
  bool chained = false;
};

// A check line (its mark and eight lowercase hexadecimal digits, or sixteen with the chain), and what it
// holds.
bool ParseCheckLine(std::string_view line, CheckFields& fields) {
  if ((line.size() != kCheckLineLength && line.size() != kChainedCheckLength) ||
      line.substr(0, kCheckLineMark.size()) != kCheckLineMark)
    return false;
  uint32_t n[3] = {0, 0, 0};
  for (size_t at = kCheckLineMark.size(); at < line.size(); ++at) {
    const char c = line[at];
    // Only the writer's lowercase digits: a flipped bit that makes one uppercase is damage.
    const int digit = (c >= 'A' && c <= 'F') ? -1 : HexDigit(c);
    if (digit < 0) return false;
    uint32_t& field = n[(at - kCheckLineMark.size()) / 8];
    field = field << 4 | static_cast<uint32_t>(digit);
  }
  fields.own = n[0];
  fields.chain = n[1];
  fields.key = n[2];
  fields.chained = line.size() == kChainedCheckLength;
  return true;
}
bool IsCheckLine(std::string_view line, uint32_t& check) {
  CheckFields fields;
  if (!ParseCheckLine(line, fields)) return false;
  check = fields.own;
  return true;
}
bool IsCheckLine(std::string_view line) {
  CheckFields fields;
  return ParseCheckLine(line, fields);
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
  uint32_t chain = 0;
  AppendLine(out, kHeader, chain);
  const uint32_t header = chain;
  for (const auto& v : root.values) AppendLine(out, ValueText(v), chain, header);  // values of the root key
  struct Frame {
    const Key* key;
    Key::Subkeys::const_iterator next;
    size_t pathLength;  // of `path` up to and including this key
    uint32_t line;      // the chain of the key line that put this key on the path
  };
  std::vector<Frame> stack{{&root, root.subkeys.begin(), 0, header}};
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
      AppendLine(out, "[" + path + "]", chain);
    else
      AppendLine(out, "[\\" + std::to_string(depth - 1) + "\\" + name + "]", chain, top.line);
    const uint32_t line = chain;
    for (const auto& v : key.values) AppendLine(out, ValueText(v), chain, line);
    stack.push_back(Frame{&key, key.subkeys.begin(), path.size(), line});
  }
  if (!root.unread.empty()) {
    AppendLine(out, "[" + winplat::Utf16ToUtf8(kKeptKeyName) + "]", chain);
    const uint32_t line = chain;
    for (size_t n = 0; n < root.unread.size(); ++n) {
      std::string block;
      AppendUnread(block, root.unread[n]);
      Value v{winplat::Utf8ToUtf16(std::to_string(n + 1)), REG_BINARY, std::vector<BYTE>(block.begin(), block.end()), {}};
      AppendLine(out, ValueText(v), chain, line);
    }
  }
  for (const UnreadKey& key : root.unread) AppendUnread(out, key);
  AppendLine(out, kEndLine, chain);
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
  bool holds = false;     // its own check holds
  bool mended = false;    // a changed or lost line end was found and set right, or a key line's bit
  bool ended = false;     // a check line was taken with it: the next line begins a line of the writer's
  bool checked = false;   // a check line was found for it (`check`, `checkLine`)
  CheckFields check;
  std::string_view checkLine;  // as found
  std::string fixed;      // a key line set right
  std::string fixedCheck;  // its check line set right
};

// Takes the line at `i` and its check line (the line after it), and moves `i` past them. A line end
// that a changed bit made another byte, or that was lost, is found by the check on either side of it: a
// check line that runs on into the line after it (put back at `i`, to be read next), or a line that runs
// on into its check line. A line kept as found is checked without its mark (`mark` bytes).
Record TakeRecord(std::vector<std::string_view>& lines, size_t count, size_t& i, size_t mark = 0) {
  Record r;
  r.text = lines[i];
  r.number = i + 1;
  ++i;
  const auto CheckOf = [mark](std::string_view text) { return ::winplat::hive::CheckOf(text.substr(std::min(mark, text.size()))); };
  const auto take = [&r](const CheckFields& fields, std::string_view line) {
    r.check = fields;
    r.checkLine = line;
    r.ended = r.checked = true;
  };
  CheckFields fields;
  if (i < count) {
    const std::string_view next = lines[i];
    if (ParseCheckLine(next, fields)) {
      ++i;
      take(fields, next);
      r.holds = CheckOf(r.text) == fields.own;
      return r;
    }
    // The check line's own line end changed into another byte (passed over), or lost.
    for (const size_t length : {kChainedCheckLength, kCheckLineLength}) {
      // A check line of the chain with a changed digit is no shorter one that runs on.
      if (next.size() <= length || (length == kCheckLineLength && next.size() == kChainedCheckLength) ||
          !ParseCheckLine(next.substr(0, length), fields) || CheckOf(r.text) != fields.own)
        continue;
      const size_t skip = OneBitApart(next[length], '\n') ? 1 : 0;
      if (skip == 0 && HexDigit(next[length]) >= 0) continue;
      lines[i] = next.substr(length + skip);
      take(fields, next.substr(0, length));
      r.holds = r.mended = true;
      return r;
    }
  }
  // The line's own line end changed into another byte, or lost.
  for (const size_t length : {kChainedCheckLength, kCheckLineLength}) {
    if (r.text.size() <= length) continue;
    const size_t at = r.text.size() - length;
    if (!ParseCheckLine(r.text.substr(at), fields)) continue;
    for (const size_t skip : {size_t{1}, size_t{0}}) {
      if (at < skip || (skip == 1 && !OneBitApart(r.text[at - 1], '\n')) ||
          CheckOf(r.text.substr(0, at - skip)) != fields.own)
        continue;
      take(fields, r.text.substr(at));
      r.text = r.text.substr(0, at - skip);
      r.holds = r.mended = true;
      return r;
    }
  }
  return r;
}

// A key line whose check does not hold, set right where one changed bit explains it: a bit of the line
// itself (its '[' among them), of its check line, or a line end made inside either. `expected` gives the
// check line that a line's text has where it stands. The record's lines taken are moved past (`i`).
// False where no one bit explains it.
bool MendKeyLine(const std::vector<std::string_view>& lines, size_t count, size_t& i, Record& r,
                 const std::function<std::string(std::string_view, std::string_view)>& expected) {
  const std::string_view text = r.text;
  // The digits of the key's line that a check line of the chain holds last, as found.
  // (none for a key line of a full path).
  const auto keyDigits = [text](std::string_view check) {
    if (text.size() < 2 || text[1] != '\\') return std::string_view("00000000");
    return check.size() == kChainedCheckLength ? check.substr(kChainedCheckLength - 8) : std::string_view();
  };
  if (text.empty() || text.size() > kMaxMendedKeyLine || (text[0] != '[' && !OneBitApart(text[0], '['))) return false;
  const auto isKeyLine = [](std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; };
  // Its check line taken (the line before `i`): a bit of the line, or of its check.
  uint32_t check = 0;
  if (i >= 2 && i - 2 == r.number - 1 && IsCheckLine(lines[i - 1], check)) {
    if (isKeyLine(text) && OneBitApart(lines[i - 1], expected(text, keyDigits(lines[i - 1])))) return true;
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
  if (i >= count) return false;
  // A bit of its check line, or a line end made inside it.
  if (isKeyLine(text)) {
    const std::string joined =
        i + 1 < count ? std::string(lines[i]) + '\n' + std::string(lines[i + 1]) : std::string(lines[i]);
    // One bit of the check line (its digits of the key's line as found), or a line end made inside it.
    const std::string whole =
        expected(text, keyDigits(lines[i].size() == kChainedCheckLength ? lines[i] : std::string_view(joined)));
    const auto takeCheck = [&r, &whole] {
      r.fixedCheck = whole;
      r.checkLine = r.fixedCheck;
      r.checked = ParseCheckLine(r.fixedCheck, r.check);
    };
    if (OneBitApart(lines[i], whole)) {
      ++i;
      takeCheck();
      return true;
    }
    const std::string_view head = lines[i];
    if (i + 1 < count && head.size() < whole.size() && whole.compare(0, head.size(), head) == 0 &&
        OneBitApart(whole[head.size()], '\n') && whole.substr(head.size() + 1) == lines[i + 1]) {
      i += 2;
      takeCheck();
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
        r.checkLine = lines[i + 1];
        r.checked = ParseCheckLine(r.checkLine, r.check);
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

// The check line found after a line kept as found, as it goes with the line wherever the line is kept: its
// own check alone (the chain it held was of the place it was found in). A person who sets such a line
// right and takes its mark away has a line of the form before the chain, which reads where it stands.
std::string_view FoundCheck(const Record& r) {
  return r.checked ? r.checkLine.substr(0, kCheckLineLength) : std::string_view();
}

// The kind of a line of a hive written with check lines, by its mark or its first byte.
LineKind KindOf(std::string_view text) {
  for (const MarkedKind& kind : kMarkedKinds)
    if (text.substr(0, kind.mark.size()) == kind.mark) return kind.kind;
  if (!text.empty() && text[0] == ';') return LineKind::kOtherMarked;
  return !text.empty() && text[0] == '[' ? LineKind::kKey : LineKind::kValue;
}

// A line kept as found by an earlier write (marked ";!", ";+" or ";@") at `i`, into the blocks it goes
// to: a key line that did not read begins one, the lines under it follow, the copy's name goes with its
// block. True where its check line was taken with it.
bool DecodeKept(std::vector<std::string_view>& lines, size_t count, size_t& i, std::vector<UnreadKey>& blocks) {
  const LineKind kind = KindOf(lines[i]);
  Record r = TakeRecord(lines, count, i, kind == LineKind::kKept ? 0 : kUnreadKeyMark.size());
  if (kind == LineKind::kKept) {
    if (r.holds && !blocks.empty()) blocks.back().kept.assign(r.text.substr(kKeptMark.size()));
    return r.ended;
  }
  if (kind == LineKind::kUnreadKey || blocks.empty()) blocks.emplace_back();
  std::string_view text = r.text.substr(kUnreadKeyMark.size());
  std::string check(FoundCheck(r));
  // A line whose check never held (a key line that did not read), run on into its check line: the two
  // are told apart where the line end between them changed.
  if (check.empty() && text.size() > kCheckLineLength &&
      IsCheckLine(text.substr(text.size() - kCheckLineLength)) &&
      OneBitApart(text[text.size() - kCheckLineLength - 1], '\n')) {
    check.assign(text.substr(text.size() - kCheckLineLength));
    text.remove_suffix(kCheckLineLength + 1);
  }
  blocks.back().lines.push_back(CarriedLine{std::string(text), std::move(check)});
  return r.ended;
}

// Parses a hive written with check lines. A line whose check holds is what was written, in its place
// when its chain goes on from the line before it; one whose check does not hold costs no more than itself:
// a value line is kept as a damaged value (by its name), a key line that one changed bit explains is set
// right, and any other line is left out. A key line that does not read (nor is set right) leaves the lines
// under it without a key up to the next that reads: it and they are kept as found (UnreadKey), never read
// into another key, nor left out of the hive. Whole lines out of their place (a hive with the chain): a
// line whose chain goes on from another line of the hive was moved or doubled, and reads in the key of
// that line; one whose chain goes on from no line found had a line before it lost, and unless it is a key
// line of a full path (which names its key wherever it stands), it and the lines after it up to the next
// key line that reads are kept as found, like those of a key line that did not read. A hive with the chain
// ends in its end line: without it the file was cut short.
class CheckedParse {
 public:
  CheckedParse(std::vector<std::string_view>& lines, size_t count, Key& root, HiveDamage& damage, bool chained)
      : lines_(lines), count_(count), root_(root), damage_(damage), chained_(chained) {
    places_.push_back(KeyPlace{&root, {}});
  }

  void Run() {
    Header();
    while (i_ < count_) {
      // An empty line holds nothing (a changed bit may make a line end of a line's last byte).
      if (lines_[i_].empty()) {
        ++i_;
        continue;
      }
      switch (KindOf(lines_[i_])) {
        case LineKind::kCheck: StrayCheck(); break;
        case LineKind::kUnreadKey:
        case LineKind::kCarried:
        case LineKind::kKept: KeptLine(); break;
        case LineKind::kEnd: EndLine(); break;
        case LineKind::kOtherMarked:
        case LineKind::kKey:
        case LineKind::kValue: HiveLine(); break;
      }
    }
    // Those kept by an earlier parse first, then those found now (the notice names them).
    root_.unread.insert(root_.unread.begin(), std::make_move_iterator(keptBefore_.begin()),
                        std::make_move_iterator(keptBefore_.end()));
    if (chained_ && !ended_) {
      found(count_ + 1);
      damage_.cut = true;
    }
  }

 private:
  // Where the lines after a line go: the key, and the keys on the path of the last key line.
  struct KeyPlace {
    Key* current;
    std::vector<Key*> chain;
  };
  // Where a line stands in the chain.
  enum class Where { kInPlace, kMoved, kAfterLost };

  void found(size_t number) {
    if (damage_.firstLine == 0) damage_.firstLine = number;
  }
  void bad(size_t number) {
    found(number);
    ++damage_.lines;
  }
  static void Carry(UnreadKey& block, std::string_view text, std::string_view check) {
    block.lines.push_back(CarriedLine{std::string(text), std::string(check)});
  }

  // The check line that a line's text has where it stands (after the line the chain goes on from).
  std::string Expected(std::string_view text, std::string_view keyDigits) const {
    if (!chained_ || !seedKnown_ || keyDigits.size() != 8) return CheckLineOf(text);
    std::string check = CheckLineOf(text);
    AppendHex(check, ChainAfter(seed_, text));
    return check.append(keyDigits);
  }

  void Header() {
    Record header = TakeRecord(lines_, count_, i_);
    if (!header.holds || header.text != kHeader) bad(1);
    if (header.mended) {
      found(1);
      ++damage_.mended;
    }
    Chained(header, header.holds && header.text == kHeader);
  }

  // A check line without its line: the line was lost, or a changed bit made two of one.
  void StrayCheck() {
    // A check line that runs on into the line after it (its line end changed or lost): that line is read
    // next; the check goes to the line kept as found before it where that one has none.
    const std::string_view line = lines_[i_];
    for (const size_t length : {kChainedCheckLength, kCheckLineLength}) {
      if (line.size() <= length || !IsCheckLine(line.substr(0, length))) continue;
      const size_t skip = OneBitApart(line[length], '\n') ? 1 : 0;
      if (skip == 0 && HexDigit(line[length]) >= 0) continue;
      lines_[i_] = line.substr(length + skip);
      if (afterKept_ && !keptBefore_.empty() && keptBefore_.back().lines.back().check.empty()) {
        keptBefore_.back().lines.back().check.assign(line.substr(0, kCheckLineLength));
        found(i_ + 1);
        return;
      }
      bad(i_ + 1);
      return;
    }
    if (lost_) {
      Carry(root_.unread[lostBlock_], lines_[i_], std::string_view());
      ++damage_.carried;
      found(++i_);
    } else {
      bad(++i_);
    }
    recordPlace_ = true;
  }

  // Lines kept as found by an earlier parse stay so, by their marks; the copy's name goes with its block.
  void KeptLine() {
    recordPlace_ = DecodeKept(lines_, count_, i_, keptBefore_);
    afterKept_ = true;
  }

  // The end line: the file was written whole up to it. A changed one is found (and the file is whole).
  void EndLine() {
    Record r = TakeRecord(lines_, count_, i_);
    recordPlace_ = r.ended;
    ended_ = true;
    if (!r.holds || r.text != kEndLine) {
      bad(r.number);
      return;
    }
    if (r.mended) {
      found(r.number);
      ++damage_.mended;
    }
    if (Locate(r) == Where::kAfterLost) {
      found(r.number);
      ++damage_.lost;
    }
  }

  // Where a line whose own check holds stands in the chain.
  Where Locate(const Record& r) {
    if (!chained_ || !r.checked || !r.check.chained) return Where::kInPlace;
    const uint32_t after = ChainAfter(seed_, r.text);
    if (seedKnown_ && after == r.check.chain) return Where::kInPlace;
    // A bit of the chain's digits changed: the line stands where it was written.
    if (seedKnown_ && OneBitApart(r.checkLine.substr(kCheckLineLength, 8), Expected(r.text, "00000000").substr(kCheckLineLength, 8))) {
      found(r.number);
      ++damage_.mended;
      chainFixed_ = after;
      return Where::kInPlace;
    }
    for (const auto& [chain, place] : seen_) {
      if (static_cast<uint32_t>(::crc32_combine(chain, r.check.own, static_cast<z_off_t>(r.text.size()))) ==
          r.check.chain)
        return Where::kMoved;
    }
    // After a line whose check was not found, the chain cannot be followed: nothing says a line was lost.
    return seedKnown_ ? Where::kAfterLost : Where::kInPlace;
  }

  // The place that the line naming a line's key put the lines after it in (a line of the chain whose key
  // is named by another line: a value, a key line named by depth); none where that line did not read.
  // True where the line names such a line.
  bool NamedKey(const Record& r, std::optional<size_t>& place) const {
    if (!chained_ || !r.checked || !r.check.chained) return false;
    const auto it = seen_.find(r.check.key);
    if (it != seen_.end()) place = it->second;
    return true;
  }

  // Takes the chain on past a line: the next line goes on from the chain its check line holds; and a line
  // that read marks where the lines after it go.
  void Chained(const Record& r, bool read) {
    if (!chained_) return;
    if (!r.checked || !r.check.chained) {
      seedKnown_ = false;
      return;
    }
    seed_ = r.check.chain;
    seedKnown_ = true;
    if (!read) return;
    seen_[r.check.chain] = place_;
    if (chainFixed_) seen_[*chainFixed_] = place_;
  }

  // A key line that does not read where one stands, or a line whose place is lost, begins the lines kept
  // as found; under it, a line that does not read is one of them.
  bool Unread(const Record& r, bool keyPlace) {
    if (!lost_) {
      if (!keyPlace) return false;
      lost_ = true;
      lostBlock_ = root_.unread.size();
      root_.unread.emplace_back();
      ++damage_.unreadKeys;
    } else {
      ++damage_.carried;
    }
    found(r.number);
    Carry(root_.unread[lostBlock_], r.text, FoundCheck(r));
    return true;
  }

  // A key line or a value line.
  void HiveLine() {
    afterKept_ = false;
    const bool keyPlace = recordPlace_;
    Record r = TakeRecord(lines_, count_, i_);
    chainFixed_.reset();
    // A key line doubled without its check line: the line after it is the same, with its check.
    if (!r.checked && !r.text.empty() && r.text[0] == '[' && i_ < count_ && lines_[i_] == r.text) {
      bad(r.number);
      recordPlace_ = true;
      return;
    }
    if (!r.holds && KindOf(r.text) != LineKind::kOtherMarked &&
        MendKeyLine(lines_, count_, i_, r,
                    [this](std::string_view text, std::string_view key) { return Expected(text, key); }))
      r.holds = r.mended = r.ended = true;
    recordPlace_ = r.ended;
    if (r.mended) {
      found(r.number);
      ++damage_.mended;
    }
    if (r.text.empty()) return;
    Where where = Where::kInPlace;
    if (r.holds) {
      where = Locate(r);
      if (where == Where::kAfterLost) {
        found(r.number);
        ++damage_.lost;
      }
    }
    const bool read = r.text[0] == '[' ? KeyLine(r, keyPlace, where) : ValueLine(r, keyPlace);
    Chained(r, read);
  }

  bool KeyLine(Record& r, bool keyPlace, Where where) {
    const std::string_view line = r.text;
    size_t keep = 0;
    std::vector<std::u16string> path;
    const bool relative = line.size() >= 2 && line[1] == '\\';
    // A key line named by depth is named below the key line its check names; in a hive without the chain,
    // below the key line before it: not where that one is lost.
    std::optional<size_t> named;
    const bool names = relative && r.holds && NamedKey(r, named);
    const size_t base = names && named ? *named : place_;
    const bool placeLost = names ? !named : lost_ || where == Where::kAfterLost;
    if (!r.holds || (placeLost && relative) || !ParseKeyLine(line, places_[base].chain.size(), keep, path)) {
      // Until a key line reads, the lines below one that does not have no key; a line that begins with
      // '[' where no line of the writer's begins (a line end made inside a value line) costs only itself.
      if (!Unread(r, keyPlace || where == Where::kAfterLost)) bad(r.number);
      return false;
    }
    lost_ = false;
    const KeyPlace& at = places_[base];
    KeyPlace next{keep ? at.chain[keep - 1] : &root_, std::vector<Key*>(at.chain.begin(), at.chain.begin() + keep)};
    for (const auto& name : path) {
      next.current = next.current->AddSubkey(name);
      next.chain.push_back(next.current);
    }
    places_.push_back(std::move(next));
    place_ = places_.size() - 1;
    return true;
  }

  bool ValueLine(Record& r, bool keyPlace) {
    // A value of the chain reads in the key its key's line names, wherever it stands; in none where that
    // line did not read (its lines are kept as found).
    std::optional<size_t> named;
    if (NamedKey(r, named)) {
      if (!named) {
        Unread(r, true);
        return false;
      }
      if (places_[*named].current != places_[place_].current && !lost_ && r.holds) {
        found(r.number);
        ++damage_.moved;
      }
      place_ = *named;
      lost_ = false;
    }
    const std::string_view line = r.text;
    if (lost_) {
      Unread(r, keyPlace);
      return false;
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
        if (!(r.holds || known || !KeyLineAsFound(line)) && Unread(r, keyPlace)) return false;
        bad(r.number);
        return false;
      }
      v.damaged.assign(body);
    }
    const bool newlyDamaged = v.Damaged() && !(known && r.holds);
    if (!::winplat::hive::Place(*places_[place_].current, std::move(v))) {
      bad(r.number);
      return false;
    }
    if (newlyDamaged) {
      found(r.number);
      ++damage_.values;
    }
    return true;
  }

  std::vector<std::string_view>& lines_;
  const size_t count_;
  Key& root_;
  HiveDamage& damage_;
  const bool chained_;
  size_t i_ = 0;
  std::vector<KeyPlace> places_;
  size_t place_ = 0;           // where the lines go now
  bool lost_ = false;          // after a key line that did not read, or a line lost: the lines have no key
  bool recordPlace_ = true;    // the line before ended with its check: a key line may begin here
  size_t lostBlock_ = 0;       // the block of the lines kept as found (while `lost_`)
  std::vector<UnreadKey> keptBefore_;  // blocks kept by an earlier parse (their lines marked)
  bool ended_ = false;         // the end line was found
  bool afterKept_ = false;     // the line before was kept as found (marked)
  uint32_t seed_ = 0;          // the chain of the line before, as its check line holds it
  bool seedKnown_ = true;      // false after a line without its check line
  std::optional<uint32_t> chainFixed_;          // a line's chain as set right (a bit of its digits changed)
  std::unordered_map<uint32_t, size_t> seen_;   // the chain of each line that read: where the lines after it go
};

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
  bool chained = false;
  for (size_t n = 1; n < count && !chained; ++n) {
    CheckFields fields;
    if (!ParseCheckLine(lines[n], fields)) continue;
    checkLines = true;
    chained = fields.chained;
  }
  if (checkLines)
    CheckedParse(lines, count, root, damage, chained).Run();
  else
    ParseUnchecked(lines, count, root, damage);
  // The lines kept as found, written a second time as a key's values: read back from it where the file
  // was written without them (by a writer before the check lines, which kept the key as any other).
  if (const auto shadow = root.subkeys.find(Folded(kKeptKeyName)); shadow != root.subkeys.end()) {
    if (!checkLines && root.unread.empty()) {
      for (const Value& block : shadow->second->values) {
        if (block.Damaged()) continue;
        const std::string blockText(block.data.begin(), block.data.end());
        bool blockCut = false;
        std::vector<std::string_view> blockLines = SplitLines(blockText, blockCut);
        const size_t blockCount = blockLines.size() - (blockCut ? 1 : 0);
        std::vector<UnreadKey> blocks;
        for (size_t n = 0; n < blockCount;) {
          if (blockLines[n].empty() || (KindOf(blockLines[n]) != LineKind::kUnreadKey &&
                                        KindOf(blockLines[n]) != LineKind::kCarried && KindOf(blockLines[n]) != LineKind::kKept)) {
            ++n;
            continue;
          }
          DecodeKept(blockLines, blockCount, n, blocks);
        }
        for (UnreadKey& kept : blocks) root.unread.push_back(std::move(kept));
      }
    }
    root.subkeys.erase(shadow);
  }
  // The header alone: no registry writes a hive without keys (a fresh one has the system's own), so the
  // file was cut short after its first line.
  if (count == 1 && !cut && lines[0] == kHeader) {
    if (damage.firstLine == 0) damage.firstLine = 2;
    damage.cut = true;
  }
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
