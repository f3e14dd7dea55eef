#pragma once
// The PostScript texts the back-end sends verbatim: the two procedure sets and the error handler. Their
// sources are the .ps files beside this header, built into the library as they stand.
#include <string_view>

// "QX_Standard_Proc": the drawing vocabulary of the back-end's output.
std::string_view PSStandardProcSetText();
// "MS_Win35_Proc": the compatibility set for application PostScript.
std::string_view PSCompatibilityProcSetText();
// The error handler that prints a page describing a PostScript error.
std::string_view PSErrorHandlerText();
// The procedures that define downloaded outline fonts carrying TrueType tables.
std::string_view PSType42PrologText();
// The procedures that define downloaded bitmap fonts.
std::string_view PSType3PrologText();
// The procedures that define downloaded outline fonts with Type 1 charstrings.
std::string_view PSType1PrologText();
