// mkres: compiles a resource script into the resource file that the platform loads as a data-only
// module (layout in winplat/resformat.h).
//
// Script, one statement a line; '#' starts a comment line; texts are double-quoted UTF-8 with \" and
// \\ as escapes:
//   language <number>              language of the strings that follow (default 1033)
//   string <id> "<text>"           a string-table entry
//   version <a>.<b>.<c>.<d>        file and product version of the version block
//   translation <language> <code page>
//   value <name> "<text>"          a version string, under the first translation
//
// Usage: mkres <script> <output file>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "winplat/resformat.h"

namespace {

namespace rf = winplat::resfile;

struct Entry {
  uint16_t type;
  uint16_t id;
  uint16_t language;
  std::vector<uint8_t> data;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// UTF-8 to UTF-16; false on a malformed sequence.
bool Utf16(const std::string& text, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) cp = c, n = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 4;
    else return false;
    if (i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return true;
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
  for (char16_t c : text) Put16(out, c);
}

// The quoted text that starts at `at` in the line; false when it is not closed.
bool Quoted(const std::string& line, size_t at, std::string& text) {
  at = line.find('"', at);
  if (at == std::string::npos) return false;
  text.clear();
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      text += line[++i];
    } else if (line[i] == '"') {
      return true;
    } else {
      text += line[i];
    }
  }
  return false;
}

bool Fail(const std::string& script, int line, const char* what) {
  std::fprintf(stderr, "mkres: %s:%d: %s\n", script.c_str(), line, what);
  return false;
}

struct Version {
  uint32_t parts[4] = {};
  std::vector<uint32_t> translations;
  std::vector<std::pair<std::u16string, std::u16string>> values;
  bool present = false;
};

std::vector<uint8_t> VersionBlock(const Version& v) {
  std::vector<uint8_t> out(rf::kVersionMagic, rf::kVersionMagic + 4);
  Put32(out, 0);  // total size, patched below
  const uint32_t ms = (v.parts[0] << 16) | v.parts[1], ls = (v.parts[2] << 16) | v.parts[3];
  for (uint32_t field : {0xFEEF04BDu, 0x10000u, ms, ls, ms, ls, 0x3Fu, 0u, 0x40004u, 2u, 0u, 0u, 0u}) Put32(out, field);
  Put32(out, static_cast<uint32_t>(v.translations.size()));
  for (uint32_t t : v.translations) Put32(out, t);
  Put32(out, static_cast<uint32_t>(v.values.size()));
  for (const auto& [key, value] : v.values) {
    Put16(out, static_cast<uint32_t>(key.size()));
    Put16(out, static_cast<uint32_t>(value.size() + 1));
    PutText(out, key);
    PutText(out, value);
    Put16(out, 0);
  }
  const auto size = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

bool Compile(const std::string& script, std::vector<Entry>& entries) {
  std::ifstream in(script);
  if (!in) return Fail(script, 0, "cannot be read");
  uint16_t language = 1033;
  Version version;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == '#') continue;
    std::string text;
    std::u16string wide;
    if (keyword == "language") {
      unsigned long value = 0;
      if (!(words >> value) || value > 0xFFFF) return Fail(script, number, "bad language");
      language = static_cast<uint16_t>(value);
    } else if (keyword == "string") {
      unsigned long id = 0;
      if (!(words >> id) || id == 0 || id > 0xFFFF) return Fail(script, number, "bad string id");
      if (!Quoted(line, static_cast<size_t>(words.tellg()), text) || !Utf16(text, wide))
        return Fail(script, number, "bad text");
      Entry entry{rf::kTypeString, static_cast<uint16_t>(id), language, {}};
      PutText(entry.data, wide);
      entries.push_back(std::move(entry));
    } else if (keyword == "version") {
      std::string dotted;
      words >> dotted;
      if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &version.parts[0], &version.parts[1], &version.parts[2],
                      &version.parts[3]) != 4)
        return Fail(script, number, "bad version");
      version.present = true;
    } else if (keyword == "translation") {
      unsigned long lang = 0, codePage = 0;
      if (!(words >> lang >> codePage) || lang > 0xFFFF || codePage > 0xFFFF)
        return Fail(script, number, "bad translation");
      version.translations.push_back(static_cast<uint32_t>(lang | (codePage << 16)));
    } else if (keyword == "value") {
      std::string name;
      if (!(words >> name) || version.translations.empty()) return Fail(script, number, "value before translation");
      if (!Quoted(line, static_cast<size_t>(words.tellg()), text) || !Utf16(text, wide))
        return Fail(script, number, "bad text");
      char prefix[16];
      const uint32_t t = version.translations.front();
      std::snprintf(prefix, sizeof prefix, "%04X%04X\\", t & 0xFFFF, t >> 16);
      std::u16string key;
      Utf16(prefix + name, key);
      version.values.emplace_back(key, wide);
    } else {
      return Fail(script, number, "unknown statement");
    }
  }
  if (version.present) entries.push_back(Entry{rf::kTypeVersion, 1, 0, VersionBlock(version)});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkres <script> <output file>\n");
    return 2;
  }
  std::vector<Entry> entries;
  if (!Compile(argv[1], entries)) return 1;
  std::vector<uint8_t> out(rf::kMagic, rf::kMagic + 4);
  Put32(out, static_cast<uint32_t>(entries.size()));
  uint32_t offset = rf::kHeaderSize + static_cast<uint32_t>(entries.size()) * rf::kEntrySize;
  for (const Entry& e : entries) {
    Put16(out, e.type);
    Put16(out, e.id);
    Put16(out, e.language);
    Put16(out, 0);
    Put32(out, offset);
    Put32(out, static_cast<uint32_t>(e.data.size()));
    offset += static_cast<uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
      std::fprintf(stderr, "mkres: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "mkres: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
