#pragma once
// GTextString: the character codes of a text run with their encoding (a symbol-set code, symset.h).
// Codes are 8-bit (char size 1) or 16-bit (char size 2); they may be borrowed from the run's creator
// until they must outlive it (MakeOwned).
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "fonts/codebuf.h"

class GCodePageService;
class GFontCodeRemapper;

class GTextString : public GObject {
  DRV_PERSISTENT_CLASS(GTextString, GObject, classid::kTextString)

 public:
  static constexpr uint32_t kVersion = 1;

  // Empty: length 0, no codes.
  GTextString() = default;
  // Takes over the buffer, owned or borrowed; the length is the buffer's count (at most 65535 codes).
  GTextString(GCodeBuffer<uint8_t> codes, int32_t symbolSet);
  GTextString(GCodeBuffer<uint16_t> codes, int32_t symbolSet);
  // The copy owns a copy of the codes.
  GTextString(const GTextString& other);
  GTextString& operator=(const GTextString&) = delete;

  // A new run with the source's codes in the target encoding. The remapper gives the compact codes of
  // set 2; the code-page service converts between Unicode and the code-page sets (without one, those
  // codes become 0). The three-argument form uses the library's service.
  static std::unique_ptr<GTextString> ConvertFrom(const GTextString& source, int32_t target,
                                                  GFontCodeRemapper* remapper);
  static std::unique_ptr<GTextString> ConvertFrom(const GTextString& source, int32_t target,
                                                  GFontCodeRemapper* remapper, GCodePageService* service);

  uint16_t GetLength() const { return length_; }
  int32_t GetCharSize() const { return charSize_; }
  int32_t GetSymbolSet() const { return symbolSet_; }
  // The code at i: a byte for char size 1, a 16-bit value for 2; 0 otherwise and beyond the codes.
  uint16_t GetCodeAt(uint32_t i) const;
  // The 16-bit codes, or none when there are none.
  const uint16_t* GetWideCodes() const { return charSize_ == 2 ? wide_.Data() : nullptr; }
  const uint8_t* GetNarrowCodes() const { return charSize_ == 1 ? narrow_.Data() : nullptr; }
  bool OwnsCodes() const { return narrow_.IsOwned() || wide_.IsOwned(); }
  // Copies borrowed codes into owned memory.
  void MakeOwned();

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  void Clear();

  GCodeBuffer<uint8_t> narrow_;  // char size 1
  GCodeBuffer<uint16_t> wide_;   // char size 2
  uint16_t length_ = 0;
  int32_t charSize_ = 1;
  int32_t symbolSet_ = 0;
};
