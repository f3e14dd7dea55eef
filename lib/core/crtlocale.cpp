#include "core/crtlocale.h"

#include <atomic>
#include <cstring>

namespace crtlocale {
namespace {

// 0 for "C", otherwise the code page of ".ACP".
std::atomic<unsigned> g_code_page{0};

// Windows-1252 bytes from 0x80 up that carry no character (and so classify as control characters).
bool Unassigned1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

}  // namespace

const char* SetLocale(const char* name) {
  if (name != nullptr) {
    if (std::strcmp(name, "C") == 0) {
      g_code_page = 0;
    } else if (std::strcmp(name, ".ACP") == 0) {
      g_code_page = 1252;
    } else {
      return nullptr;
    }
  }
  return g_code_page.load() == 0 ? "C" : ".ACP";
}

bool IsPrint(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return true;
  if (c < 0x80 || g_code_page.load() == 0) return false;
  return !Unassigned1252(c);
}

}  // namespace crtlocale
