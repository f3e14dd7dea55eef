#include "core/strconv.h"

#include "core/crtlocale.h"

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The length of the character that starts at `at`: 2 for a whole surrogate pair, else 1.
size_t CharacterLength(std::u16string_view text, size_t at) {
  return IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1]) ? 2 : 1;
}

// Calls `take` with each character of the text and its narrow form (none: the encoding lacks it).
template <typename Take>
void EachCharacter(std::u16string_view text, Take take) {
  std::string one;
  for (size_t at = 0; at < text.size();) {
    const size_t length = CharacterLength(text, at);
    const std::u16string_view character = text.substr(at, length);
    one.clear();
    bool converted = true;
    if (character[0] <= 127) {
      one.push_back(static_cast<char>(character[0]));
    } else {
      converted = crtlocale::Locale().WideToMultiByte(character, one) && !one.empty();
    }
    take(character, converted ? &one : nullptr);
    at += length;
  }
}

}  // namespace

void NarrowToWide(std::string_view text, std::u16string& out) {
  out.clear();
  if (!crtlocale::Locale().MultiByteToWide(text, out)) out.clear();
}

bool WideToNarrow(std::u16string_view text, std::string& out) {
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
    return true;
  }
  if (crtlocale::Locale().WideToMultiByte(text, out)) return true;
  // Some character does not convert: the others keep their place, each missing one is marked.
  out.clear();
  bool whole = true;
  EachCharacter(text, [&](std::u16string_view, const std::string* narrow) {
    if (narrow != nullptr) {
      out += *narrow;
    } else {
      out.push_back(kUnconvertedMark);
      whole = false;
    }
  });
  return whole;
}

std::u16string UnconvertibleCharacters(std::u16string_view text) {
  std::u16string missing;
  EachCharacter(text, [&](std::u16string_view character, const std::string* narrow) {
    if (narrow == nullptr && missing.find(character) == std::u16string::npos) missing += character;
  });
  return missing;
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
