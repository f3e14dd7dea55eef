/*
 * Asks a driver's user-interface library for its device capabilities and prints the answers as
 * text. RunCaps turns the operands into codes, sets up the host's printer, loads the library and
 * calls its DrvDeviceCapabilities for each code. A plain value or an extent is the return value
 * itself; a list is asked for twice, first for its count and then with a buffer. The table
 * kCapabilities drives all of it: names are looked up and listed from its rows, and a row's shape
 * and entry size decide how an answer is decoded.
 */
#include "capsrun.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "filebytes.h"
#include "hostsetup.h"
#include "printjob.h"
#include "prnsetup.h"
#include "uirun.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/forms.h"
#include "winplat/modules.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

using DeviceCapabilitiesProc = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW*);

// The driver's own code of its help hints, and the size of their record.
constexpr WORD kHelpHints = 0x5150;
// Two bytes and three fields of 512 bytes: 2 + 3 * 512 = 1538. The fields begin at 2, 514 and
// 1026, where RunCaps reads them.
constexpr size_t kHelpHintsSize = 1538;

// How an answer is read: kValue and kExtent lie in the return value, kHints is one record counted
// in bytes, and the others are lists of fixed-size entries.
enum class Shape { kValue, kWords, kPoints, kNames, kPairs, kLongs, kExtent, kHints };

struct Capability {
  WORD code;
  const char* name;
  Shape shape;
  // Multiplied by the count to size the buffer the library fills, so it must match what the
  // library writes for one entry; 0 where no buffer is used.
  size_t entryBytes;  // of a list entry
};

// The order here is the order of printing when no operand is given. A name has to be upper case
// and begin with DC_ for CapabilityCode to find it.
const Capability kCapabilities[] = {
    {DC_FIELDS, "DC_FIELDS", Shape::kValue, 0},
    {DC_PAPERS, "DC_PAPERS", Shape::kWords, 2},
    {DC_PAPERSIZE, "DC_PAPERSIZE", Shape::kPoints, 8},
    {DC_MINEXTENT, "DC_MINEXTENT", Shape::kExtent, 0},
    {DC_MAXEXTENT, "DC_MAXEXTENT", Shape::kExtent, 0},
    {DC_BINS, "DC_BINS", Shape::kWords, 2},
    {DC_DUPLEX, "DC_DUPLEX", Shape::kValue, 0},
    {DC_SIZE, "DC_SIZE", Shape::kValue, 0},
    {DC_EXTRA, "DC_EXTRA", Shape::kValue, 0},
    {DC_VERSION, "DC_VERSION", Shape::kValue, 0},
    {DC_DRIVER, "DC_DRIVER", Shape::kValue, 0},
    {DC_BINNAMES, "DC_BINNAMES", Shape::kNames, 48},
    {DC_ENUMRESOLUTIONS, "DC_ENUMRESOLUTIONS", Shape::kPairs, 8},
    {DC_FILEDEPENDENCIES, "DC_FILEDEPENDENCIES", Shape::kNames, 128},
    {DC_TRUETYPE, "DC_TRUETYPE", Shape::kValue, 0},
    {DC_PAPERNAMES, "DC_PAPERNAMES", Shape::kNames, 128},
    {DC_ORIENTATION, "DC_ORIENTATION", Shape::kValue, 0},
    {DC_COPIES, "DC_COPIES", Shape::kValue, 0},
    {DC_BINADJUST, "DC_BINADJUST", Shape::kValue, 0},
    {DC_EMF_COMPLIANT, "DC_EMF_COMPLIANT", Shape::kValue, 0},
    {DC_DATATYPE_PRODUCED, "DC_DATATYPE_PRODUCED", Shape::kValue, 0},
    {DC_COLLATE, "DC_COLLATE", Shape::kValue, 0},
    {DC_MANUFACTURER, "DC_MANUFACTURER", Shape::kValue, 0},
    {DC_MODEL, "DC_MODEL", Shape::kValue, 0},
    {DC_PERSONALITY, "DC_PERSONALITY", Shape::kNames, 64},
    {DC_PRINTRATE, "DC_PRINTRATE", Shape::kValue, 0},
    {DC_PRINTRATEUNIT, "DC_PRINTRATEUNIT", Shape::kValue, 0},
    {DC_PRINTERMEM, "DC_PRINTERMEM", Shape::kValue, 0},
    {DC_MEDIAREADY, "DC_MEDIAREADY", Shape::kNames, 128},
    {DC_STAPLE, "DC_STAPLE", Shape::kValue, 0},
    {DC_PRINTRATEPPM, "DC_PRINTRATEPPM", Shape::kValue, 0},
    {DC_COLORDEVICE, "DC_COLORDEVICE", Shape::kValue, 0},
    {DC_NUP, "DC_NUP", Shape::kLongs, 4},
    {kHelpHints, "help hints", Shape::kHints, 1},
};

// Null for a code outside the table; RunCaps then prints the answer as a plain number, so the list
// code further down has a row to rely on.
const Capability* Find(WORD code) {
  for (const Capability& c : kCapabilities) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

// The cast to unsigned char matters: toupper is undefined for the negative values a plain char can
// hold.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Format(const char* format, double a, double b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// A name that fills its field has no ending zero, so the search stops at the field's width.
std::string Narrow(const char16_t* text, size_t chars) {
  size_t n = 0;
  while (n < chars && text[n] != 0) ++n;
  return winplat::Utf16ToUtf8(std::u16string_view(text, n));
}

}  // namespace

// A number is taken as it is, even one the table does not hold, as long as it lies between 0 and
// 65535. One too large for an int fails to parse, goes on to the name search and ends as -1 there.
int CapabilityCode(const std::string& text) {
  int number = 0;
  const char* end = text.data() + text.size();
  if (auto [ptr, ec] = std::from_chars(text.data(), end, number); ec == std::errc() && ptr == end)
    return number >= 0 && number <= 0xFFFF ? number : -1;
  std::string wanted = Upper(text);
  // "papers" becomes "DC_PAPERS", while "help hints" becomes "DC_HELP HINTS", which matches no
  // row.
  if (wanted.rfind("DC_", 0) != 0) wanted = "DC_" + wanted;
  for (const Capability& c : kCapabilities) {
    if (wanted == c.name) return c.code;
  }
  return -1;
}

std::vector<std::string> CapabilityNames() {
  std::vector<std::string> names;
  for (const Capability& c : kCapabilities) {
    const std::string name = c.name;
    // A name without the prefix could not be typed, since CapabilityCode puts DC_ before it; it is
    // left out of the list.
    if (name.rfind("DC_", 0) != 0) continue;
    std::string word = name.substr(3);
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.push_back(word);
  }
  return names;
}

std::string UnknownCapability(const std::string& text) {
  std::string names;
  for (const std::string& name : CapabilityNames()) names += (names.empty() ? "" : ", ") + name;
  return "unknown capability '" + text + "': caps knows " + names +
         " (with or without DC_, in any case) or a number from 0 to 65535";
}

// Text is appended to *out only after the last check that can fail, so a false return leaves *out
// as it was.
bool RunCaps(const Options& options, const std::string& modelFile, const std::string& uiLibrary, std::string* out,
             std::string* error) {
  // All operands are resolved before the printer is set up, so a misspelt one ends the command
  // before any of that work.
  std::vector<WORD> codes;
  for (const std::string& operand : options.operands) {
    const int code = CapabilityCode(operand);
    if (code < 0) {
      *error = UnknownCapability(operand);
      return false;
    }
    codes.push_back(static_cast<WORD>(code));
  }
  if (codes.empty()) {
    for (const Capability& c : kCapabilities) codes.push_back(c.code);
  }

  // The DEVMODE to start from.
  std::vector<uint8_t> devMode;
  // Without a file the vector stays empty, and the library is later given a null DEVMODE.
  if (!options.devmode.empty() && !ReadDevModeFile(options.devmode, &devMode, error)) return false;

  {
    HostClasses classes;
    if (!SetUpHostPrinter(options, modelFile, uiLibrary, error)) return false;
  }
  // The resolutions the model's quality codes stand for, as its resolution list pairs them; none when the
  // model does not read (the library then says why).
  std::map<int32_t, std::string> qualityDpi;
  {
    const std::vector<uint8_t> model = ReadFileBytes(modelFile);
    HostClasses classes;
    std::string ignored;
    // The callback may be given a null printer. It copies what it needs into strings, so nothing
    // of the settings is used after it returns.
    ReadPrinterSettings(kPrinterName, model, &ignored, [&](GObject* printer) {
      GObject* list = printer != nullptr ? printer->FindById(attrid::kResolutionList) : nullptr;
      if (list == nullptr) return;
      std::unique_ptr<GIterator> it = list->CreateIterator();
      // A row counts only if it has all three attributes; a later row with the same quality code
      // replaces the earlier one.
      while (it->Next()) {
        auto* quality = FindKind<GValueAttribute>(it->Current(), attrid::kQualityCode);
        auto* x = FindKind<GValueAttribute>(it->Current(), attrid::kResolutionX);
        auto* y = FindKind<GValueAttribute>(it->Current(), attrid::kResolutionY);
        if (quality != nullptr && x != nullptr && y != nullptr)
          qualityDpi[quality->GetValue()] = std::to_string(x->GetValue()) + " x " + std::to_string(y->GetValue()) + " dpi";
      }
    });
  }
  HMODULE library = LoadLibraryW(winplat::Utf8ToUtf16(uiLibrary).c_str());
  if (library == nullptr) {
    *error = "cannot load the user-interface library " + uiLibrary + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  auto caps = reinterpret_cast<DeviceCapabilitiesProc>(GetProcAddress(library, "DrvDeviceCapabilities"));
  if (caps == nullptr) {
    FreeLibrary(library);
    *error = "the library " + uiLibrary + " has no DrvDeviceCapabilities";
    return false;
  }
  std::u16string name = kPrinterName;
  HANDLE printer = nullptr;
  // A failed open does not end the command: the library is asked with a null handle, and paper
  // names go without their notes on forms.
  if (!OpenPrinterW(name.data(), &printer, nullptr)) printer = nullptr;
  // Points into devMode's storage, so the vector must not change size while queries are made.
  auto* dm = devMode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devMode.data());
  const auto ask = [&](WORD code, void* output) {
    // The function returns an unsigned DWORD; as a LONG, its failure value 0xFFFFFFFF becomes -1
    // and the test for a negative count works.
    return static_cast<LONG>(caps(printer, name.data(), code, output, dm));
  };
  // A loaded driver has a version; without one the library found no context for the printer, which here
  // means that it refused the driver data file (its debug output says why).
  if (ask(DC_DRIVER, nullptr) == 0) {
    if (printer != nullptr) ClosePrinter(printer);
    FreeLibrary(library);
    *error = "the user-interface library did not load the driver data file " + modelFile +
             " (WINPLAT_DEBUG_OUTPUT=1 shows its reason)";
    return false;
  }

  std::string& text = *out;
  text += "printer: Trevan " + HostPrinterModel(options) + "\n";
  for (WORD code : codes) {
    const Capability* known = Find(code);
    const std::string label = known != nullptr ? known->name : "code " + std::to_string(code);
    // Without a buffer the call gives the value itself, or the number of entries of a list.
    const LONG count = ask(code, nullptr);
    text += label + " (" + std::to_string(code) + "): ";
    if (count < 0) {
      text += "not supported\n";
      continue;
    }
    const Shape shape = known != nullptr ? known->shape : Shape::kValue;
    if (shape == Shape::kValue) {
      text += std::to_string(count) + (code == DC_PRINTERMEM ? " MB" : "") + "\n";
      continue;
    }
    if (shape == Shape::kExtent) {
      // Width in the low 16 bits and length in the high 16, both in tenths of a millimetre:
      // 0x0B9A0834 holds 2100 and 2970 and prints as 210.0 x 297.0 mm.
      const auto value = static_cast<uint32_t>(count);
      text += Format("%.1f x %.1f mm\n", (value & 0xFFFF) / 10.0, (value >> 16) / 10.0);
      continue;
    }
    // A list: exactly as many entries as the count says.
    const size_t entries = static_cast<size_t>(count);
    // 64-bit elements keep the entries aligned. The size is rounded up and one element is added,
    // so the buffer exists even for a count of 0: three 2-byte entries take (6 + 7) / 8 + 1 = 2
    // elements, or 16 bytes.
    std::vector<uint64_t> storage((entries * known->entryBytes + 7) / 8 + 1);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
    ask(code, bytes);
    text += std::to_string(count) + (shape == Shape::kHints ? " bytes\n" : "\n");
    for (size_t i = 0; i < entries && shape != Shape::kHints; ++i) {
      const uint8_t* entry = bytes + i * known->entryBytes;
      std::string line;
      switch (shape) {
        case Shape::kWords: {
          WORD word = 0;
          std::memcpy(&word, entry, sizeof word);
          line = std::to_string(word);
          break;
        }
        case Shape::kPoints: {
          int32_t point[2];
          std::memcpy(point, entry, sizeof point);
          // Tenths of a millimetre again, but as two 32-bit numbers: 2159 and 2794 print as 215.9
          // x 279.4 mm.
          line = Format("%.1f x %.1f mm", point[0] / 10.0, point[1] / 10.0);
          if (point[0] == 0 && point[1] == 0) line += " (no size set)";
          break;
        }
        case Shape::kNames: {
          const auto* chars = reinterpret_cast<const char16_t*>(entry);
          line = "\"" + Narrow(chars, known->entryBytes / 2) + "\"";
          // A paper that is a spooler form of the driver's (not one of the server's own) was added when the
          // printer was installed; one of the user's is a size saved in the Custom Paper Size dialog. Both
          // stay when the printer is removed: forms belong to the server.
          if (code == DC_PAPERNAMES && printer != nullptr) {
            // The same cut as in Narrow, kept in UTF-16 because GetFormW looks the form up by this
            // name.
            std::u16string formName(chars, std::find(chars, chars + known->entryBytes / 2, u'\0'));
            // 512 bytes for the record and the name string stored behind it. When GetFormW fails,
            // as for a paper that is no form, the line simply gets no note.
            std::vector<uint64_t> form(64);
            DWORD needed = 0;
            if (GetFormW(printer, formName.data(), 1, reinterpret_cast<LPBYTE>(form.data()),
                         static_cast<DWORD>(form.size() * sizeof(uint64_t)), &needed)) {
              const DWORD flags = reinterpret_cast<const FORM_INFO_1W*>(form.data())->Flags;
              // The flags are compared whole, not bit by bit: FORM_USER is 0, which a bit test
              // could not detect.
              if (flags == FORM_PRINTER) line += " (added at installation)";
              if (flags == FORM_USER) line += " (a size the user saved)";
            }
          }
          break;
        }
        case Shape::kPairs: {
          int32_t pair[2];
          std::memcpy(pair, entry, sizeof pair);
          line = std::to_string(pair[0]) + " x " + std::to_string(pair[1]);
          // Negative entries are print quality codes (draft to best), not dots per inch.
          if (pair[0] < 0 && pair[0] == pair[1]) {
            // With -4 paired with "600 x 600 dpi" in the map, the entry -4, -4 prints as "-4 x -4
            // (print quality code: 600 x 600 dpi)"; a code the map lacks is still marked, without
            // a resolution.
            const auto dpi = qualityDpi.find(pair[0]);
            line += dpi != qualityDpi.end() ? " (print quality code: " + dpi->second + ")" : " (print quality code)";
          }
          break;
        }
        case Shape::kLongs: {
          int32_t value = 0;
          std::memcpy(&value, entry, sizeof value);
          line = std::to_string(value);
          break;
        }
        // Values and extents were printed above and hints skip the loop, so none of the remaining
        // shapes arrives here.
        default:
          break;
      }
      text += "  " + line + "\n";
    }
    // A shorter record would end before the last field does, so then only its byte count is
    // printed.
    if (shape == Shape::kHints && entries >= kHelpHintsSize) {
      // A field that fills its 512 bytes has no ending zero; the limit keeps the one at 2 from
      // running on into the one at 514.
      const auto field = [&](size_t at) { return std::string(reinterpret_cast<const char*>(bytes + at), strnlen(reinterpret_cast<const char*>(bytes + at), 512)); };
      text += "  product \"" + field(2) + "\", help file \"" + field(514) + "\", section \"" + field(1026) + "\"\n";
    }
  }
  // The library goes last, after the final query, because caps points into its code.
  if (printer != nullptr) ClosePrinter(printer);
  FreeLibrary(library);
  return true;
}

}  // namespace drvhost
