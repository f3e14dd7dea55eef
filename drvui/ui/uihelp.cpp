#include "uihelp.h"

#include <vector>

#include "winnt40/resstr.h"
#include "winplat/modules.h"
#include "winplat/resources.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace uihelp {

namespace {

HMODULE g_resources = nullptr;

constexpr int kStringChars = 256;
constexpr DWORD kModuleNameChars = 520;
constexpr uint16_t kHebrewCodePage = 1255;
constexpr uint16_t kArabicCodePage = 1256;

}  // namespace

void SetResourceInstance(HMODULE module) { g_resources = module; }

HMODULE GetResourceInstance() { return g_resources; }

int LoadResourceString(uint32_t id, std::u16string& text) {
  text = LoadModuleString(g_resources, id, kStringChars);
  return static_cast<int>(text.size());
}

GTranslation FirstTranslation(HMODULE module) {
  if (module == nullptr) return {};
  std::vector<char16_t> name(kModuleNameChars + 1, u'\0');
  const DWORD length = GetModuleFileNameW(module, name.data(), kModuleNameChars);
  if (length == 0 || length >= kModuleNameChars) return {};
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.data(), &handle);
  if (size == 0) return {};
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(name.data(), handle, size, block.data())) return {};
  void* value = nullptr;
  UINT valueLength = 0;
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &valueLength) || value == nullptr ||
      valueLength < 4) {
    return {};
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  GTranslation first;
  first.language = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  first.codePage = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  return first;
}

int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) {
  const uint16_t codePage = FirstTranslation(g_resources).codePage;
  if (codePage == kHebrewCodePage || codePage == kArabicCodePage) style |= MB_RIGHT | MB_RTLREADING;
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

bool SetControlText(HWND dialog, int controlId, const std::u16string& text) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr) return false;
  const int length = GetWindowTextLengthW(control);
  std::vector<char16_t> current(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int copied = GetWindowTextW(control, current.data(), static_cast<int>(current.size()));
  if (copied == static_cast<int>(text.size()) && std::u16string(current.data(), static_cast<size_t>(copied)) == text)
    return true;
  return SetWindowTextW(control, text.c_str()) != FALSE;
}

}  // namespace uihelp
