# The host check's reading of gateway pages (the policy and the PKI link) and the query it builds.
tessolink_fuzzer(NAME fuzz_host_check_query SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_check_query.cpp
  LIBS tessolink_objs)
