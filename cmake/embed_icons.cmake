# Writes a C++ header that carries the icon set's PNG files as byte arrays:
#   cmake -DICON_DIR=<folder of larkspan-<size>.png> -DOUTPUT=<header> -P embed_icons.cmake
# Run at build time, so a changed picture needs no step of its own.
file(GLOB icons "${ICON_DIR}/larkspan-*.png")
list(SORT icons)
set(arrays "")
set(table "")
set(index 0)
foreach(icon IN LISTS icons)
  get_filename_component(name "${icon}" NAME)
  file(READ "${icon}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Keep lines short enough for editors and compilers that mind.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "inline constexpr unsigned char kIconBytes${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND table "    {\"${name}\", kIconBytes${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  message(FATAL_ERROR "no icons in ${ICON_DIR}")
endif()
set(content "// Generated from ${ICON_DIR} by embed_icons.cmake; do not edit.
#pragma once

#include <cstddef>

struct EmbeddedIcon {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};

${arrays}
// The icon resource these pictures are (the .rc's icon of the same id).
inline constexpr int kIconSetResourceId = 128;
inline constexpr EmbeddedIcon kIconSet[] = {
${table}};
")
# Only a changed header triggers a rebuild of what includes it.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${content}" @ONLY)
