#pragma once
// The printer's resident fonts, as the host sets them up: the driver knows no built-in fonts of its own,
// so a font-list file of the printer's first ROM add-on stands in for them, put in place as an installer
// puts it (the file in the printer's driver folder, named in printer data "ROMAddOnFonts1"); the drivers
// take it into the model themselves when a document starts.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drvhost {

// The name of the font-list file in the driver folder.
inline constexpr char16_t kResidentFontList[] = u"t5150rom.fls";
// The printer-data value that names the font-list file of the printer's first ROM add-on.
inline constexpr char16_t kResidentFontListValue[] = u"ROMAddOnFonts1";

// One font of the list: the typeface name the job's fonts are compared with and the text that selects
// the printer's font.
struct ResidentFont {
  std::string typefaceName;
  std::string selection;
};
// The two scalable fonts the printer is taken to have: one selected by its PCL XL font name (16
// characters, padded with blanks), one by a PCL selection with the placeholders "#HEIGHT" and "#PITCH".
const std::vector<ResidentFont>& ResidentFonts();

// The font-list file of the resident fonts.
std::vector<uint8_t> ResidentFontListFile();

// Writes the font-list file into the driver folder (native path) and names it, by its full Windows path,
// in the printer data of the printer through a handle with all access (the driver libraries resolve a bare
// name in the folder they were loaded from, which on this host is not the printer's driver folder). False,
// with a one-line message, when the file cannot be written or the printer's data refuses the name.
bool InstallResidentFontList(const std::u16string& printerName, const std::string& driverFolder, std::string* error);

// A copy of a TrueType font file (not a collection) that names its face `family`: the family and full
// names (name ids 1 and 4) say it, the unique and PostScript names (3 and 6) are made of it, and the
// typographic names (16, 17) are left out; the other names, tables and glyphs stay as they were, and the
// checksums of the tables and of the file are made anew. Empty when the file does not read as a TrueType
// font or its names do not fit.
std::vector<uint8_t> RenamedFontFile(std::span<const uint8_t> file, std::u16string_view family);

// The faces an application asks for the resident fonts by, as a workstation has them installed: a copy of
// DejaVu Sans Mono under each resident typeface name, added to the engine as the process's private fonts
// (once: later calls answer as the first did). False, with a one-line message, when one cannot be added.
bool AddResidentFaces(std::string* error);

}  // namespace drvhost
