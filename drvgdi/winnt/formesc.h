#pragma once
// The private escapes of variable-data forms that applications send to a PostScript printer: six
// consecutive codes, and the 76-byte block that four of them take. An application defines a form once
// (define, then the form's page description as PostScript pass-through data, then end), the printer keeps
// it on its disk, and the application places it on any page by name (execute) or removes it (delete).
#include <cstddef>
#include <cstdint>

namespace formescape {

// The first code; the others follow it.
constexpr uint32_t kBase = 809416960;
constexpr uint32_t kDefineForm = kBase;
constexpr uint32_t kEndForm = kBase + 1;
constexpr uint32_t kExecuteForm = kBase + 2;
constexpr uint32_t kUnused = kBase + 3;
constexpr uint32_t kDeleteForm = kBase + 4;
constexpr uint32_t kQueryForms = kBase + 5;

// The size field of every block.
constexpr uint16_t kBlockSize = 76;
// Written by the end of a definition into the answer block.
constexpr uint16_t kEndMarker = 0x0600;
// The longest form name; its terminating zero may lie in the first byte of the end marker.
constexpr size_t kMaxName = 32;

// The block, little-endian. `name` is zero-terminated.
#pragma pack(push, 1)
struct Block {
  uint16_t size;
  uint16_t unused1;
  char name[kMaxName];
  uint16_t endMarker;
  uint16_t intent;
  uint16_t boundingBox[4];  // llx, lly, urx, ury
  uint8_t unused2[4];
  float matrix[6];  // a, b, c, d, tx, ty
};
#pragma pack(pop)
static_assert(sizeof(Block) == kBlockSize, "the form block is 76 bytes");
static_assert(offsetof(Block, name) == 4 && offsetof(Block, endMarker) == 36 && offsetof(Block, intent) == 38 &&
                  offsetof(Block, boundingBox) == 40 && offsetof(Block, matrix) == 52,
              "the offsets of the form block");

}  // namespace formescape
