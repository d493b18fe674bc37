# The host check's name-pattern matcher at its worst: many stars against a 260-character image name.
tessolink_bench(NAME bench_hostcheck_wildcard SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostcheck_wildcard.cpp LIBS tessolink_objs)
