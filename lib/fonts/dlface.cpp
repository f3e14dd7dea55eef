/*
 * Implements a command that carries a font and a symbol set, and classifies symbol sets for text
 * decoding. Before the command is stored, the font is asked for its glyphs, so that they are
 * prepared by the time the font itself is written.
 */
#include "fonts/dlface.h"

#include <algorithm>
#include <cstring>

#include "core/hooks.h"
#include "core/objstream.h"
#include "core/vstream.h"

GDownloadFace::GDownloadFace(GFont* font, int32_t symbolSet) : font_(font), symbolSet_(symbolSet) {}

GDownloadFace::GDownloadFace(const GDownloadFace& other)
    : GCommand(other),
      font_(other.GetFont() != nullptr ? other.GetFont()->Copy() : nullptr),
      symbolSet_(other.symbolSet_),
      value_(other.value_),
      name_(other.name_),
      extra_(other.extra_) {}

GCountedPtr GDownloadFace::SetFont(GFont* font) {
  GCountedPtr previous = std::move(font_);
  font_.Reset(font);
  return previous;
}

void GDownloadFace::ReplaceFont(GFont* font) {
  font_.Reset();
  font_.Reset(font);
}

void GDownloadFace::SetName(std::string_view name) { name_.assign(name.substr(0, kMaxName)); }

size_t GDownloadFace::GetName(std::span<char> buffer) const {
  if (buffer.empty()) return 0;
  // One byte is kept for the NUL: a buffer of 10 takes at most 9 characters.
  const size_t n = std::min(name_.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), name_.data(), n);
  buffer[n] = '\0';
  return n;
}

void GDownloadFace::EnsureGlyphs() const {
  GFont* font = GetFont();
  if (font == nullptr) return;
  font->EnsureAllGlyphs(font->GetKind() == GFontImp::kBitmapKind ? 1u : 2u, symbolSet_);
}

void GDownloadFace::MakeSelfContained() { EnsureGlyphs(); }

bool GDownloadFace::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto& o = *static_cast<const GDownloadFace*>(other);
  if (symbolSet_ != o.symbolSet_) return false;
  // This also covers two commands that both have no font, so the next line only has to reject the
  // case where one is missing.
  if (font_.Get() == o.font_.Get()) return true;
  return font_ && o.font_ && font_->Equals(o.font_.Get());
}

// The 8 bytes are the version and the symbol set, 4 each; they must agree with what Store writes.
uint32_t GDownloadFace::StoreSize() const { return GCommand::StoreSize() + 8 + NestedStoreSize(font_.Get()); }

void GDownloadFace::Store(GValueOutStream& s) const {
  EnsureGlyphs();
  GCommand::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, font_.Get());
  s.PutLong(symbolSet_);
}

void GDownloadFace::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  GCountedPtr font = ReadObjectAs<GFont>(s);
  // The font goes into a local first, so a failed read leaves the current font and symbol set in
  // place.
  if (!s.IsGood()) return;
  font_ = std::move(font);
  s.GetLong(symbolSet_);
}

bool IsLeadByte(int32_t symbolSet, uint8_t byte) {
  switch (symbolSet) {
    // Set 17 has two lead ranges; bytes 160 to 223 between them stand alone.
    case 17: return (byte >= 129 && byte <= 159) || (byte >= 224 && byte <= 252);
    case 18:
    case 20: return byte >= 161 && byte <= 254;
    case 19:
    case 21:
    case 23: return byte >= 129 && byte <= 254;
    case 22: return byte >= 132 && byte <= 249;
    default: return false;
  }
}

int GetEncodingKind(int32_t symbolSet) {
  if (symbolSet == 1 || symbolSet == 16) return 1;
  if (symbolSet >= 17 && symbolSet <= 23) return 2;
  return 0;
}
