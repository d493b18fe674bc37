# One password login through DoConnect against the gateway double in this process.
tessolink_bench(NAME bench_login SOURCES ${CMAKE_CURRENT_LIST_DIR}/login_conversation.cpp
  LIBS tessolink_objs utilsdll gateway_double tessolink_test_pki)
