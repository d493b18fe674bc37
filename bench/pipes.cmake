# Named-pipe round trips as the tunnel client makes them (a 4104-byte request, an 800-byte reply).
tessolink_bench(NAME bench_pipes SOURCES ${CMAKE_SOURCE_DIR}/bench/pipes.cpp LIBS tsplatform)
