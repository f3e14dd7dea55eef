#pragma once
// GDownloadFace: the job command that asks the output device to download a whole font face ahead of the
// text that uses it, and two small symbol-set tests.
//
// Of its fields, the font and the symbol set are stored and compared; the value (the font's download
// id), the name and the extra value travel only with the object in memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fonts/font.h"
#include "graphics/command.h"

class GDownloadFace : public GCommand {
  DRV_PERSISTENT_CLASS(GDownloadFace, GCommand, classid::kDownloadFace)

 public:
  static constexpr uint32_t kVersion = 1;
  // The longest name kept, in characters (bytes); a buffer for it needs one more for the NUL.
  static constexpr size_t kMaxName = 128;

  // No font, everything 0.
  GDownloadFace() = default;
  // Takes the font.
  GDownloadFace(GFont* font, int32_t symbolSet);
  // The command part, a copy of the font (its own copy), the symbol set, value, name and extra.
  GDownloadFace(const GDownloadFace& other);

  GFont* GetFont() const { return font_.As<GFont>(); }
  // Holds the new font and gives the one it held back to the caller, undeleted.
  GCountedPtr SetFont(GFont* font);
  // Lets the old font go, then holds the new one.
  void ReplaceFont(GFont* font);
  int32_t GetSymbolSet() const { return symbolSet_; }
  void SetValue(uint16_t value) { value_ = value; }
  uint16_t GetValue() const { return value_; }
  // Keeps at most the first 128 characters.
  void SetName(std::string_view name);
  const std::string& GetName() const { return name_; }
  // Copies as much of the name as fits, and a NUL, into the caller's buffer; answers the characters
  // copied (nothing is written into an empty buffer).
  size_t GetName(std::span<char> buffer) const;
  void SetExtra(int32_t extra) { extra_ = extra; }
  int32_t GetExtra() const { return extra_; }

  // Asks the font for all its glyphs in the symbol set (kind 1 for a bitmap font, 2 otherwise); nothing
  // without a font.
  void MakeSelfContained() override;
  // The node's download-face hook.
  int16_t Accept(MPeripheralHooks& node) { return node.DownloadFace(this); }
  int16_t PlayOn(MPeripheralHooks& node) override { return Accept(node); }

  // The same object, or the same class, the same symbol set, and the same font or equal fonts (a
  // command without a font equals only one without a font).
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  // Makes the glyphs ready as MakeSelfContained does before writing.
  void Store(GValueOutStream& s) const override;
  // Another version leaves the fields as they were.
  void Restore(GValueInStream& s) override;

 private:
  void EnsureGlyphs() const;

  GCountedPtr font_;
  int32_t symbolSet_ = 0;
  uint16_t value_ = 0;
  std::string name_;
  int32_t extra_ = 0;
};

// Whether the byte starts a double-byte character in the symbol set: set 17 for 129-159 and 224-252,
// sets 18 and 20 for 161-254, sets 19, 21 and 23 for 129-254, set 22 for 132-249; never in any other.
bool IsLeadByte(int32_t symbolSet, uint8_t byte);
// 1 for sets 1 and 16 (16-bit codes), 2 for sets 17 to 23 (double-byte code pages), 0 for any other.
int GetEncodingKind(int32_t symbolSet);
