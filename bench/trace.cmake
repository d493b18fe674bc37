# TraceWrite against spdlog's synchronous file logger writing the same lines, and the trace engine
# against the C library's snprintf.
find_package(spdlog REQUIRED)
tessolink_bench(NAME bench_trace_write SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_write.cpp LIBS tessolink_objs spdlog::spdlog)
