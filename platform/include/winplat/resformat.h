#pragma once
// The resource file of the platform: a data file that LoadLibraryW maps as a data-only module (no code
// runs), from which LoadStringW, the version-information functions, FindResourceW / LoadResource, the
// dialogs and LoadCursorW read. tools/mkres writes it.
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
//
// A dialog template (kTypeDialog) is, without padding:
//   header   style (uint32), x, y, width, height in dialog units (int16 each), item count (uint16),
//            caption length in characters (uint16), the caption (UTF-16, no terminator)
//   items    per control: style (uint32), x, y, width, height in dialog units (int16 each), id (uint16),
//            class name length and text length in characters (uint16 each), the class name and the text
//            (UTF-16, no terminator)
// and ends with its last item. The class names are those of registered window classes ("Button",
// "Edit", "msctls_updown32", ...); a control is made WS_CHILD whatever its style says.
//
// A bitmap (kTypeBitmap) is a packed device-independent bitmap: a BITMAPINFOHEADER (40 bytes), its colour
// table (biClrUsed entries, or 2^bits for 1, 4 and 8 bits per pixel when biClrUsed is 0; three masks for
// BI_BITFIELDS) and the rows, each padded to 4 bytes, with nothing after them. A cursor (kTypeCursor) is
// its hot spot (x, y: uint16 each, inside the bitmap) followed by such a bitmap.
#include <cstdint>

namespace winplat::resfile {

inline constexpr char kMagic[4] = {'Q', 'X', 'R', 'S'};
inline constexpr char kVersionMagic[4] = {'Q', 'X', 'V', 'B'};
inline constexpr uint32_t kHeaderSize = 8;
inline constexpr uint32_t kEntrySize = 16;
inline constexpr uint32_t kFixedInfoSize = 52;
inline constexpr uint16_t kTypeCursor = 1;
inline constexpr uint16_t kTypeBitmap = 2;
inline constexpr uint16_t kTypeDialog = 5;
inline constexpr uint16_t kTypeString = 6;
inline constexpr uint16_t kTypeVersion = 16;
inline constexpr uint32_t kDialogHeaderSize = 16;
inline constexpr uint32_t kDialogItemSize = 18;
inline constexpr uint32_t kDibHeaderSize = 40;
inline constexpr uint32_t kCursorHotSpotSize = 4;
// Largest width and height of a bitmap or cursor.
inline constexpr int32_t kMaxDibSide = 16384;
// Largest resource file that is read.
inline constexpr uint32_t kMaxFileSize = 16u << 20;

}  // namespace winplat::resfile
