# tessolink_sources(TARGET [GLOB patterns...]): adds every C++ source of the calling folder to TARGET.
# Each folder owns its own sources, so work in two folders never touches one list.
function(tessolink_folder_sources target)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_srcs)
    target_sources(${target} PRIVATE ${_srcs})
  endif()
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt.
macro(tessolink_add_subfolders)
  file(GLOB _subs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _subs)
  foreach(_sub IN LISTS _subs)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_sub} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/CMakeLists.txt)
      add_subdirectory(${_sub})
    endif()
  endforeach()
endmacro()
