// mkres: compiles a resource script into the resource file that the platform loads as a data-only
// module (layout in winplat/resformat.h).
//
// Script, one statement a line; '#' starts a comment line; texts are double-quoted UTF-8 with \" for a
// quote, \n for a line break and \\ for a backslash (a backslash before any other character stands for
// that character):
//   language <number>              language of the strings that follow (default 1033)
//   string <id> "<text>"           a string-table entry
//   version <a>.<b>.<c>.<d>        file and product version of the version block
//   translation <language> <code page>
//   value <name> "<text>"          a version string, under the first translation
//   dialog <id> <x> <y> <width> <height> "<caption>" [styles]
//                                  a dialog template (dialog units); its controls follow, one a line:
//   control <class> <id> <x> <y> <width> <height> "<text>" [styles]
//   end                            ends the dialog's controls
//   bitmap <id> "<file>"           a bitmap from a .bmp file (relative to the script's folder)
//   cursor <id> <x> <y> "<file>"   a cursor: its hot spot and its bitmap from a .bmp file
//
// Styles are names (WS_TABSTOP, BS_AUTOCHECKBOX, CBS_DROPDOWNLIST, UDS_SETBUDDYINT, ...) or numbers; a
// name with '-' in front takes the style away. Controls start with WS_CHILD | WS_VISIBLE, dialogs with
// WS_POPUP | WS_CAPTION.
//
// Usage: mkres <script> <output file>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "winplat/commctrl.h"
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

// The quoted text that starts at `at` in the line; false when it is not closed. *end takes the position
// after the closing quote.
bool Quoted(const std::string& line, size_t at, std::string& text, size_t* end = nullptr) {
  at = line.find('"', at);
  if (at == std::string::npos) return false;
  text.clear();
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      text += line[i] == 'n' ? '\n' : line[i];
    } else if (line[i] == '"') {
      if (end != nullptr) *end = i + 1;
      return true;
    } else {
      text += line[i];
    }
  }
  return false;
}

// Style names of the script.
const std::map<std::string, uint32_t>& StyleNames() {
  static const std::map<std::string, uint32_t> names = {
      {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD}, {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED},
      {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER}, {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL},
      {"WS_SYSMENU", WS_SYSMENU}, {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP}, {"DS_MODALFRAME", DS_MODALFRAME},
      {"DS_SETFONT", DS_SETFONT}, {"DS_CONTROL", DS_CONTROL},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
      {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
      {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
      {"BS_OWNERDRAW", BS_OWNERDRAW}, {"BS_NOTIFY", BS_NOTIFY},
      {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_ICON", SS_ICON},
      {"SS_OWNERDRAW", SS_OWNERDRAW}, {"SS_BITMAP", SS_BITMAP}, {"SS_NOTIFY", SS_NOTIFY},
      {"ES_LEFT", ES_LEFT}, {"ES_MULTILINE", ES_MULTILINE}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
      {"ES_READONLY", ES_READONLY}, {"ES_NUMBER", ES_NUMBER},
      {"CBS_SIMPLE", CBS_SIMPLE}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
      {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED}, {"CBS_OWNERDRAWVARIABLE", CBS_OWNERDRAWVARIABLE},
      {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL}, {"CBS_SORT", CBS_SORT}, {"CBS_HASSTRINGS", CBS_HASSTRINGS},
      {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT}, {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED},
      {"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE}, {"LBS_HASSTRINGS", LBS_HASSTRINGS},
      {"LBS_WANTKEYBOARDINPUT", LBS_WANTKEYBOARDINPUT},
      {"SBS_HORZ", SBS_HORZ}, {"SBS_VERT", SBS_VERT},
      {"UDS_WRAP", UDS_WRAP}, {"UDS_SETBUDDYINT", UDS_SETBUDDYINT}, {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
      {"UDS_ALIGNLEFT", UDS_ALIGNLEFT}, {"UDS_AUTOBUDDY", UDS_AUTOBUDDY}, {"UDS_ARROWKEYS", UDS_ARROWKEYS},
      {"UDS_HORZ", UDS_HORZ}, {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
      {"TBS_AUTOTICKS", TBS_AUTOTICKS}, {"TBS_VERT", TBS_VERT}, {"TBS_HORZ", TBS_HORZ}, {"TBS_NOTICKS", TBS_NOTICKS},
  };
  return names;
}

// Adds the styles written after `at` to `style`; false on a word that is no style.
bool Styles(const std::string& line, size_t at, uint32_t& style) {
  std::istringstream words(line.substr(std::min(at, line.size())));
  std::string word;
  while (words >> word) {
    const bool remove = word[0] == '-';
    if (remove) word.erase(0, 1);
    uint32_t value = 0;
    auto it = StyleNames().find(word);
    if (it != StyleNames().end()) {
      value = it->second;
    } else {
      char* end = nullptr;
      const unsigned long number = std::strtoul(word.c_str(), &end, 0);
      if (word.empty() || end == nullptr || *end != 0 || number > 0xFFFFFFFFul) return false;
      value = static_cast<uint32_t>(number);
    }
    if (remove) style &= ~value;
    else style |= value;
  }
  return true;
}

// The packed bitmap of a .bmp file (its 14-byte file header dropped, its rows taken from the offset the
// header gives); empty when the file is not a bitmap of the kind the resource file holds.
std::vector<uint8_t> PackedBitmap(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(file[at]) | (static_cast<uint32_t>(file[at + 1]) << 8) |
           (static_cast<uint32_t>(file[at + 2]) << 16) | (static_cast<uint32_t>(file[at + 3]) << 24);
  };
  if (file.size() < 14 + rf::kDibHeaderSize || file[0] != 'B' || file[1] != 'M' || u32(14) != rf::kDibHeaderSize) return {};
  const uint32_t bitsAt = u32(10);
  const auto width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
  const uint32_t bits = static_cast<uint32_t>(file[28] | (file[29] << 8));
  if (width <= 0 || height == 0 || bits == 0 || bitsAt < 14 + rf::kDibHeaderSize || bitsAt > file.size()) return {};
  const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
  const uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
  if (stride * rows > file.size() - bitsAt) return {};
  std::vector<uint8_t> out(file.begin() + 14, file.begin() + bitsAt);
  out.insert(out.end(), file.begin() + bitsAt, file.begin() + static_cast<std::ptrdiff_t>(bitsAt + stride * rows));
  for (int i = 0; i < 4; ++i) out[20 + i] = 0;  // biSizeImage: the rows that follow
  return out;
}

std::string Folder(const std::string& script) {
  const size_t slash = script.find_last_of('/');
  return slash == std::string::npos ? std::string() : script.substr(0, slash + 1);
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
  Entry* dialog = nullptr;  // the dialog whose controls follow
  uint16_t dialogItems = 0;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == '#') continue;
    std::string text;
    std::u16string wide;
    // Inside a dialog only its controls and its end (so that `dialog` stays the last entry).
    if (dialog != nullptr && keyword != "control" && keyword != "end")
      return Fail(script, number, "a dialog's controls end with end");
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
    } else if (keyword == "dialog") {
      if (dialog != nullptr) return Fail(script, number, "dialog inside a dialog");
      unsigned long id = 0;
      int x = 0, y = 0, cx = 0, cy = 0;
      size_t end = 0;
      uint32_t style = WS_POPUP | WS_CAPTION;
      if (!(words >> id >> x >> y >> cx >> cy) || id == 0 || id > 0xFFFF) return Fail(script, number, "bad dialog");
      if (!Quoted(line, static_cast<size_t>(words.tellg()), text, &end) || !Utf16(text, wide))
        return Fail(script, number, "bad caption");
      if (!Styles(line, end, style)) return Fail(script, number, "bad style");
      entries.push_back(Entry{rf::kTypeDialog, static_cast<uint16_t>(id), language, {}});
      dialog = &entries.back();
      dialogItems = 0;
      Put32(dialog->data, style);
      for (int v : {x, y, cx, cy}) Put16(dialog->data, static_cast<uint16_t>(static_cast<int16_t>(v)));
      Put16(dialog->data, 0);  // item count, patched at the end
      Put16(dialog->data, static_cast<uint32_t>(wide.size()));
      PutText(dialog->data, wide);
    } else if (keyword == "control") {
      if (dialog == nullptr) return Fail(script, number, "control outside a dialog");
      std::string className;
      unsigned long id = 0;
      int x = 0, y = 0, cx = 0, cy = 0;
      size_t end = 0;
      uint32_t style = WS_CHILD | WS_VISIBLE;
      std::u16string wideClass;
      if (!(words >> className >> id >> x >> y >> cx >> cy) || id > 0xFFFF || !Utf16(className, wideClass))
        return Fail(script, number, "bad control");
      if (!Quoted(line, static_cast<size_t>(words.tellg()), text, &end) || !Utf16(text, wide))
        return Fail(script, number, "bad text");
      if (!Styles(line, end, style)) return Fail(script, number, "bad style");
      if (dialogItems == 0xFFFF) return Fail(script, number, "too many controls");
      ++dialogItems;
      Put32(dialog->data, style);
      for (int v : {x, y, cx, cy}) Put16(dialog->data, static_cast<uint16_t>(static_cast<int16_t>(v)));
      Put16(dialog->data, static_cast<uint32_t>(id));
      Put16(dialog->data, static_cast<uint32_t>(wideClass.size()));
      Put16(dialog->data, static_cast<uint32_t>(wide.size()));
      PutText(dialog->data, wideClass);
      PutText(dialog->data, wide);
    } else if (keyword == "end") {
      if (dialog == nullptr) return Fail(script, number, "end outside a dialog");
      dialog->data[12] = static_cast<uint8_t>(dialogItems);
      dialog->data[13] = static_cast<uint8_t>(dialogItems >> 8);
      dialog = nullptr;
    } else if (keyword == "bitmap" || keyword == "cursor") {
      unsigned long id = 0, x = 0, y = 0;
      if (!(words >> id) || id == 0 || id > 0xFFFF) return Fail(script, number, "bad id");
      if (keyword == "cursor" && !(words >> x >> y)) return Fail(script, number, "bad hot spot");
      if (!Quoted(line, static_cast<size_t>(words.tellg()), text)) return Fail(script, number, "bad file name");
      const std::vector<uint8_t> bitmap = PackedBitmap(text[0] == '/' ? text : Folder(script) + text);
      if (bitmap.empty()) return Fail(script, number, "not a bitmap with a 40-byte header");
      Entry entry{keyword == "bitmap" ? rf::kTypeBitmap : rf::kTypeCursor, static_cast<uint16_t>(id), 0, {}};
      if (keyword == "cursor") {
        const int32_t width = static_cast<int32_t>(bitmap[4] | (bitmap[5] << 8) | (bitmap[6] << 16) | (bitmap[7] << 24));
        if (x > 0xFFFF || y > 0xFFFF || static_cast<int64_t>(x) >= width) return Fail(script, number, "hot spot outside");
        Put16(entry.data, static_cast<uint32_t>(x));
        Put16(entry.data, static_cast<uint32_t>(y));
      }
      entry.data.insert(entry.data.end(), bitmap.begin(), bitmap.end());
      entries.push_back(std::move(entry));
    } else {
      return Fail(script, number, "unknown statement");
    }
  }
  if (dialog != nullptr) return Fail(script, 0, "a dialog without end");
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
