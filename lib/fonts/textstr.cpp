/*
 * Holds the codes of a text run in one of two buffers, 8-bit or 16-bit, and converts runs between
 * encodings. charSize_ selects the buffer, and readers go through GetCodeAt, which hides the width
 * and gives 0 where no code exists. length_ is kept apart from the buffer's count, so a run can
 * have a length without codes, as after a conversion that found no memory. ConvertFrom builds a
 * new run and leaves its source unchanged. Store and Restore use the same field order, with the
 * codes last because their number and width must be known first.
 */
#include "fonts/textstr.h"

#include <algorithm>
#include <vector>

#include "core/unicode.h"
#include "core/vstream.h"
#include "fonts/remapper.h"
#include "fonts/symset.h"

namespace {

// Limits a count to the 16-bit length field: 70000 becomes 65535, where a plain cast would give
// 4464.
uint16_t LengthOf(uint32_t count) { return static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF)); }

// Fields after the object part: version, length, char size and symbol set.
constexpr uint32_t kFieldBytes = 4 + 2 + 4 + 4;

}  // namespace

// The length is taken from the member, since the parameter has been moved from by then. This
// relies on the buffers being declared before length_ in the class.
GTextString::GTextString(GCodeBuffer<uint8_t> codes, int32_t symbolSet)
    : narrow_(std::move(codes)), length_(LengthOf(narrow_.Count())), charSize_(1), symbolSet_(symbolSet) {}

GTextString::GTextString(GCodeBuffer<uint16_t> codes, int32_t symbolSet)
    : wide_(std::move(codes)), length_(LengthOf(wide_.Count())), charSize_(2), symbolSet_(symbolSet) {}

GTextString::GTextString(const GTextString& other)
    : GObject(other),
      narrow_(GCodeBuffer<uint8_t>::Copy(other.narrow_.Values())),
      wide_(GCodeBuffer<uint16_t>::Copy(other.wide_.Values())),
      length_(other.length_),
      charSize_(other.charSize_),
      symbolSet_(other.symbolSet_) {}

uint16_t GTextString::GetCodeAt(uint32_t i) const {
  // length_ is tested first because the buffer may hold more codes than the 16-bit length admits.
  if (i >= length_) return 0;
  if (charSize_ == 1) return narrow_.At(i);
  if (charSize_ == 2) return wide_.At(i);
  return 0;
}

void GTextString::MakeOwned() {
  narrow_.MakeOwned();
  wide_.MakeOwned();
}

std::unique_ptr<GTextString> GTextString::ConvertFrom(const GTextString& source, int32_t target,
                                                      GFontCodeRemapper* remapper) {
  return ConvertFrom(source, target, remapper, GetCodePageService());
}

std::unique_ptr<GTextString> GTextString::ConvertFrom(const GTextString& source, int32_t target,
                                                      GFontCodeRemapper* remapper, GCodePageService* service) {
  const int32_t from = source.symbolSet_;
  const uint32_t n = source.length_;
  // The two helpers build a run of n codes, 8-bit or 16-bit, by passing each source code through
  // the given function. Without memory the new run has no codes, and its length is put right at
  // the end.
  auto bytes = [&](auto code) {
    GCodeBuffer<uint8_t> out = GCodeBuffer<uint8_t>::Zeroed(n);
    if (uint8_t* p = out.MutableData()) {
      for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(code(source.GetCodeAt(i)));
    }
    return std::make_unique<GTextString>(std::move(out), target);
  };
  auto words = [&](auto code) {
    GCodeBuffer<uint16_t> out = GCodeBuffer<uint16_t>::Zeroed(n);
    if (uint16_t* p = out.MutableData()) {
      for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(code(source.GetCodeAt(i)));
    }
    return std::make_unique<GTextString>(std::move(out), target);
  };
  std::unique_ptr<GTextString> result;
  // The order of these tests matters. Equal sets are copied before anything else, so glyph indices
  // survive a conversion to their own set, and a compact target is handled before the test that
  // turns glyph indices into zeros.
  if (target == from) {
    result = std::make_unique<GTextString>(source);
  } else if (target == symset::kCompactCode) {
    if (source.charSize_ == 1) {
      result = bytes([](uint16_t c) { return c; });
    } else {
      // Without a remapper the 16-bit codes pass through unchanged; 8-bit codes in the branch
      // above never go through it.
      result = words([&](uint16_t c) { return remapper != nullptr ? remapper->Map(c) : c; });
    }
  } else if (from == symset::kGlyphIndex || from == symset::kCompactCode || target == symset::kGlyphIndex) {
    // These pairs have no conversion here. The result keeps the length, but each code is 0.
    result = bytes([](uint16_t) { return 0; });
  } else if (from == symset::kUnicode && IsSingleByteSymbolSet(target)) {
    result = bytes([&](uint16_t c) -> uint16_t {
      // The target has one byte per character, so only the low byte of the service's answer is
      // kept.
      return service != nullptr ? service->WideToChar(static_cast<char16_t>(c), target) & 0xFF : 0;
    });
  } else if (target == symset::kUnicode) {
    result = words([&](uint16_t c) -> uint16_t {
      if (service == nullptr) return 0;
      if (c > 0xFF) {
        // A double-byte character: lead byte high, trail byte low; converted as its two bytes.
        const char pair[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        // Code 0x8140 is passed on as the bytes 0x81 and 0x40. The run keeps one code for each
        // source code, so only the first wide character is used, and 0 stands for a failed
        // conversion.
        char16_t wide[2] = {0, 0};
        return service->MultiByteToWide(pair, wide, from, 2) > 0 ? static_cast<uint16_t>(wide[0]) : 0;
      }
      return static_cast<uint16_t>(service->CharToWide(static_cast<uint8_t>(c), from));
    });
  } else {
    // Unlike the single-byte case this keeps 16 bits, so a double-byte result is not cut.
    result = words([&](uint16_t c) -> uint16_t {
      return service != nullptr ? service->WideToChar(static_cast<char16_t>(c), target) : 0;
    });
  }
  // A run whose new buffer could not be had keeps the source's length and offers no codes.
  result->length_ = source.length_;
  result->symbolSet_ = target;
  return result;
}

bool GTextString::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GTextString*>(other);
  if (o == nullptr || o->length_ != length_ || o->charSize_ != charSize_ || o->symbolSet_ != symbolSet_) {
    return false;
  }
  // The same memory, or no memory on both sides, means equal codes, as length and width already
  // agree.
  if (charSize_ == 1 && narrow_.Data() == o->narrow_.Data()) return true;
  if (charSize_ == 2 && wide_.Data() == o->wide_.Data()) return true;
  for (uint32_t i = 0; i < length_; ++i) {
    if (GetCodeAt(i) != o->GetCodeAt(i)) return false;
  }
  return true;
}

uint32_t GTextString::StoreSize() const {
  // Five 16-bit codes add 10 bytes to the 14 of the fields. With another char size no codes are
  // stored, and none are counted.
  const uint32_t codes = (charSize_ == 1 || charSize_ == 2) ? uint32_t{length_} * static_cast<uint32_t>(charSize_) : 0;
  return GObject::StoreSize() + kFieldBytes + codes;
}

void GTextString::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutUShort(length_);
  s.PutLong(charSize_);
  s.PutLong(symbolSet_);
  if (charSize_ == 1) {
    // The codes are gathered through GetCodeAt so that length_ bytes go out even when the buffer
    // is missing; the absent ones are written as 0.
    std::vector<uint8_t> codes(length_);
    for (uint32_t i = 0; i < length_; ++i) codes[i] = static_cast<uint8_t>(GetCodeAt(i));
    s.PutUChars(codes.data(), codes.size());
  } else if (charSize_ == 2) {
    for (uint32_t i = 0; i < length_; ++i) s.PutUShort(GetCodeAt(i));
  }
}

void GTextString::Clear() {
  narrow_ = GCodeBuffer<uint8_t>();
  wide_ = GCodeBuffer<uint16_t>();
  length_ = 0;
  charSize_ = 1;
  symbolSet_ = 0;
}

void GTextString::Restore(GValueInStream& s) {
  Clear();
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // The fields stay in locals until the codes have been read, so a failure leaves the cleared,
  // empty run.
  uint16_t length = 0;
  int32_t charSize = 0;
  int32_t symbolSet = 0;
  if (!s.GetUShort(length) || !s.GetLong(charSize) || !s.GetLong(symbolSet)) return;
  if (charSize == 1) {
    if (!s.CheckCount(length, 1)) return;
    auto codes = GCodeBuffer<uint8_t>::Zeroed(length);
    // A length of 0 is valid and needs no memory, so a missing buffer is an error only for a
    // longer run.
    if (length != 0 && codes.IsMissing()) return s.SetError("[MEMORY] No memory for the codes of a text string");
    if (length != 0 && !s.GetUChars(codes.MutableData(), length)) return;
    narrow_ = std::move(codes);
  } else if (charSize == 2) {
    if (!s.CheckCount(length, 2)) return;
    auto codes = GCodeBuffer<uint16_t>::Zeroed(length);
    if (length != 0 && codes.IsMissing()) return s.SetError("[MEMORY] No memory for the codes of a text string");
    if (length != 0 && !s.GetUShorts(codes.MutableData(), length)) return;
    wide_ = std::move(codes);
  }
  // A char size other than 1 or 2 is accepted without codes, which mirrors Store; GetCodeAt then
  // gives 0 throughout.
  length_ = length;
  charSize_ = charSize;
  symbolSet_ = symbolSet;
}
