# The status poll: one RefreshConnection round trip against the tunnel service's double, and the resident
# memory over many polls.
tessolink_bench(NAME bench_status_poll SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_poll.cpp
  LIBS tessolink_objs tunnel_service_process utilsdll)
