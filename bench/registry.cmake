# The registry stand-in: reading one value, and enumerating a key of 1,000 or 10,000 subkeys by index
# (each enumeration opens the key afresh, so the first index pays for loading the sorted list).
tessolink_bench(NAME bench_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry.cpp LIBS tsplatform)
