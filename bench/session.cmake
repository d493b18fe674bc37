# The session engine: scrubbing freed memory after a failed login (time and resident-memory growth) and
# an engine's construction and destruction.
tessolink_bench(NAME bench_session SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_engine.cpp LIBS tessolink_objs utilsdll)
