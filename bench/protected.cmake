# One protection and one read of a protected value: HKDF, the data-protection stand-in, masking and hex.
tessolink_bench(NAME bench_protected SOURCES ${CMAKE_CURRENT_LIST_DIR}/protected_value.cpp LIBS tessolink_objs utilsdll)
