/*
 * Reads strings from module resources and words the message of a failed write. A display string is
 * resolved through a library loaded for the one call or through the loader's own module, and its
 * default text stands in when neither gives a string. Both ways end in the same bounded read,
 * which answers empty text for a failure, so callers test for empty text.
 */
#include "resstr.h"

#include <vector>

#include "core/strconv.h"
#include "winplat/errors.h"
#include "winplat/modules.h"
#include "winplat/resources.h"

std::u16string LoadModuleString(HMODULE module, uint32_t id, int maxChars) {
  // A null module would make LoadStringW read the running program's own strings, and a size of 0
  // would ask it for a pointer into the resource instead of a copy.
  if (module == nullptr || maxChars <= 0) return {};
  std::vector<char16_t> buffer(static_cast<size_t>(maxChars), u'\0');
  const int length = LoadStringW(module, id, buffer.data(), maxChars);
  return length > 0 ? std::u16string(buffer.data(), static_cast<size_t>(length)) : std::u16string();
}

GResourceModule::GResourceModule(const std::u16string& path) {
  if (!path.empty()) module_ = LoadLibraryW(path.c_str());
}

GResourceModule::~GResourceModule() {
  if (module_ != nullptr) FreeLibrary(module_);
}

std::u16string GResourceModule::LoadString(uint32_t id, int maxChars) const {
  return LoadModuleString(module_, id, maxChars);
}

GResourceStringLoader::~GResourceStringLoader() = default;

std::u16string GResourceStringLoader::Load() const {
  std::u16string result = NarrowToWide(display_.GetText());
  if (display_.GetCode() == 0) return result;
  std::u16string text;
  if (!display_.GetSecondText().empty()) {
    // A named library that does not load or lacks the string leads to the default text; module_ is
    // not tried in its place.
    GResourceModule library(NarrowToWide(display_.GetSecondText()));
    text = library.LoadString(display_.GetCode(), kBufferChars);
  } else if (module_ != nullptr) {
    text = LoadModuleString(module_, display_.GetCode(), kBufferChars);
  }
  return text.empty() ? result : text;
}

std::u16string GResourceStringLoader::LoadFrom(const GDisplayString& display) {
  display_ = display;
  return Load();
}

uint32_t WriteFailureTextId(DWORD error) {
  struct Cause {
    DWORD error;
    uint32_t text;
  };
  static constexpr Cause kCauses[] = {
      {ERROR_DISK_FULL, 11952},      {ERROR_WRITE_PROTECT, 11953}, {ERROR_ACCESS_DENIED, 11954},
      {ERROR_FILE_NOT_FOUND, 11955}, {ERROR_PATH_NOT_FOUND, 11955}, {ERROR_WRITE_FAULT, 11959},
      {ERROR_CANTWRITE, 11959},      {ERROR_GEN_FAILURE, 11960},
  };
  for (const Cause& cause : kCauses) {
    if (cause.error == error) return cause.text;
  }
  return 0;
}

std::u16string WriteFailureText(const std::u16string& what, DWORD error,
                                const std::function<std::u16string(uint32_t id)>& load) {
  std::u16string text = what;
  // ERROR_DISK_FULL (112) adds a line with string 11952 and then " (error 112)"; an error outside
  // the table adds the number alone.
  if (const uint32_t cause = WriteFailureTextId(error); cause != 0) text += u"\n" + load(cause);
  return text + u" (" + NarrowToWide("error " + std::to_string(error)) + u")";
}
