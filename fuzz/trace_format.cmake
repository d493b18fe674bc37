# The trace log's message engine and line parts.
tessolink_fuzzer(NAME fuzz_trace_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_format.cpp LIBS tessolink_objs)
