#pragma once
// GTextStringGraphic: the drawing command of a run of character or glyph codes in one font, placed at a
// position with the advance from each code to the next. A graphic with a graphic bundle as its state;
// it owns its font, its text and its escapements, any of which a restored graphic may lack.
//
// The graphic lives with the fonts and text because the three objects it holds are theirs; it plays on
// the chain node's DrawTextString hook like any drawing command.
#include <cstdint>

#include "fonts/font.h"
#include "fonts/textesc.h"
#include "fonts/textstr.h"
#include "graphics/geom.h"
#include "graphics/graphic.h"

class GGraphicBundle;

class GTextStringGraphic : public GGraphic {
  DRV_PERSISTENT_CLASS(GTextStringGraphic, GGraphic, classid::kTextStringGraphic)

 public:
  static constexpr uint32_t kVersion = 1;

  GTextStringGraphic() = default;
  // Attribute id 0. Takes over the font. With `codesOwned` 1 the graphic takes the array of `count`
  // codes (allocated with new[]); with 0 it borrows it until MakeSelfContained. The codes are 16-bit in
  // the symbol set. The origin is the first position; each axis on which two neighbouring positions
  // differ gets an array of advances (to the next position, 0 for the last code). Only the positions
  // that the list holds are read: codes past the last one advance by 0, and a count of 0 makes an empty
  // text at (0, 0). The escapements object exists even without arrays.
  GTextStringGraphic(GFont* font, uint16_t* codes, int32_t codesOwned, int32_t symbolSet, const GPointList& positions,
                     int32_t defaultPlacement, uint16_t count, GGraphicBundle* bundle);
  // The command part as every command copy; origin, advance and placement copied; the font, the text
  // and the escapements each copied through their own copy (an absent one stays absent).
  GTextStringGraphic(const GTextStringGraphic& other);

  GFont* GetFont() const { return font_.As<GFont>(); }
  GTextString* GetTextString() const { return text_.As<GTextString>(); }
  GTextEscapements* GetEscapements() const { return escapements_.As<GTextEscapements>(); }
  int32_t GetDefaultPlacement() const { return defaultPlacement_; }
  GShortPoint GetOrigin() const { return origin_; }
  uint16_t GetAdvance() const { return advance_; }

  uint32_t StoreSize() const override;
  // Makes the font's glyphs for the text ready first, as MakeSelfContained does.
  void Store(GValueOutStream& s) const override;
  // Reads the fields only for version 1.
  void Restore(GValueInStream& s) override;
  // Command parts, advance and origin equal; font, text and escapements each the same object or both
  // present and equal.
  bool Equals(const GObject* other) const override;
  // Asks the font for the text's glyphs (mode 1 for a bitmap font, 2 otherwise) and copies borrowed
  // codes into the text's own memory.
  void MakeSelfContained() override;
  int16_t PlayOn(MPeripheralHooks& node) override;

 private:
  void EnsureGlyphs() const;

  GCountedPtr font_;
  GCountedPtr text_;
  GCountedPtr escapements_;
  uint16_t advance_ = 0;
  int32_t defaultPlacement_ = 0;
  GShortPoint origin_;
};
