# The readers of the gateway's login pages: error comments, the tunnel page and its neighbours, the
# hidden-input and masking helpers, and the portal's single-sign-on user name.
tessolink_fuzzer(NAME fuzz_gateway_error_comment SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_error_comment.cpp
  LIBS tessolink_objs)
tessolink_fuzzer(NAME fuzz_tunnel_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_page.cpp LIBS tessolink_objs)
tessolink_fuzzer(NAME fuzz_hidden_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/hidden_input.cpp LIBS tessolink_objs)
tessolink_fuzzer(NAME fuzz_saml_user_name SOURCES ${CMAKE_CURRENT_LIST_DIR}/saml_user_name.cpp LIBS tessolink_objs)
