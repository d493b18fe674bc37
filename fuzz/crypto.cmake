tessolink_fuzzer(NAME fuzz_crypto_reply SOURCES ${CMAKE_SOURCE_DIR}/fuzz/crypto_reply.cpp LIBS tessolink_objs utilsdll)
