# The address parser and the host-list matcher. In the fuzzing configuration the code under test is
# compiled into each fuzzer, so that it carries the coverage and sanitizer instrumentation.
set(_address_parse_sources common/tessolink/runtime/net_address.cpp platform/crt/format_engine.cpp
  platform/crt/printf.cpp platform/crt/wipe_memory.cpp platform/win32/errors.cpp platform/win32/unicode.cpp
  platform/win32/codepage.cpp)
if(TESSOLINK_FUZZ)
  list(TRANSFORM _address_parse_sources PREPEND ${CMAKE_SOURCE_DIR}/)
  tessolink_fuzzer(NAME fuzz_address_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_parse.cpp ${_address_parse_sources}
    LIBS Threads::Threads)
  tessolink_fuzzer(NAME fuzz_address_host_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_host_list.cpp
    ${CMAKE_SOURCE_DIR}/common/tessolink/tunnel/tunnel_layer_hosts.cpp)
else()
  tessolink_fuzzer(NAME fuzz_address_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_parse.cpp LIBS tessolink_objs)
  tessolink_fuzzer(NAME fuzz_address_host_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_host_list.cpp LIBS tessolink_objs)
endif()
