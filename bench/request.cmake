# The request engine: a login-sized POST and a GET through GetWebPage against a bare libcurl easy handle
# making the same requests to the same gateway double.
tessolink_bench(NAME bench_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/request_engine.cpp
  LIBS tessolink_objs utilsdll gateway_double tessolink_test_pki CURL::libcurl)
