# The scans of gateway text: header lines for the session cookie and content type, and the log masks.
tessolink_fuzzer(NAME fuzz_gateway_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_text.cpp LIBS tessolink_objs)
