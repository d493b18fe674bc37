# The gateway's information and tunnel XML, and the login-request encoder with its reader.
# The fuzzing configuration builds no tests, so it brings in the reader itself.
if(NOT TARGET tessolink_login_encoding_decoder)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/peers/login_encoding ${CMAKE_BINARY_DIR}/tests/peers/login_encoding)
endif()
tessolink_fuzzer(NAME fuzz_infoxml_parse SOURCES ${CMAKE_CURRENT_LIST_DIR}/infoxml_parse.cpp LIBS tessolink_objs)
tessolink_fuzzer(NAME fuzz_infoxml_encode SOURCES ${CMAKE_CURRENT_LIST_DIR}/infoxml_encode.cpp
  LIBS tessolink_objs tessolink_login_encoding_decoder)
