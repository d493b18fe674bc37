# The login-request encoder (both forms) and the information-reply parser.
tessolink_bench(NAME bench_infoxml_encode SOURCES ${CMAKE_CURRENT_LIST_DIR}/infoxml_encode.cpp LIBS tessolink_objs)
