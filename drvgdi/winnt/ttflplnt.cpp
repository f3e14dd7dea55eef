/*
 * Looks up the pool's reader for a font object by family name, italic bit, weight and file
 * identity, and enters a new reader under the pool lock when no key matches.
 */
#include "winnt/ttflplnt.h"

#include <new>

#include "core/lock.h"
#include "winplat/winddi.h"

namespace {

constexpr const char* kSource = "ttflplnt";
constexpr USHORT kItalicBit = 0x0001;

// The view points into the metrics block and stops at a zero or the block's end: with cjThis 100
// and offset 90, at most 5 characters are read.
std::u16string_view FamilyOf(const IFIMETRICS* ifi) {
  if (ifi->dpwszFamilyName < 0 || static_cast<uint64_t>(ifi->dpwszFamilyName) >= ifi->cjThis) return {};
  const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(ifi) + ifi->dpwszFamilyName);
  const uint64_t room = (ifi->cjThis - static_cast<uint64_t>(ifi->dpwszFamilyName)) / sizeof(char16_t);
  size_t n = 0;
  while (n < room && text[n] != 0) ++n;
  return std::u16string_view(text, n);
}

}  // namespace

bool GTTFontKeyNT::Equals(const GTTFontKeyNT& other) const {
  return GIntKey::Equals(other) && familyName_ == other.familyName_ && italic_ == other.italic_ && weight_ == other.weight_ &&
         file_ == other.file_;
}

// Leaves out the key's value, which Equals compares, because a lookup has no reader id yet.
bool GTTFontKeyNT::Serves(std::u16string_view familyName, bool italic, uint16_t weight,
                          const GTTFontFileNT::FileIdentity& file) const {
  return familyName_ == familyName && italic_ == italic && weight_ == weight && file_ == file;
}

std::unique_ptr<GTTFontFile> GTTFontPoolNT::GetFontFile(GNativeFont font) {
  FONTOBJ* fo = const_cast<FONTOBJ*>(static_cast<const FONTOBJ*>(font));
  const IFIMETRICS* ifi = fo != nullptr ? FONTOBJ_pifi(fo) : nullptr;
  if (ifi == nullptr) return nullptr;
  GTTFontFileNT::FileIdentity file;
  if (!GTTFontFileNT::IdentifyFile(fo, file)) return nullptr;
  const std::u16string_view family = FamilyOf(ifi);
  const bool italic = (ifi->fsSelection & kItalicBit) != 0;
  const uint16_t weight = ifi->usWinWeight;
  // Held across search and insertion, so two threads cannot both miss and enter separate readers
  // for one font.
  GLockGuard guard(PoolLock(), kSource, __LINE__);
  for (const auto& key : NativeKeys()) {
    if (static_cast<const GTTFontKeyNT*>(key.get())->Serves(family, italic, weight, file)) return MakeEntry(key->GetReader());
  }
  auto* reader = new (std::nothrow) GTTFontFileNT(static_cast<int32_t>(NextId()));
  if (reader == nullptr) return nullptr;
  // The key takes its own copy of the name, as the view borrows the font object's metrics.
  AddNativeKey(std::make_unique<GTTFontKeyNT>(reader, std::u16string(family), italic, weight, file));
  return MakeEntry(reader);
}
