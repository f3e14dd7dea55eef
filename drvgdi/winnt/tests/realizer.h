#pragma once
// Realisations of fonts for the tests: a memory DC, the fonts selected into it (deleted with the helper)
// and the engine's font object of each selection.
#include <algorithm>
#include <string>
#include <vector>

#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace drvtest {

class FontRealizer {
 public:
  FontRealizer() : dc_(CreateCompatibleDC(nullptr)) {}
  ~FontRealizer() {
    for (HFONT f : fonts_) DeleteObject(f);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  FontRealizer(const FontRealizer&) = delete;
  FontRealizer& operator=(const FontRealizer&) = delete;

  bool IsReady() const { return dc_ != nullptr; }
  // The realisation of the font; null when the engine has none.
  FONTOBJ* Select(const LOGFONTW& lf) {
    HFONT font = CreateFontIndirectW(&lf);
    fonts_.push_back(font);
    SelectObject(dc_, font);
    return winplat::gdi::control::RealizeFont(dc_);
  }
  FONTOBJ* Select(const std::u16string& face, LONG height, LONG weight = FW_NORMAL, LONG escapement = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return Select(lf);
  }

 private:
  HDC dc_;
  std::vector<HFONT> fonts_;
};

}  // namespace drvtest
