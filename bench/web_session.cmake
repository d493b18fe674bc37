# The web-session thread: its CPU use while the disconnect event stays set, and while it is clear.
tessolink_bench(NAME bench_web_session SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_session.cpp LIBS tessolink_objs utilsdll)
