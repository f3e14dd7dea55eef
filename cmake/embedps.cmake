# Writes a C++ source that holds PostScript files as byte arrays, each behind a function answering a
# string_view of the file's bytes, every line ended with CR LF.
#   cmake -DOUTPUT=<file.cpp> -DINPUTS="<name>=<file>|..." -P embedps.cmake
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(text "// Generated from the PostScript sources of lib/pdl; do not edit.\n#include \"pdl/psres.h\"\n\n")
foreach(entry IN LISTS INPUTS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 function)
  list(GET parts 1 file)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines end with CR LF in the output, whatever the source file has.
  string(REPLACE "0x0d,0x0a," "0x0a," bytes "${bytes}")
  string(REPLACE "0x0a," "0x0d,0x0a," bytes "${bytes}")
  string(LENGTH "${bytes}" bytes_length)
  math(EXPR size "${bytes_length} / 5")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
  string(APPEND text "namespace {\nconst char k${function}[${size} + 1] = {\n${bytes}0};\n}  // namespace\n")
  string(APPEND text "std::string_view ${function}() { return std::string_view(k${function}, ${size}); }\n\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
