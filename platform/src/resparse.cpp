// Reading resource files: the entry table and the structured resources, each read checked against the
// size of what it reads from.
#include "resparse.h"

#include <cstring>

#include "winplat/resformat.h"
#include "winplat/winnls.h"

namespace winplat::detail {
namespace {

namespace rf = winplat::resfile;

// Does no bounds check of its own; callers test the size first.
uint16_t Read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// A reader that refuses to go past its span.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // The position never passes the end, so the subtraction cannot wrap. A refused read changes
  // neither the position nor the output.
  bool U16(uint16_t& out) {
    if (bytes_.size() - at_ < 2) return false;
    out = Read16(bytes_, at_);
    at_ += 2;
    return true;
  }
  bool I16(int16_t& out) {
    uint16_t v = 0;
    if (!U16(v)) return false;
    // Keeps the bit pattern, so 0xFFFF is read as -1.
    out = static_cast<int16_t>(v);
    return true;
  }
  bool U32(uint32_t& out) {
    if (bytes_.size() - at_ < 4) return false;
    out = Read32(bytes_, at_);
    at_ += 4;
    return true;
  }
  bool Text(size_t chars, std::u16string& out) {
    // Compares in characters so that no product can overflow: 5 bytes left allow 2 characters.
    if ((bytes_.size() - at_) / 2 < chars) return false;
    out.resize(chars);
    for (size_t i = 0; i < chars; ++i) out[i] = static_cast<char16_t>(Read16(bytes_, at_ + 2 * i));
    at_ += 2 * chars;
    return true;
  }
  size_t Left() const { return bytes_.size() - at_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

std::optional<ModuleResource> FindInFile(std::span<const uint8_t> file, uint16_t type, uint16_t id) {
  if (file.size() < rf::kHeaderSize || std::memcmp(file.data(), rf::kMagic, sizeof rf::kMagic) != 0) return {};
  const uint32_t count = Read32(file, 4);
  // Once the count fits the file, no entry read in the loop needs a bounds check.
  if (count > (file.size() - rf::kHeaderSize) / rf::kEntrySize) return {};
  const LANGID user = GetUserDefaultLangID();
  std::optional<ModuleResource> neutral, first;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = rf::kHeaderSize + size_t{i} * rf::kEntrySize;
    if (Read16(file, at) != type || Read16(file, at + 2) != id) continue;
    const uint32_t offset = Read32(file, at + 8);
    const uint32_t size = Read32(file, at + 12);
    // An entry refused here does not end the search, so a sound one in another language can still
    // be chosen.
    if (offset > file.size() || size > file.size() - offset) continue;  // points outside the file
    ModuleResource resource{Read16(file, at + 4), at, file.subspan(offset, size)};
    // The user's language ends the search at once; the neutral and first candidates matter only
    // when the whole table has no such entry.
    if (resource.language == user) return resource;
    if (resource.language == 0 && !neutral) neutral = resource;
    if (!first) first = resource;
  }
  return neutral ? neutral : first;
}

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes) {
  Reader in(bytes);
  DialogTemplate out;
  uint16_t count = 0, captionChars = 0;
  // The conditions read the fields in their stored order and stop at the first that fails, so they
  // must not be rearranged.
  if (!in.U32(out.style) || !in.I16(out.x) || !in.I16(out.y) || !in.I16(out.cx) || !in.I16(out.cy) ||
      !in.U16(count) || !in.U16(captionChars) || !in.Text(captionChars, out.caption))
    return {};
  // Tested before the resize, so that a short resource with a large count cannot cause a large
  // allocation.
  if (count > in.Left() / rf::kDialogItemSize) return {};
  out.items.resize(count);
  for (TemplateItem& item : out.items) {
    uint16_t classChars = 0, textChars = 0;
    if (!in.U32(item.style) || !in.I16(item.x) || !in.I16(item.y) || !in.I16(item.cx) || !in.I16(item.cy) ||
        !in.U16(item.id) || !in.U16(classChars) || !in.U16(textChars) || !in.Text(classChars, item.className) ||
        !in.Text(textChars, item.text) || item.className.empty())
      return {};
  }
  // Leftover bytes mean that the counts and the data disagree, so the whole template is refused.
  if (in.Left() != 0) return {};
  return out;
}

bool CheckDib(std::span<const uint8_t> bytes, int32_t* width, int32_t* height) {
  if (bytes.size() < rf::kDibHeaderSize || Read32(bytes, 0) != rf::kDibHeaderSize) return false;
  const auto w = static_cast<int32_t>(Read32(bytes, 4));
  const auto h = static_cast<int32_t>(Read32(bytes, 8));
  const uint16_t planes = Read16(bytes, 12), bits = Read16(bytes, 14);
  const uint32_t compression = Read32(bytes, 16), imageSize = Read32(bytes, 20), used = Read32(bytes, 32);
  // The limits on the sides also keep the size arithmetic below small. A negative height is
  // allowed and means rows stored from the top down.
  if (w <= 0 || w > rf::kMaxDibSide || h == 0 || h < -rf::kMaxDibSide || h > rf::kMaxDibSide || planes != 1) return false;
  uint64_t colours = 0;
  switch (bits) {
    case 1:
    case 4:
    case 8:
      if (compression != 0 || used > (1u << bits)) return false;
      // Zero means a full colour table: 256 entries at 8 bits, 16 at 4 bits.
      colours = used != 0 ? used : (1u << bits);
      break;
    case 16:
    case 32:
      // Compression 3 puts three 4-byte colour masks after the header; they are counted as three
      // table entries, and the header's own colour count is ignored.
      if (compression == 3) colours = 3;
      else if (compression != 0) return false;
      else colours = used;
      break;
    case 24:
      if (compression != 0) return false;
      colours = used;
      break;
    default:
      return false;
  }
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 gives 8 units,
  // so 32 bytes instead of 30.
  const uint64_t stride = ((uint64_t(w) * bits + 31) / 32) * 4;
  const uint64_t rows = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
  const uint64_t pixels = stride * rows;
  if (imageSize != 0 && imageSize != pixels) return false;
  // The sizes must match exactly, neither short nor with bytes to spare. The sum is in 64 bits
  // because the colour count can be any 32-bit value for 16, 24 and 32 bits.
  if (rf::kDibHeaderSize + colours * 4 + pixels != bytes.size()) return false;
  if (width) *width = w;
  // The height given out is the number of rows, without its sign. Both outputs are written only on
  // success.
  if (height) *height = static_cast<int32_t>(rows);
  return true;
}

bool CheckCursor(std::span<const uint8_t> bytes) {
  if (bytes.size() < rf::kCursorHotSpotSize) return false;
  int32_t w = 0, h = 0;
  if (!CheckDib(bytes.subspan(rf::kCursorHotSpotSize), &w, &h)) return false;
  // The hot spot counts from zero, so a cursor 32 pixels wide accepts 0 to 31.
  return Read16(bytes, 0) < w && Read16(bytes, 2) < h;
}

bool CheckResource(uint16_t type, std::span<const uint8_t> bytes) {
  switch (type) {
    case rf::kTypeDialog: return ParseDialogTemplate(bytes).has_value();
    case rf::kTypeBitmap: return CheckDib(bytes);
    case rf::kTypeCursor: return CheckCursor(bytes);
    default: return true;
  }
}

}  // namespace winplat::detail
