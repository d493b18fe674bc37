# Resident memory over a million log lines and a hundred thousand crypto-service exchanges.
tessolink_bench(NAME bench_memory_soak SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_soak.cpp
  LIBS tessolink_crypto_service_double tessolink_objs utilsdll)
