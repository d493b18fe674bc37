# The readers of the tunnel service's status record: any reply of 0 to 800 bytes.
tessolink_fuzzer(NAME fuzz_tunnel_status SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_status.cpp LIBS tessolink_objs)
