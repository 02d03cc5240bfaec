# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a C++ source that holds the bytes of every translation table, so the program finds its
# tables wherever it runs. A table file that does not exist is left out (it reads as empty).
# Usage: cmake -DTABLE_DIR=<dir> -DOUTPUT=<file.cpp> -DLANGUAGES=<a,b,...> -P EmbedTranslationTables.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" LANGUAGES "${LANGUAGES}")
set(body "")
set(entries "")
foreach(lang IN LISTS LANGUAGES)
  set(file "${TABLE_DIR}/${lang}.json")
  if(NOT EXISTS "${file}")
    continue()
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(MAKE_C_IDENTIFIER "table_${lang}" name)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Keep the generated lines short.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char ${name}[] = {\n${bytes}0x00};\n")
  string(APPEND entries "    {\"${lang}\", ${name}, ${size}},\n")
endforeach()

set(content "// Generated from the translation tables; do not edit.
#include <cstddef>
#include <span>

namespace zelvo::i18n_detail {
struct EmbeddedDocument {
    const char* language;
    const unsigned char* data;
    size_t size;
};

namespace {
${body}
const EmbeddedDocument documents[] = {
${entries}    {nullptr, nullptr, 0},
};
} // namespace

std::span<const EmbeddedDocument> embeddedTableDocuments()
{
    return std::span<const EmbeddedDocument>(documents, std::size(documents) - 1);
}
} // namespace zelvo::i18n_detail
")

# Rewrite only on change, so an unchanged table set rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
