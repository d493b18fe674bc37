# Warnings are errors: the build stays warning-free under g++ and clang.
# -Werror=conditionally-supported stops a CString or std::u16string from slipping through "...".
add_compile_options(
  -Wall -Wextra -Wnon-virtual-dtor -Wformat=2 -Werror
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wshadow=local>
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Werror=conditionally-supported>
  # g++ 12 at -O3 reports impossible overlaps inside libstdc++'s own string copies (GCC bug 105329).
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-restrict>
  # RapidJSON's member iterators predate C++20's reversed comparison operators.
  $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-Wno-ambiguous-reversed-operator>
)
