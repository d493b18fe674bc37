# The pages that ask for a token code, a new PIN or a new password, and the answers built from them.
tessolink_fuzzer(NAME fuzz_token_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/token_pages.cpp LIBS tessolink_objs)
