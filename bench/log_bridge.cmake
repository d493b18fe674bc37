# The log bridge: a disabled level's bit test, and the exact-size formatting of long messages.
tessolink_bench(NAME bench_log_bridge SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_bridge.cpp LIBS tessolink_objs utilsdll)
