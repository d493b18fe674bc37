# The key-material setting's shipped default is data, not code.
tessolink_embed_bytes(TARGET tessolink_objs
  FILE ${CMAKE_SOURCE_DIR}/common/tessolink/resources/key_material_default.txt
  OUTPUT key_material_default.cpp
  INCLUDE common/tessolink/config/key_material_setting.h
  NAMESPACE tessolink::config SYMBOL kKeyMaterialDefault)
