# The key-material setting's shipped default (resources/key_material_default.txt) is data, not code: it is
# compiled in as bytes so that the library can create the setting under the stand-in root on first use.
# The setting, not this copy, is what the library reads.
set(_key_material ${CMAKE_SOURCE_DIR}/common/tessolink/resources/key_material_default.txt)
set(_key_material_source ${CMAKE_CURRENT_BINARY_DIR}/key_material_default.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_key_material})
file(READ ${_key_material} _key_material_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," KEY_MATERIAL_DEFAULT_BYTES "${_key_material_hex}")
file(CONFIGURE OUTPUT ${_key_material_source} @ONLY CONTENT [[
// Generated from common/tessolink/resources/key_material_default.txt; do not edit.
#include "common/tessolink/config/key_material_setting.h"

namespace tessolink::config {

const unsigned char kKeyMaterialDefault[] = {@KEY_MATERIAL_DEFAULT_BYTES@};
const size_t kKeyMaterialDefaultSize = sizeof kKeyMaterialDefault;

}  // namespace tessolink::config
]])
target_sources(tessolink_objs PRIVATE ${_key_material_source})
