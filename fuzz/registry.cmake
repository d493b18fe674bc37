# The registry utilities' readers on stored values of any type and size, and the native key path splitter
# on any key name. The code under test is compiled into the harness (so that a fuzzing build instruments
# it); the registry stand-in it reads through comes from the platform library.
set(_registry_fuzz_sources common/tessolink/config/reg_util_read.cpp common/tessolink/config/reg_util_values.cpp
  common/tessolink/config/reg_util_values_ansi.cpp common/tessolink/config/reg_util_protected.cpp
  common/tessolink/config/reg_util_keys.cpp common/tessolink/config/reg_util_native_path.cpp
  common/tessolink/runtime/string_convert.cpp)
list(TRANSFORM _registry_fuzz_sources PREPEND ${CMAKE_SOURCE_DIR}/)
tessolink_fuzzer(NAME fuzz_registry_readers SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_readers.cpp
  ${_registry_fuzz_sources} LIBS tsplatform)
