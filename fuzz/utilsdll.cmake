# The utility library's readers of stored values: the hex codec and the buffer cipher.
tessolink_fuzzer(NAME fuzz_utilsdll_codec SOURCES ${CMAKE_CURRENT_LIST_DIR}/utilsdll_codec.cpp LIBS utilsdll)
