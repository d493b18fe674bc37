tessolink_bench(NAME bench_crypto SOURCES ${CMAKE_SOURCE_DIR}/bench/crypto.cpp
  LIBS tessolink_crypto_service_double tessolink_objs)
