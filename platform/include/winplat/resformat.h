#pragma once
// The resource file of the platform: a data file that LoadLibraryW maps as a data-only module (no code
// runs), from which LoadStringW and the version-information functions read. tools/mkres writes it.
//
// Layout, little-endian:
//   header   magic "QXRS" (4 bytes), entry count (uint32)
//   entries  count x 16 bytes: type (uint16), id (uint16), language (uint16), reserved (uint16, 0),
//            offset from the start of the file (uint32), size in bytes (uint32)
//   data     what the entries point at
// Entries of a type that the reader does not know are skipped.
//
// A string (kTypeString) is its UTF-16 text without a terminator. A version block (kTypeVersion) is:
//   magic "QXVB" (4 bytes), total size of the block (uint32), the fixed file information (52 bytes,
//   VS_FIXEDFILEINFO), translation count (uint32), that many translations (uint32 each: language in the
//   low word, code page in the high word), value count (uint32), then per value: key length and value
//   length in characters (uint16 each; the value's length counts its terminator), the key (UTF-16, no
//   terminator, "<language and code page as 8 hex digits>\<name>") and the value (UTF-16, terminated).
#include <cstdint>

namespace winplat::resfile {

inline constexpr char kMagic[4] = {'Q', 'X', 'R', 'S'};
inline constexpr char kVersionMagic[4] = {'Q', 'X', 'V', 'B'};
inline constexpr uint32_t kHeaderSize = 8;
inline constexpr uint32_t kEntrySize = 16;
inline constexpr uint32_t kFixedInfoSize = 52;
inline constexpr uint16_t kTypeString = 6;
inline constexpr uint16_t kTypeVersion = 16;
// Largest resource file that is read.
inline constexpr uint32_t kMaxFileSize = 16u << 20;

}  // namespace winplat::resfile
