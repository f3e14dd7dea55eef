#pragma once
// Reads back the Type 1 fonts of a PostScript job: the eexec sections (hexadecimal lines after
// "DefineNewType1Font" or "currentfile eexec", up to the zero lines) decrypted, the charstrings in them
// decrypted and parsed, and each glyph's outline traced from its commands.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace drvtest {

// Decrypts bytes with the key of the Type 1 format (55665 for eexec, 4330 for charstrings) and drops
// the `skip` lead bytes.
std::vector<uint8_t> Type1Decrypt(const std::vector<uint8_t>& bytes, uint16_t key, size_t skip = 4);

// The decrypted eexec sections of the job, in order.
std::vector<std::string> Type1Sections(std::string_view job);

struct Type1Command {
  std::string name;  // "sbw", "rmoveto", ..., "closepath", "endchar"; "?" for an unknown one
  std::vector<int32_t> operands;
};

// The commands of a charstring (already decrypted, lead bytes dropped); false when it is malformed.
bool ParseCharstring(const std::vector<uint8_t>& bytes, std::vector<Type1Command>& commands);

struct Type1Glyph {
  std::vector<Type1Command> commands;
  int32_t side_bearing = 0;
  int32_t advance = 0;
  int32_t contours = 0;
  // The bounds of every point the outline passes through or is pulled to.
  int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  bool has_points = false;
};

// The glyphs of the sections by name ("G41"); a charstring that does not parse is left out.
std::map<std::string, Type1Glyph> Type1Glyphs(std::string_view job);

}  // namespace drvtest
