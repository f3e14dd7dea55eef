#pragma once
// The runtime locale of this library. Each driver library keeps its own: the user-interface library
// selects the system's ANSI code page when it loads (".ACP"), the graphics library keeps "C". The
// portable value encoding asks it which bytes it may write as they are.
#include "winplat/crt.h"

namespace crtlocale {

// setlocale for this library: "C", ".ACP" or the other names the runtime locale takes. Answers the name
// now in force ("C" or ".<code page>"), or nullptr (and changes nothing) for a name it cannot use. A null
// name only queries.
const char* SetLocale(const char* name);
const char* SetLocale(int category, const char* name);

// True when the classification in force calls the byte printable.
bool IsPrint(unsigned char c);

// The locale itself, for the multibyte conversions.
crt::RuntimeLocale& Locale();

}  // namespace crtlocale
