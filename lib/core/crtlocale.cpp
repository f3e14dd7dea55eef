#include "core/crtlocale.h"

namespace crtlocale {

crt::RuntimeLocale& Locale() {
  static crt::RuntimeLocale locale;
  return locale;
}

const char* SetLocale(const char* name) { return Locale().Set(crt::RuntimeLocale::kAll, name); }
const char* SetLocale(int category, const char* name) { return Locale().Set(category, name); }

bool IsPrint(unsigned char c) { return Locale().IsPrint(c); }

}  // namespace crtlocale
