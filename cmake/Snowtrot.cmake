# Build helpers shared by every folder's CMakeLists.txt.

# Gives a target an include folder holding only its own layer's headers: a folder under
# <build>/include/<name> with one link, <link> -> <source> (src/<link> unless given). A file of a lower layer that
# includes a higher one then fails to compile instead of building by chance.
#   snowtrot_own_headers(scene scene scene)        -> <scene/...> for scene and what links it
#   snowtrot_own_headers(snowtrot_protocol protocol snowtrot/api/core SOURCE src/snowtrot/api/core)
function(snowtrot_own_headers target name link)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "SOURCE" "")
  if(NOT arg_SOURCE)
    set(arg_SOURCE src/${link})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${arg_SOURCE} ${root}/${link} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The headers most files of a library read, parsed once for the library when
# SNOWTROT_PRECOMPILE_LIBS is on. Each file still includes what it uses: the plain build, and
# clang-tidy over it, read every file without them.
#   snowtrot_precompile(<target> <header>...)
function(snowtrot_precompile target)
  if(SNOWTROT_PRECOMPILE_LIBS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Sources are listed by name, so that a build reads exactly the files its list names. A .cpp
# file of the folder that no list names stops the configure step and says where to add it.
#   snowtrot_check_listed(<folder> <pattern> <list file> <source>...)
function(snowtrot_check_listed folder pattern listfile)
  file(GLOB_RECURSE found RELATIVE ${folder} ${folder}/${pattern})
  set(listed)
  foreach(source ${ARGN})
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${folder})
    file(RELATIVE_PATH relative ${folder} ${absolute})
    list(APPEND listed ${relative})
  endforeach()
  foreach(file ${found})
    if(NOT file IN_LIST listed)
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${folder}/${file})
      message(FATAL_ERROR "${where} is in no source list: add it to ${listfile}")
    endif()
  endforeach()
endfunction()
