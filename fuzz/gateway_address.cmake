# The gateway-address parser of the connect driver. In the fuzzing configuration the code under test is
# compiled into the fuzzer, so that it carries the coverage and sanitizer instrumentation.
set(_gateway_address_sources common/tessolink/session/gateway_address.cpp platform/crt/string_functions.cpp
  platform/crt/format_engine.cpp platform/crt/printf.cpp platform/crt/wipe_memory.cpp platform/win32/errors.cpp
  platform/win32/unicode.cpp platform/win32/codepage.cpp)
if(TESSOLINK_FUZZ)
  list(TRANSFORM _gateway_address_sources PREPEND ${CMAKE_SOURCE_DIR}/)
  tessolink_fuzzer(NAME fuzz_gateway_address SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_address.cpp
    ${_gateway_address_sources} LIBS Threads::Threads)
else()
  tessolink_fuzzer(NAME fuzz_gateway_address SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_address.cpp LIBS tessolink_objs)
endif()
