# The text utilities: conversions, hex codec, word wrap, replace, URL encoding and the printf engine.
# In the fuzzing configuration the code under test is compiled into each fuzzer, so that it carries the
# coverage and sanitizer instrumentation; the replay build links the library as the tests do.
set(_text_base platform/win32/errors.cpp platform/win32/unicode.cpp platform/win32/codepage.cpp
  platform/crt/wipe_memory.cpp platform/crt/format_engine.cpp platform/crt/printf.cpp
  common/tessolink/runtime/string_convert.cpp)

function(tessolink_text_fuzzer name harness)
  if(TESSOLINK_FUZZ)
    set(_sources ${_text_base} ${ARGN})
    list(TRANSFORM _sources PREPEND ${CMAKE_SOURCE_DIR}/)
    tessolink_fuzzer(NAME ${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${harness} ${_sources} LIBS Threads::Threads)
  else()
    tessolink_fuzzer(NAME ${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${harness} LIBS tessolink_objs)
  endif()
endfunction()

tessolink_text_fuzzer(fuzz_text_conversion text_conversion.cpp)
tessolink_text_fuzzer(fuzz_text_hex text_hex.cpp common/tessolink/runtime/hex_codec.cpp)
tessolink_text_fuzzer(fuzz_text_word_wrap text_word_wrap.cpp common/tessolink/runtime/word_wrap.cpp
  common/tessolink/runtime/string_util.cpp)
tessolink_text_fuzzer(fuzz_text_replace text_replace.cpp common/tessolink/runtime/string_util.cpp)
tessolink_text_fuzzer(fuzz_text_url text_url.cpp common/tessolink/runtime/url_encoding.cpp)
tessolink_text_fuzzer(fuzz_text_format text_format.cpp)
tessolink_text_fuzzer(fuzz_bounded_utf8 bounded_utf8.cpp common/tessolink/session/bounded_utf8.cpp
  common/tessolink/session/heap_byte_buffer.cpp)
