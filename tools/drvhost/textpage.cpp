/*
 * Builds the fixed table of sample text lines on the first call and hands out the same table from
 * then on. Font paths are joined from the build's directory macros at start-up, and the last two
 * rows take their face names from ResidentFonts().
 */
#include "textpage.h"

#include <algorithm>

#include "devfonts.h"

namespace drvhost {

namespace {

// Must stay above the three paths built from it, since strings in one file are constructed in the
// order they are declared.
const std::string kDejaVu = DRV_DEJAVU_DIR;
const std::string kSans = kDejaVu + "/DejaVuSans.ttf";
const std::string kSerifBold = kDejaVu + "/DejaVuSerif-Bold.ttf";
const std::string kMono = kDejaVu + "/DejaVuSansMono.ttf";
const std::string kDroid = std::string(DRV_DROID_DIR) + "/DroidSansFallbackFull.ttf";

constexpr int16_t kLeft = 300;

}  // namespace

const std::vector<TextLine>& TextPageLines() {
  // The last two rows index entries 0 and 1, so this list needs at least two.
  const std::vector<ResidentFont>& residents = ResidentFonts();
  // Rows are positional, so their values must follow TextLine's field order. With spacing 90, the
  // 26 characters of the "Own advances" row start at 300, 390 and so on to 300 + 25 * 90 = 2550
  // dots.
  static const std::vector<TextLine> lines = {
      {kSans, "", 18, 0, false, kLeft, 420, u"DejaVu Sans 18 pt", 0},
      {kSans, "", 10, 0, false, kLeft, 580, u"DejaVu Sans 10 pt: the quick brown fox jumps over the lazy dog.", 0},
      {kSerifBold, "", 14, 0, false, kLeft, 780, u"DejaVu Serif Bold 14 pt", 0},
      {kMono, "", 12, 0, false, kLeft, 950, u"DejaVu Sans Mono 12 pt: 0123456789 {}[]<>", 0},
      {kSans, "", 14, 700, false, kLeft, 1130, u"Bold (DejaVu Sans, weight 700)", 0},
      {kSans, "", 14, 0, true, kLeft, 1310, u"Italic (DejaVu Sans, italic)", 0},
      {kSans, "", 14, 0, false, kLeft, 1490, u"Greek: \u0391\u03B8\u03AE\u03BD\u03B1 \u03B1\u03B2\u03B3\u03B4 \u03A9\u03C8\u03C7", 0},
      {kSans, "", 14, 0, false, kLeft, 1670,
       u"Cyrillic: \u041C\u043E\u0441\u043A\u0432\u0430 \u0430\u0431\u0432\u0433 \u042F\u0416\u0429", 0},
      {kDroid, "", 16, 0, false, kLeft, 1870,
       u"\u6F22\u5B57 \u6C49\u5B57 \u3072\u3089\u304C\u306A \u30AB\u30BF\u30AB\u30CA", 0},
      {kSerifBold, "", 12, 0, false, kLeft, 2050, u"Own advances, 90 dots each", 90},
      {kSans, "", 8, 0, false, kLeft, 2200, u"A small line in DejaVu Sans 8 pt", 0},
      {kMono, residents[0].typefaceName, 12, 0, false, kLeft, 2380,
       u"Resident font selected by name", 0},
      {kMono, residents[1].typefaceName, 12, 0, false, kLeft, 2560,
       u"Resident font selected by its template", 0},
  };
  return lines;
}

}  // namespace drvhost
