/*
 * Turns the text of a PostScript job into glyph outlines that can be compared as numbers.
 * Type1Glyphs drives the rest: Type1Sections cuts out the hexadecimal font data and decrypts it,
 * then each glyph entry in the plain text is decrypted a second time under the charstring key and
 * split into commands by ParseCharstring. Those commands are replayed with a running point to get
 * the bounds, side bearing, advance and contour count. Nothing is kept between calls.
 */
#include "support/type1_reader.h"

#include <algorithm>
#include <cstdlib>

namespace drvtest {

// The running key depends on the encrypted bytes before it, so the lead bytes have to be decrypted
// too and can be dropped only afterwards.
std::vector<uint8_t> Type1Decrypt(const std::vector<uint8_t>& bytes, uint16_t key, size_t skip) {
  std::vector<uint8_t> plain;
  uint16_t r = key;
  for (uint8_t c : bytes) {
    plain.push_back(static_cast<uint8_t>(c ^ (r >> 8)));
    // The unsigned constants keep the product out of signed overflow, and the cast keeps its low
    // 16 bits. With key 4330 and c = 16 the plain byte is 16 ^ 16 = 0 and the next r is 48945.
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  // Input shorter than skip gives an empty result instead of an erase past the end.
  plain.erase(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(std::min(skip, plain.size())));
  return plain;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A line of exactly 64 zeros ends the encrypted data.
const std::string kZeros(64, '0');

}  // namespace

std::vector<std::string> Type1Sections(std::string_view job) {
  std::vector<std::string> sections;
  size_t at = 0;
  while (true) {
    const size_t a = job.find("DefineNewType1Font\r\n", at);
    const size_t b = job.find("currentfile eexec\r\n", at);
    // npos is the largest size_t, so min picks the earlier marker and gives npos only when both
    // are absent.
    size_t start = std::min(a, b);
    if (start == std::string_view::npos) break;
    start = job.find("\r\n", start) + 2;
    std::vector<uint8_t> bytes;
    size_t line = start;
    while (line < job.size()) {
      size_t end = job.find("\r\n", line);
      if (end == std::string_view::npos) end = job.size();
      const std::string_view text = job.substr(line, end - line);
      if (text == kZeros || text.empty()) break;
      for (size_t i = 0; i + 1 < text.size(); i += 2) {
        // An invalid digit drops the rest of its line only; decoding goes on with the next line.
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
      }
      line = end + 2;
    }
    const std::vector<uint8_t> plain = Type1Decrypt(bytes, 55665);
    sections.emplace_back(plain.begin(), plain.end());
    // The search resumes where the data stopped. If the job ended inside the data, this lies past
    // its end and the next find returns npos.
    at = line;
  }
  return sections;
}

// Numbers pile up until a command byte takes them all as its operands, in the order they were
// pushed.
bool ParseCharstring(const std::vector<uint8_t>& bytes, std::vector<Type1Command>& commands) {
  commands.clear();
  std::vector<int32_t> stack;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t v = bytes[i];
    if (v >= 32) {
      if (v <= 246) {
        // One byte holds -107 to 107: 100 gives -39.
        stack.push_back(v - 139);
      } else if (v <= 250) {
        if (i + 1 >= bytes.size()) return false;
        // Two bytes hold 108 to 1131: 248, 10 gives 256 + 10 + 108 = 374.
        stack.push_back((v - 247) * 256 + bytes[++i] + 108);
      } else if (v <= 254) {
        if (i + 1 >= bytes.size()) return false;
        // The negative mirror, -108 to -1131: 252, 10 gives -374.
        stack.push_back(-(v - 251) * 256 - bytes[++i] - 108);
      } else {
        if (i + 4 >= bytes.size()) return false;
        // Byte 255 leads a 32-bit big-endian number in two's complement.
        const uint32_t u = static_cast<uint32_t>(bytes[i + 1]) << 24 | static_cast<uint32_t>(bytes[i + 2]) << 16 |
                           static_cast<uint32_t>(bytes[i + 3]) << 8 | bytes[i + 4];
        stack.push_back(static_cast<int32_t>(u));
        i += 4;
      }
      continue;
    }
    std::string name;
    switch (v) {
      case 4: name = "vmoveto"; break;
      case 5: name = "rlineto"; break;
      case 6: name = "hlineto"; break;
      case 7: name = "vlineto"; break;
      case 8: name = "rrcurveto"; break;
      case 9: name = "closepath"; break;
      case 13: name = "hsbw"; break;
      case 14: name = "endchar"; break;
      case 21: name = "rmoveto"; break;
      case 22: name = "hmoveto"; break;
      case 12:
        if (i + 1 >= bytes.size()) return false;
        // Byte 12 is an escape: the byte after it is consumed even when the command is unknown, or
        // it would be read as a number or command.
        name = bytes[++i] == 7 ? "sbw" : "?";
        break;
      default: name = "?"; break;
    }
    commands.push_back({name, stack});
    stack.clear();
  }
  // Numbers left without a command mean the charstring was cut short.
  return stack.empty();
}

std::map<std::string, Type1Glyph> Type1Glyphs(std::string_view job) {
  std::map<std::string, Type1Glyph> glyphs;
  for (const std::string& section : Type1Sections(job)) {
    size_t at = 0;
    while ((at = section.find("/G", at)) != std::string::npos) {
      const size_t space = section.find(' ', at);
      if (space == std::string::npos) break;
      const std::string name = section.substr(at + 1, space - at - 1);
      char* end = nullptr;
      const long length = std::strtol(section.c_str() + space + 1, &end, 10);
      // Only a name followed by a length and " RD " is a charstring entry; other text that starts
      // with "/G" is stepped over.
      if (end == nullptr || std::string_view(end).substr(0, 4) != " RD ") {
        at = space;
        continue;
      }
      const size_t data = static_cast<size_t>(end - section.c_str()) + 4;
      if (length < 4 || data + static_cast<size_t>(length) > section.size()) break;
      const std::vector<uint8_t> encrypted(section.begin() + static_cast<std::ptrdiff_t>(data),
                                           section.begin() + static_cast<std::ptrdiff_t>(data + length));
      // Moving past the binary data before parsing keeps a "/G" inside it from matching, and lets
      // a charstring that fails be skipped.
      at = data + static_cast<size_t>(length);
      Type1Glyph glyph;
      if (!ParseCharstring(Type1Decrypt(encrypted, 4330), glyph.commands)) continue;
      int32_t x = 0, y = 0;
      auto point = [&](int32_t px, int32_t py) {
        // The first point sets the bounds, so an outline away from (0, 0) does not include it by
        // default.
        if (!glyph.has_points) {
          glyph.x_min = glyph.x_max = px;
          glyph.y_min = glyph.y_max = py;
          glyph.has_points = true;
        }
        glyph.x_min = std::min(glyph.x_min, px);
        glyph.x_max = std::max(glyph.x_max, px);
        glyph.y_min = std::min(glyph.y_min, py);
        glyph.y_max = std::max(glyph.y_max, py);
      };
      for (const Type1Command& c : glyph.commands) {
        const std::vector<int32_t>& o = c.operands;
        if (c.name == "sbw" && o.size() == 4) {
          glyph.side_bearing = o[0];
          glyph.advance = o[2];
          x = o[0];
          y = o[1];
        } else if (c.name == "hsbw" && o.size() == 2) {
          glyph.side_bearing = x = o[0];
          glyph.advance = o[1];
        } else if ((c.name == "rmoveto" || c.name == "rlineto") && o.size() == 2) {
          x += o[0];
          y += o[1];
          point(x, y);
        } else if ((c.name == "hmoveto" || c.name == "hlineto") && o.size() == 1) {
          x += o[0];
          point(x, y);
        } else if ((c.name == "vmoveto" || c.name == "vlineto") && o.size() == 1) {
          y += o[0];
          point(x, y);
        } else if (c.name == "rrcurveto" && o.size() == 6) {
          // Operands are three relative steps: two control points, then the end point. The bounds
          // can therefore be wider than the curve itself.
          for (int k = 0; k < 3; ++k) {
            x += o[static_cast<size_t>(2 * k)];
            y += o[static_cast<size_t>(2 * k + 1)];
            point(x, y);
          }
        } else if (c.name == "closepath") {
          ++glyph.contours;
        }
      }
      // A name that occurs again replaces the earlier glyph.
      glyphs[name] = std::move(glyph);
    }
  }
  return glyphs;
}

}  // namespace drvtest
