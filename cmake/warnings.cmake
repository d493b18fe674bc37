# Warnings are errors: the build stays warning-free under g++ and clang.
# -Werror=conditionally-supported stops a CString or std::u16string from slipping through "...".
add_compile_options(
  -Wall -Wextra -Wnon-virtual-dtor -Wformat=2 -Werror
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wshadow=local>
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Werror=conditionally-supported>
)
