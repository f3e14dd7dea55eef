#pragma once
// What a printed sample job shows, read back with the PCL XL tokenizer: the commands of each page that
// tell what it draws.
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "printjob.h"
#include "support/pclxl_tokenizer.h"
#include "support/xlraster_reader.h"

namespace drvhost {

using Lines = std::vector<std::string>;

inline const std::string kUel = "\x1b%-12345X";

// The job's PCL XL stream: from its header line to the escape that ends the language.
inline drvtest::XLTokens Tokens(const std::vector<uint8_t>& job) {
  const std::string text(job.begin(), job.end());
  const size_t start = text.find(") ");
  if (start == std::string::npos) {
    drvtest::XLTokens none;
    none.ok = false;
    none.error = "no stream header";
    return none;
  }
  size_t end = text.find(kUel, start);
  if (end == std::string::npos) end = text.size();
  return drvtest::XLTokenize(std::span<const uint8_t>(job.data() + start, end - start));
}

// The command's attribute of that name; null without one.
inline const drvtest::XLAttribute* Find(const drvtest::XLCommand& c, const char* name) {
  for (const drvtest::XLAttribute& a : c.attributes)
    if (drvtest::XLAttributeName(a.id) == name) return &a;
  return nullptr;
}

// The colour a ROP3 code gives, channel by channel and bit by bit, for the source, the paint (pattern)
// and the destination (red, green, blue).
inline std::array<uint8_t, 3> ApplyRop3(uint8_t rop, const std::array<uint8_t, 3>& source,
                                        const std::array<uint8_t, 3>& paint,
                                        const std::array<uint8_t, 3>& destination) {
  std::array<uint8_t, 3> out{};
  for (size_t c = 0; c < 3; ++c) {
    for (int bit = 0; bit < 8; ++bit) {
      const int p = (paint[c] >> bit) & 1, s = (source[c] >> bit) & 1, d = (destination[c] >> bit) & 1;
      if ((rop >> (p * 4 + s * 2 + d)) & 1) out[c] = static_cast<uint8_t>(out[c] | (1 << bit));
    }
  }
  return out;
}

// The commands that tell what a page draws. Left out: colour spaces, pen widths, cursors, path starts and
// the solid line that every solid pen sets.
inline bool Shows(const std::string& op, const std::string& text) {
  static const std::set<std::string> kShown = {
      "BeginPage",        "EndPage",         "SetClipMode",      "SetClipRectangle", "SetClipReplace",
      "SetClipToPage",    "SetFillMode",     "SetLineCap",       "SetLineJoin",      "SetMiterLimit",
      "SetLineDash",      "SetROP",          "SetPatternTxMode", "SetSourceTxMode",  "SetPenSource",
      "SetBrushSource",   "RectanglePath",   "LineRelPath",      "BezierRelPath",    "BezierPath",
      "CloseSubPath",     "PaintPath",       "BeginImage",       "ReadImage",        "EndImage",
  };
  return kShown.count(op) != 0 && text.find("SolidLine") == std::string::npos;
}

// The shown commands of each page: BeginPage and EndPage by name only, embedded data left out.
inline std::vector<Lines> ShownPages(const drvtest::XLTokens& tokens) {
  std::vector<Lines> pages;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") pages.emplace_back();
    std::string text = command.Text();
    if (pages.empty() || !Shows(op, text)) continue;
    if (op == "BeginPage" || op == "EndPage") text = op;
    if (const size_t data = text.find(" data"); data != std::string::npos) text.erase(data);
    pages.back().push_back(text);
  }
  return pages;
}

// Sample page `page` drawn by the engine itself (at `scale` percent, in 8-bit grey with `grey`) and printed alone with the options, the
// job read back by the raster page reader on the reference's physical page. False, with a message, when
// one of them fails.
inline bool PrintAndReadBack(const Options& options, const std::string& modelFile, int page,
                             ReferenceImage* reference, drvtest::XLRasterPages* read, std::string* error,
                             int scale = 100, bool grey = false) {
  const std::pair<int, int> drawn[] = {{page, 1}};
  if (!DrawReferencePages(options, modelFile, drawn, [&](const ReferenceImage& image) { *reference = image; }, error,
                          scale, grey)) {
    return false;
  }
  std::vector<uint8_t> job;
  const int pages[] = {page};
  if (!PrintSamplePages(options, modelFile, pages, &job, error)) return false;
  *read = drvtest::XLReadRasterPages(Tokens(job), {reference->image.width, reference->image.height,
                                                   reference->origin.x, reference->origin.y});
  if (!read->ok) *error = read->error;
  return read->ok;
}

}  // namespace drvhost
