#pragma once
// GTTFontPoolNT: the graphics library's process-wide pool of TrueType readers. Font objects of the same
// family name, italic flag and weight from the same font file share one reader (and its table and glyph
// caches); the file is told by its image's length, its head checksum adjustment and the font's offset in
// a collection, so that two files with the same names never share glyphs.
#include <cstdint>
#include <memory>
#include <string>

#include "fonts/ttfentry.h"
#include "fonts/ttflpool.h"
#include "winnt/ttfilent.h"

// A native-key entry of the pool: the reader (its id as the key's value) and what font objects it serves.
class GTTFontKeyNT : public GTTNativeKey {
 public:
  GTTFontKeyNT(GTTFontReader* reader, std::u16string familyName, bool italic, uint16_t weight,
               const GTTFontFileNT::FileIdentity& file)
      : GTTNativeKey(reader), familyName_(std::move(familyName)), italic_(italic), weight_(weight), file_(file) {}

  // Equal values, names, italic flags, weights and files.
  bool Equals(const GTTFontKeyNT& other) const;
  // Whether the font object of these names, flags and file is served by this entry's reader.
  bool Serves(std::u16string_view familyName, bool italic, uint16_t weight, const GTTFontFileNT::FileIdentity& file) const;

  const std::u16string& GetFamilyName() const { return familyName_; }
  bool IsItalic() const { return italic_; }
  uint16_t GetWeight() const { return weight_; }

 private:
  std::u16string familyName_;
  bool italic_;
  uint16_t weight_;
  GTTFontFileNT::FileIdentity file_;
};

class GTTFontPoolNT : public GTTFontPool {
 public:
  GTTFontPoolNT() = default;
  // A handle on the reader of the font object (made and entered on first use), under the pool lock;
  // none for a font object without an image.
  std::unique_ptr<GTTFontFile> GetFontFile(GNativeFont font) override;
};
