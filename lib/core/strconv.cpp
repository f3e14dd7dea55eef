#include "core/strconv.h"

#include "core/crtlocale.h"

void NarrowToWide(std::string_view text, std::u16string& out) {
  out.clear();
  if (!crtlocale::Locale().MultiByteToWide(text, out)) out.clear();
}

void WideToNarrow(std::u16string_view text, std::string& out) {
  out.clear();
  bool ascii = true;
  for (char16_t c : text)
    if (c > 127) {
      ascii = false;
      break;
    }
  if (ascii) {
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(static_cast<char>(c));
    return;
  }
  if (!crtlocale::Locale().WideToMultiByte(text, out)) out.clear();
}

std::u16string NarrowToWide(std::string_view text) {
  std::u16string out;
  NarrowToWide(text, out);
  return out;
}

std::string WideToNarrow(std::u16string_view text) {
  std::string out;
  WideToNarrow(text, out);
  return out;
}
