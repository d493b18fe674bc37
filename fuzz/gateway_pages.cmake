# The readers of the gateway's login pages: error comments, the tunnel page and its neighbours, and the
# hidden-input and masking helpers.
tessolink_fuzzer(NAME fuzz_gateway_error_comment SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_error_comment.cpp
  LIBS tessolink_objs)
tessolink_fuzzer(NAME fuzz_tunnel_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_page.cpp LIBS tessolink_objs)
tessolink_fuzzer(NAME fuzz_hidden_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/hidden_input.cpp LIBS tessolink_objs)
