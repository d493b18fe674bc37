tessolink_bench(NAME bench_winhttp SOURCES ${CMAKE_SOURCE_DIR}/bench/winhttp.cpp
  LIBS winhttp_test_client gateway_double tessolink_test_pki CURL::libcurl)
