#pragma once
// The character classification of this library's C runtime. Each driver library keeps its own: the
// user-interface library selects the system's ANSI code page when it loads (".ACP"), the graphics library
// keeps the "C" classification. The portable value encoding asks it which bytes it may write as they are.
namespace crtlocale {

// Selects the classification by name: "C" or ".ACP". Answers the name now in force, or nullptr (and
// changes nothing) for any other name. A null name only queries.
const char* SetLocale(const char* name);

// True when the classification in force calls the byte printable.
bool IsPrint(unsigned char c);

}  // namespace crtlocale
