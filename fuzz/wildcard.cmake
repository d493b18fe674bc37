# The process-name wildcard matcher against a plain recursive reference, on bounded inputs.
if(TESSOLINK_FUZZ)
  tessolink_fuzzer(NAME fuzz_wildcard SOURCES ${CMAKE_CURRENT_LIST_DIR}/wildcard.cpp
    ${CMAKE_SOURCE_DIR}/common/tessolink/tunnel/process_helpers_wildcard.cpp)
else()
  tessolink_fuzzer(NAME fuzz_wildcard SOURCES ${CMAKE_CURRENT_LIST_DIR}/wildcard.cpp LIBS tessolink_objs)
endif()
