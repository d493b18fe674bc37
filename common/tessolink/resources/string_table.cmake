# Compiles a resource script's STRINGTABLE into a C++ table of standin::StringResource.
#   cmake -DINPUT=<file.rc> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P string_table.cmake
# Each entry is a line `<id> "<text>"`; "" in the text is a quotation mark; \n and other backslash escapes
# mean what they mean in C++. Ids must ascend (the lookup searches by bisection).
file(READ ${INPUT} _content)
# Keep CMake's list syntax out of the way of the texts.
string(REPLACE ";" "@SEMICOLON@" _content "${_content}")
string(REPLACE "[" "@OPEN@" _content "${_content}")
string(REPLACE "]" "@CLOSE@" _content "${_content}")
string(REPLACE "\n" ";" _lines "${_content}")

set(_entries "")
set(_count 0)
set(_last -1)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^[ \t]*([0-9]+)[ \t]+\"(.*)\"[ \t]*$")
    set(_id ${CMAKE_MATCH_1})
    set(_text "${CMAKE_MATCH_2}")
    if(NOT _id GREATER _last)
      message(FATAL_ERROR "${INPUT}: string id ${_id} does not ascend")
    endif()
    set(_last ${_id})
    string(REPLACE "\"\"" "\\\"" _text "${_text}")
    string(APPEND _entries "    {${_id}, u\"${_text}\"},\n")
    math(EXPR _count "${_count} + 1")
  endif()
endforeach()
string(REPLACE "@SEMICOLON@" ";" _entries "${_entries}")
string(REPLACE "@OPEN@" "[" _entries "${_entries}")
string(REPLACE "@CLOSE@" "]" _entries "${_entries}")

set(_source "// Generated from ${INPUT} by string_table.cmake. Do not edit.
#include <cstddef>

#include \"platform/mfc/string_resources.h\"

namespace tessolink::resources {

extern const standin::StringResource ${SYMBOL}[] = {
${_entries}};
extern const size_t ${SYMBOL}Count = ${_count};

}  // namespace tessolink::resources
")
# Rewrite only on change, so the library is not rebuilt for nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
endif()
if(NOT "${_old}" STREQUAL "${_source}")
  file(WRITE ${OUTPUT} "${_source}")
endif()
