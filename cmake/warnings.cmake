# Warnings are errors: the build stays warning-free.
# -Werror=conditionally-supported stops a CString or std::u16string from slipping through "...".
add_compile_options(
  -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wformat=2 -Werror
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Werror=conditionally-supported>
)
