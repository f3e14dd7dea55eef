#pragma once
// The printer's resident fonts, as the host sets them up: the driver knows no built-in fonts of its own,
// so a font-list file of the printer's first ROM add-on stands in for them.
#include <cstdint>
#include <string>
#include <vector>

class GDriverContext;

namespace drvhost {

// The bare name of the font-list file in the driver folder, as printer data "ROMAddOnFonts1" names it.
inline constexpr char16_t kResidentFontList[] = u"t5150rom.fls";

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

// Writes the font-list file into the driver folder (native path) and names it for the printer's first
// ROM add-on; false when the file cannot be written.
bool InstallResidentFontList(GDriverContext& context, const std::string& driverFolder);

// As the user-interface library's document event and the graphics library's device do before a job:
// brings the store "AddedFonts" up to date and puts its lists into the model.
void TakeAddedFonts(GDriverContext& context);

}  // namespace drvhost
