# The host requirement list's tokenizer and the version texts it hands ranges to. In the fuzzing
# configuration the code under test is compiled into the fuzzer for its coverage; the replay build links
# the library as the tests do.
if(TESSOLINK_FUZZ)
  set(_requirement_sources common/tessolink/hostcheck/product_requirement_list.cpp
    common/tessolink/hostcheck/version_text.cpp common/tessolink/runtime/string_convert.cpp
    platform/win32/errors.cpp platform/win32/unicode.cpp platform/win32/codepage.cpp platform/crt/wipe_memory.cpp
    platform/crt/string_functions.cpp platform/crt/format_engine.cpp platform/crt/printf.cpp platform/mfc/cstring.cpp
    platform/mfc/string_resources.cpp platform/mfc/resource_module.cpp)
  list(TRANSFORM _requirement_sources PREPEND ${CMAKE_SOURCE_DIR}/)
  tessolink_fuzzer(NAME fuzz_product_requirements SOURCES ${CMAKE_CURRENT_LIST_DIR}/product_requirements.cpp
    ${_requirement_sources} LIBS Threads::Threads)
else()
  tessolink_fuzzer(NAME fuzz_product_requirements SOURCES ${CMAKE_CURRENT_LIST_DIR}/product_requirements.cpp
    LIBS tessolink_objs)
endif()
