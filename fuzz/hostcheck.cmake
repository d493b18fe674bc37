# The host check's name-pattern matcher against the recursive form it replaces, and the base64 decoder of
# policy documents in a buffer of exactly the room it asks for.
set(_hostcheck_dir ${CMAKE_SOURCE_DIR}/common/tessolink/hostcheck)
if(TESSOLINK_FUZZ)
  tessolink_fuzzer(NAME fuzz_hostcheck_wildcard SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostcheck_wildcard.cpp
    ${_hostcheck_dir}/wildcard.cpp)
  tessolink_fuzzer(NAME fuzz_hostcheck_base64 SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostcheck_base64.cpp
    ${_hostcheck_dir}/base64_decode.cpp)
else()
  tessolink_fuzzer(NAME fuzz_hostcheck_wildcard SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostcheck_wildcard.cpp
    LIBS tessolink_objs)
  tessolink_fuzzer(NAME fuzz_hostcheck_base64 SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostcheck_base64.cpp
    LIBS tessolink_objs)
endif()
