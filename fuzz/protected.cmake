# Stored protected values and per-user store entries: the decoders of texts that come from the registry.
tessolink_fuzzer(NAME fuzz_protected_value SOURCES ${CMAKE_CURRENT_LIST_DIR}/protected_value.cpp
                 LIBS tessolink_objs utilsdll)
tessolink_fuzzer(NAME fuzz_protected_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/protected_store.cpp
                 LIBS tessolink_objs utilsdll)
