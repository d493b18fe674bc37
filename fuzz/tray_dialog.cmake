# The prompt record and its JSON copy. In the fuzzing configuration the builder and the conversions it
# uses are compiled into the fuzzer, so they carry the instrumentation.
if(TESSOLINK_FUZZ)
  set(_tray_sources platform/win32/errors.cpp platform/win32/unicode.cpp platform/win32/codepage.cpp
    platform/crt/wipe_memory.cpp common/tessolink/runtime/string_convert.cpp
    common/tessolink/tray/tray_dialog_request.cpp common/tessolink/tray/tray_dialog_json.cpp)
  list(TRANSFORM _tray_sources PREPEND ${CMAKE_SOURCE_DIR}/)
  tessolink_fuzzer(NAME fuzz_tray_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_dialog.cpp ${_tray_sources}
    LIBS Threads::Threads)
  target_include_directories(fuzz_tray_dialog PRIVATE ${CMAKE_SOURCE_DIR} ${RAPIDJSON_INCLUDE_DIR})
else()
  tessolink_fuzzer(NAME fuzz_tray_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_dialog.cpp LIBS tessolink_objs)
endif()
