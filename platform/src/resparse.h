#pragma once
// Internal: finding resources in the bytes of a data-only module, and reading the resources that have
// a structure (dialog templates, bitmaps, cursors) with every read bounded by the resource's size.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "winplat/types.h"

namespace winplat::detail {

struct ModuleResource {
  uint16_t language = 0;
  size_t entry = 0;                 // offset of its entry in the module's bytes
  std::span<const uint8_t> data;    // inside the module's bytes
};
// The resource of that type and id in the user's language, else the neutral one, else the first; none
// when the file holds none or is damaged.
std::optional<ModuleResource> FindInFile(std::span<const uint8_t> file, uint16_t type, uint16_t id);

struct TemplateItem {
  DWORD style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  std::u16string className;
  std::u16string text;
};
struct DialogTemplate {
  DWORD style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string caption;
  std::vector<TemplateItem> items;
};
// A dialog template that ends exactly with its last item; none otherwise.
std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes);
// Whether the bytes are a packed bitmap whose header agrees with its size (width and height out).
bool CheckDib(std::span<const uint8_t> bytes, int32_t* width = nullptr, int32_t* height = nullptr);
// Whether the bytes are a cursor: a hot spot inside a sound bitmap.
bool CheckCursor(std::span<const uint8_t> bytes);
// Whether a resource of that type is sound (types without a structure always are).
bool CheckResource(uint16_t type, std::span<const uint8_t> bytes);

}  // namespace winplat::detail
