# The policy document reader, and the Registry policy's Target reader against the expressions it stands
# for.
tessolink_fuzzer(NAME fuzz_hostcheck_policy_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostcheck_policy_xml.cpp
  LIBS tessolink_objs)
tessolink_fuzzer(NAME fuzz_hostcheck_registry_target SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostcheck_registry_target.cpp
  LIBS tessolink_objs)
