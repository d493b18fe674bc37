# One whole connection (login to tunnel up) against the gateway double in this process and the tunnel
# service's double in its own, and one RefreshConnection while the tunnel is up.
tessolink_bench(NAME bench_whole_connection SOURCES ${CMAKE_CURRENT_LIST_DIR}/whole_connection.cpp
  LIBS tessolink_objs utilsdll gateway_double tunnel_service_process tessolink_test_pki)
