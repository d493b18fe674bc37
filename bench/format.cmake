# The MSVC-dialect printf engine against glibc's snprintf on the library's typical log lines, and
# ReplaceAllW with many matches.
tessolink_bench(NAME bench_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/format.cpp LIBS tessolink_objs)
