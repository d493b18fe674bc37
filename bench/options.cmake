# The option store and product detection: GetInstalledEdition with nothing installed (it walks the whole
# edition table each call), and GetProfile end to end over the registry stand-in.
tessolink_bench(NAME bench_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/options.cpp LIBS tessolink_objs utilsdll)
