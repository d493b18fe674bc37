# tessolink_embed_bytes(TARGET target FILE data-file OUTPUT name.cpp INCLUDE header NAMESPACE ns SYMBOL name)
# Compiles a shipped data file into TARGET as `const unsigned char SYMBOL[]` and `SYMBOL##Size` in NAMESPACE,
# so the library can create its setting below the stand-in root on first use. The setting, not this copy,
# is what the library reads.
function(tessolink_embed_bytes)
  cmake_parse_arguments(E "" "TARGET;FILE;OUTPUT;INCLUDE;NAMESPACE;SYMBOL" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E_FILE})
  file(READ ${E_FILE} _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," EMBED_BYTES "${_hex}")
  file(RELATIVE_PATH EMBED_SOURCE ${CMAKE_SOURCE_DIR} ${E_FILE})
  set(EMBED_INCLUDE ${E_INCLUDE})
  set(EMBED_NAMESPACE ${E_NAMESPACE})
  set(EMBED_SYMBOL ${E_SYMBOL})
  set(_output ${CMAKE_CURRENT_BINARY_DIR}/${E_OUTPUT})
  file(CONFIGURE OUTPUT ${_output} @ONLY CONTENT [[
// Generated from @EMBED_SOURCE@; do not edit.
#include "@EMBED_INCLUDE@"

namespace @EMBED_NAMESPACE@ {

const unsigned char @EMBED_SYMBOL@[] = {@EMBED_BYTES@};
const size_t @EMBED_SYMBOL@Size = sizeof @EMBED_SYMBOL@;

}  // namespace @EMBED_NAMESPACE@
]])
  target_sources(${E_TARGET} PRIVATE ${_output})
endfunction()
