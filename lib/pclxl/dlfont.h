#pragma once
// The list of fonts that an output-language device has sent to the printer, which it empties at the end
// of each document. No font is downloaded yet, so the list is always empty: it holds no entries, charges
// no printer memory and has nothing to release.
#include <cstdint>

class GDownloadedFontList {
 public:
  GDownloadedFontList() = default;
  GDownloadedFontList(const GDownloadedFontList&) = delete;
  GDownloadedFontList& operator=(const GDownloadedFontList&) = delete;
  virtual ~GDownloadedFontList();

  // Printer memory held by the fonts of the list.
  virtual uint32_t TotalBytes() const { return 0; }
  // Releases every font of the list (each removed from the printer and its memory given back).
  virtual void ReleaseAll() {}
};
