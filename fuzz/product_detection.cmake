# Product detection over installer answers of any form: the client version's parsing, and the version and
# EDR folder copies into buffers of any capacity. The detection code is compiled into the harness; the
# installer stand-in answers from the platform library.
set(_product_fuzz_sources common/tessolink/config/product_detection.cpp common/tessolink/config/product_detection_table.cpp)
list(TRANSFORM _product_fuzz_sources PREPEND ${CMAKE_SOURCE_DIR}/)
tessolink_fuzzer(NAME fuzz_product_detection SOURCES ${CMAKE_CURRENT_LIST_DIR}/product_detection.cpp
  ${_product_fuzz_sources} LIBS tsplatform)
