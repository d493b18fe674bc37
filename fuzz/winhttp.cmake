tessolink_fuzzer(NAME fuzz_winhttp_response SOURCES ${CMAKE_SOURCE_DIR}/fuzz/winhttp_response.cpp LIBS tsplatform)
