/*
 * Splits a PCL 5 job into tokens and decodes the raster rows they carry. Pcl5Tokenize walks the
 * bytes once, switching between PCL, PJL and QX-GL/2 reading as escapes tell it to, and stops at
 * the first fault with an error and offset. Tests then search the tokens by name, compare them as
 * text lines, or pass them to Pcl5ReadRaster. That rebuilds the rows with the PackBits and delta
 * row decoders, carrying a seed row from one row to the next.
 */
#include "pcl5_tokenizer.h"

#include <cstdio>
#include <cstdlib>

namespace drvtest {
namespace {

constexpr uint8_t kEsc = 27;

bool IsValueChar(uint8_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
bool IsGl2ArgChar(uint8_t c) { return IsValueChar(c) || c == ',' || c == ' '; }
bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

// A command without a value counts as 0.
double Pcl5Token::Number() const { return value.empty() ? 0.0 : std::strtod(value.c_str(), nullptr); }

// A token named *bW with value 3 and three data bytes reads "*bW 3 [3 bytes]"; the bytes
// themselves are left out.
std::string Pcl5Token::Text() const {
  switch (kind) {
    case Kind::kEscape: return "ESC " + name;
    case Kind::kCommand: {
      std::string text = name;
      if (!value.empty()) text += " " + value;
      if (!data.empty()) text += " [" + std::to_string(data.size()) + " bytes]";
      return text;
    }
    case Kind::kGl2: return "GL " + name + value;
    case Kind::kPjl: return "PJL " + value;
    case Kind::kUel: return "UEL";
    case Kind::kControl: return name == "\x0c" ? "FF" : "CTRL " + std::to_string(static_cast<uint8_t>(name[0]));
    case Kind::kText: return "TEXT " + value;
  }
  return {};
}

std::vector<std::string> Pcl5Tokens::Lines() const {
  std::vector<std::string> lines;
  for (const Pcl5Token& t : tokens) lines.push_back(t.Text());
  return lines;
}

std::vector<size_t> Pcl5Tokens::FindAll(const std::string& name) const {
  std::vector<size_t> found;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Pcl5Token& t = tokens[i];
    // Only these kinds are matched, so a UEL is not found under its name %X, nor are text, PJL or
    // control tokens.
    if ((t.kind == Pcl5Token::Kind::kCommand || t.kind == Pcl5Token::Kind::kGl2 ||
         t.kind == Pcl5Token::Kind::kEscape) &&
        t.name == name)
      found.push_back(i);
  }
  return found;
}

// A start beyond the last token simply finds nothing, so a caller can continue from one past its
// last hit.
std::optional<size_t> Pcl5Tokens::Find(const std::string& name, size_t from) const {
  for (size_t i = from; i < tokens.size(); ++i) {
    const Pcl5Token& t = tokens[i];
    if ((t.kind == Pcl5Token::Kind::kCommand || t.kind == Pcl5Token::Kind::kGl2 ||
         t.kind == Pcl5Token::Kind::kEscape) &&
        t.name == name)
      return i;
  }
  return std::nullopt;
}

Pcl5Tokens Pcl5Tokenize(std::span<const uint8_t> b) {
  Pcl5Tokens out;
  const size_t n = b.size();
  size_t i = 0;
  // These two modes decide how bytes outside escapes are read. Escapes are tested first and so are
  // recognised in either mode.
  bool gl2 = false;
  bool pjl = false;
  // Clearing ok is what ends the outer loop, since a break inside the parameter loop leaves only
  // that one. Tokens read before the fault are kept.
  auto fail = [&out](const std::string& what, size_t at) {
    out.ok = false;
    out.error = what + " at byte " + std::to_string(at);
  };
  while (i < n && out.ok) {
    const uint8_t c = b[i];
    if (c == kEsc) {
      if (i + 1 >= n) {
        fail("escape at the end", i);
        break;
      }
      const uint8_t p = b[i + 1];
      if (p >= 0x21 && p <= 0x2F) {
        size_t j = i + 2;
        std::string group;
        // The font selections ESC ( and ESC ) take a value at once: ESC ( 19U, ESC ( 1001X.
        const bool bare = (p == '(' || p == ')') && j < n && IsValueChar(b[j]);
        // ESC % has no group character either: its value follows at once, as in ESC %-12345X.
        if (p != '%' && !bare) {
          if (j >= n || b[j] < 0x60 || b[j] > 0x7E) {
            fail("parameterized escape without a group character", i);
            break;
          }
          group.assign(1, static_cast<char>(b[j]));
          ++j;
        }
        // One escape can carry several commands with a shared prefix: a lower-case terminator
        // means that another follows, an upper-case one ends it. ESC *p100x200Y gives *pX with 100
        // and *pY with 200.
        for (;;) {
          const size_t start = j;
          std::string value;
          while (j < n && IsValueChar(b[j])) value.push_back(static_cast<char>(b[j++]));
          if (j >= n) {
            fail("escape sequence without a terminator", i);
            break;
          }
          const uint8_t t = b[j++];
          const bool last = t >= 0x40 && t <= 0x5E;
          if (!last && !(t >= 0x60 && t <= 0x7E)) {
            fail("bad parameter character", j - 1);
            break;
          }
          Pcl5Token token;
          // The first command of an escape points at the ESC byte, a later one at the start of its
          // own value.
          token.offset = start == i + 2 || start == i + 3 ? i : start;
          token.kind = Pcl5Token::Kind::kCommand;
          // Subtracting 0x20 turns a lower-case terminator into its capital, so a command has the
          // same name whether or not it was combined.
          token.name = std::string(1, static_cast<char>(p)) + group +
                       static_cast<char>(last ? t : t - 0x20);
          token.value = value;
          // The exact value matters: any other ESC %...X stays an ordinary command. PJL lines are
          // expected after a UEL, even if it arrives in the middle of QX-GL/2.
          if (p == '%' && token.name == "%X" && value == "-12345") {
            token.kind = Pcl5Token::Kind::kUel;
            pjl = true;
            gl2 = false;
          } else if (p == '%' && token.name == "%B") {
            gl2 = true;
          } else if (p == '%' && token.name == "%A") {
            gl2 = false;
          }
          const char upper = static_cast<char>(last ? t : t - 0x20);
          // The value of these commands is the length of the binary data that follows. It is taken
          // out whole here, because raster bytes may look like escapes or text.
          if (upper == 'W' || token.name == "&pX") {
            const long length = value.empty() ? 0 : std::strtol(value.c_str(), nullptr, 10);
            // The sign is tested before the cast, which would turn a negative length into a huge
            // one. j never exceeds n here, so the subtraction cannot wrap.
            if (length < 0 || static_cast<size_t>(length) > n - j) {
              fail("data block of " + value + " bytes runs past the end", j);
              break;
            }
            token.data.assign(b.begin() + static_cast<std::ptrdiff_t>(j),
                              b.begin() + static_cast<std::ptrdiff_t>(j + static_cast<size_t>(length)));
            j += static_cast<size_t>(length);
          }
          out.tokens.push_back(std::move(token));
          if (last) break;
        }
        i = j;
        continue;
      }
      if (p >= 0x30 && p <= 0x7E) {
        Pcl5Token token;
        token.kind = Pcl5Token::Kind::kEscape;
        token.name.assign(1, static_cast<char>(p));
        token.offset = i;
        out.tokens.push_back(std::move(token));
        // Only this reset ends PJL mode. Until it comes, bytes between escapes are read as lines.
        if (p == 'E') pjl = false;
        i += 2;
        continue;
      }
      fail("bad escape", i);
      break;
    }
    if (pjl) {
      // PJL lines up to the next escape.
      size_t j = i;
      while (j < n && b[j] != '\n' && b[j] != kEsc) ++j;
      std::string line(reinterpret_cast<const char*>(b.data() + i), j - i);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) {
        Pcl5Token token;
        // A line without the @PJL prefix is kept as text, so stray output between PJL lines stays
        // visible to a test.
        token.kind = line.rfind("@PJL", 0) == 0 ? Pcl5Token::Kind::kPjl : Pcl5Token::Kind::kText;
        token.value = line;
        token.offset = i;
        out.tokens.push_back(std::move(token));
      }
      // A line feed is consumed, but an escape is left for the next round.
      i = j < n && b[j] == '\n' ? j + 1 : j;
      continue;
    }
    if (gl2) {
      if (c == ';' || c == ' ' || c == '\r' || c == '\n' || c == '\t') {
        ++i;
        continue;
      }
      if (IsUpper(c) && i + 1 < n && IsUpper(b[i + 1])) {
        Pcl5Token token;
        token.kind = Pcl5Token::Kind::kGl2;
        token.name = std::string(reinterpret_cast<const char*>(b.data() + i), 2);
        token.offset = i;
        size_t j = i + 2;
        // The packed numbers of PE use letters and high bytes as digits, so the argument runs to
        // the semicolon or an escape.
        if (token.name == "PE") {
          while (j < n && b[j] != ';' && b[j] != kEsc) token.value.push_back(static_cast<char>(b[j++]));
        } else if (token.name == "LB") {
          while (j < n && b[j] != 3) token.value.push_back(static_cast<char>(b[j++]));
          // The label's closing byte 3 is dropped, being no part of the text.
          if (j < n) ++j;
        } else {
          while (j < n && IsGl2ArgChar(b[j])) token.value.push_back(static_cast<char>(b[j++]));
        }
        out.tokens.push_back(std::move(token));
        i = j;
        continue;
      }
      fail("unexpected byte in QX-GL/2", i);
      break;
    }
    // Other control bytes, such as a form feed, get a token each so that a test can find them
    // between runs of text.
    if (c < 0x20 && c != '\r' && c != '\n' && c != '\t') {
      Pcl5Token token;
      token.kind = Pcl5Token::Kind::kControl;
      token.name.assign(1, static_cast<char>(c));
      token.offset = i;
      out.tokens.push_back(std::move(token));
      ++i;
      continue;
    }
    Pcl5Token token;
    token.kind = Pcl5Token::Kind::kText;
    token.offset = i;
    // The tests above leave only bytes that this condition accepts, so at least one is taken and
    // the outer loop moves on.
    while (i < n && b[i] != kEsc && (b[i] >= 0x20 || b[i] == '\r' || b[i] == '\n' || b[i] == '\t'))
      token.value.push_back(static_cast<char>(b[i++]));
    out.tokens.push_back(std::move(token));
  }
  return out;
}

// Header bytes 0 to 127 copy that many plus one literal bytes, -1 to -127 repeat the next byte 1 -
// h times, and -128 does nothing. FE 41 02 01 02 03 gives 41 41 41 01 02 03. Input that ends
// inside a run fails under either fit.
bool Pcl5UnpackBits(std::span<const uint8_t> in, std::vector<uint8_t>& row, int32_t row_bytes, Pcl5RowFit fit,
                    size_t* used) {
  const bool strict = fit == Pcl5RowFit::Strict;
  const auto full = static_cast<size_t>(row_bytes);
  row.clear();
  size_t i = 0;
  // A strict read stops once the row is full, so used tells the caller where the next row's data
  // begins.
  while (i < in.size() && !(strict && row.size() >= full)) {
    const auto h = static_cast<int8_t>(in[i++]);
    if (h >= 0) {
      const size_t count = static_cast<size_t>(h) + 1;
      if (i + count > in.size() || (strict && row.size() + count > full)) return false;
      row.insert(row.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                 in.begin() + static_cast<std::ptrdiff_t>(i + count));
      i += count;
    } else if (h != -128) {
      const auto count = static_cast<size_t>(1 - h);
      if (i >= in.size() || (strict && row.size() + count > full)) return false;
      row.insert(row.end(), count, in[i++]);
    }
  }
  if (used != nullptr) *used = i;
  if (strict) return row.size() == full;
  // The loose fit cuts a long row and fills a short one with zeros.
  row.resize(full, 0);
  return true;
}

// Changes the previous row in place into the new one. The top three bits of a command hold the
// byte count less one, the low five the distance to skip: 22 AA BB skips two bytes and replaces
// the next two. A failure can leave the seed partly changed.
bool Pcl5ApplyDeltaRow(std::span<const uint8_t> in, std::vector<uint8_t>& seed, Pcl5RowFit fit) {
  size_t i = 0;
  size_t position = 0;
  while (i < in.size()) {
    const uint8_t command = in[i++];
    const size_t count = static_cast<size_t>(command >> 5) + 1;
    size_t offset = command & 31;
    if (offset == 31) {
      for (;;) {
        if (i >= in.size()) return false;
        const uint8_t more = in[i++];
        offset += more;
        // A byte of 255 means that another follows: 31, 255, 4 skips 290 bytes, and a skip of
        // exactly 286 needs a closing 0.
        if (more != 255) break;
      }
    }
    // Distances count from the end of the last replacement, not from the start of the row.
    position += offset;
    if (i + count > in.size()) return false;
    if (fit == Pcl5RowFit::Strict && position + count > seed.size()) return false;
    for (size_t k = 0; k < count; ++k) {
      // Under the loose fit, bytes beyond the row are read but dropped.
      if (position < seed.size()) seed[position] = in[i];
      ++position;
      ++i;
    }
  }
  return true;
}

Pcl5Raster Pcl5ReadRaster(const Pcl5Tokens& tokens, size_t from, int32_t row_bytes) {
  Pcl5Raster r;
  const std::optional<size_t> start = tokens.Find("*rA", from);
  if (!start) {
    r.ok = false;
    r.error = "no raster start";
    return r;
  }
  r.start_mode = tokens.tokens[*start].Integer();
  // Size commands come before the raster start, so the search goes backwards, and the nearest
  // value wins. It stops at an earlier raster's end so as not to take over that raster's size.
  for (size_t k = *start; k-- > from;) {
    const Pcl5Token& t = tokens.tokens[k];
    if (t.name == "*rC") break;
    if (t.name == "*rS" && r.width == 0) r.width = t.Integer();
    if (t.name == "*rT" && r.height == 0) r.height = t.Integer();
  }
  // The first row has no predecessor, so a delta row there changes a blank one.
  std::vector<uint8_t> seed(static_cast<size_t>(row_bytes), 0);
  std::vector<uint8_t> row;
  auto bad = [&r](const std::string& what) {
    r.ok = false;
    r.error = what;
  };
  for (size_t k = *start + 1; k < tokens.tokens.size() && r.ok; ++k) {
    const Pcl5Token& t = tokens.tokens[k];
    // The only successful way out: a raster that is never closed is reported as an error below.
    if (t.name == "*rC") return r;
    if (t.name == "*bM") {
      // The method stays in force for the following rows until another *bM.
      r.compression = t.Integer();
      continue;
    }
    if (t.name != "*bW") continue;
    r.block_lengths.push_back(t.Integer());
    const std::span<const uint8_t> d(t.data);
    switch (r.compression) {
      case 0:
        // Plain rows also become the seed, so a job may switch to delta rows at any point.
        seed.assign(d.begin(), d.end());
        seed.resize(static_cast<size_t>(row_bytes), 0);
        r.rows.push_back(seed);
        break;
      case 2:
        if (!Pcl5UnpackBits(d, row, row_bytes)) bad("bad PackBits row");
        seed = row;
        r.rows.push_back(row);
        break;
      case 3:
        if (!Pcl5ApplyDeltaRow(d, seed)) bad("bad delta row");
        r.rows.push_back(seed);
        break;
      // One adaptive block holds many rows, each led by a method byte and a 16-bit length, high
      // byte first. The seed carries on from one block to the next.
      case 5: {
        size_t p = 0;
        while (p < d.size() && r.ok) {
          if (p + 3 > d.size()) {
            bad("adaptive block header runs past its data");
            break;
          }
          const uint8_t method = d[p];
          const size_t length = static_cast<size_t>(d[p + 1]) << 8 | d[p + 2];
          p += 3;
          // For these two methods the length counts rows and no data follows: 04 00 0A gives ten
          // blank rows, and 05 00 0A repeats the last row ten times.
          if (method == 4 || method == 5) {
            if (method == 4) seed.assign(static_cast<size_t>(row_bytes), 0);
            for (size_t m = 0; m < length; ++m) r.rows.push_back(seed);
            continue;
          }
          if (p + length > d.size()) {
            bad("adaptive row runs past its block");
            break;
          }
          const std::span<const uint8_t> data = d.subspan(p, length);
          p += length;
          if (method == 0) {
            seed.assign(data.begin(), data.end());
            seed.resize(static_cast<size_t>(row_bytes), 0);
          } else if (method == 2) {
            if (!Pcl5UnpackBits(data, row, row_bytes)) bad("bad PackBits row");
            seed = row;
          } else if (method == 3) {
            if (!Pcl5ApplyDeltaRow(data, seed)) bad("bad delta row");
          } else {
            bad("adaptive method " + std::to_string(method));
          }
          r.rows.push_back(seed);
        }
        break;
      }
      default:
        bad("compression " + std::to_string(r.compression));
    }
  }
  if (r.ok) bad("no raster end");
  return r;
}

}  // namespace drvtest
