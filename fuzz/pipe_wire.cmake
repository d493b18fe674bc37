# The first records of the named-pipe handshake and the suite message-pipe framing.
tessolink_fuzzer(NAME fuzz_pipe_wire SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipe_wire.cpp LIBS tsplatform utilsdll)
