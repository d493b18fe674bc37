# The stand-alone client's records made from a status record: any 0 to 792 bytes.
tessolink_fuzzer(NAME fuzz_tunnel_status_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_status_record.cpp
  LIBS tessolink_objs)
