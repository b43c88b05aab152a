# Shared target settings: warnings, visibility and sanitizers go on targets, never into global flags.

set(TAMSORA_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion)
if(TAMSORA_THREAD_SAFETY_ANALYSIS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAMSORA_THREAD_SAFETY_ANALYSIS needs clang (CXX=clang++)")
  endif()
  list(APPEND TAMSORA_WARNINGS -Wthread-safety)
endif()
if(TAMSORA_WARNINGS_AS_ERRORS)
  list(APPEND TAMSORA_WARNINGS -Werror)
endif()

function(tamsora_target_options target)
  target_compile_options(${target} PRIVATE ${TAMSORA_WARNINGS})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(TAMSORA_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(TAMSORA_TSAN)
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
endfunction()

# Include views. No target sees src/ as a whole: each gets a private include folder in the build
# tree, made here of symbolic links to the source folders it may include, so that an include of a
# layer it may not see does not compile. A layer sees its own folder and those of the layers it
# declares (DEPS) and theirs; scripts/check_layers.sh holds the declarations to the layer order.

# tamsora_include_view(TARGET ENTRIES...): TARGET's private include folder, holding one link per
# entry: a source folder name (src/<name>), or <folder>/<file> for one header of a folder that
# the target sees only in part.
function(tamsora_include_view target)
  set(view ${PROJECT_BINARY_DIR}/include_views/${target})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(entry ${ARGN})
    get_filename_component(parent ${view}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${entry} ${view}/${entry} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()

# tamsora_layer_folders(OUT TARGETS...): the source folders that the given layers see.
function(tamsora_layer_folders out)
  set(folders "")
  foreach(dep ${ARGN})
    if(TARGET ${dep})
      get_target_property(seen ${dep} TAMSORA_LAYER_FOLDERS)
      if(seen)
        list(APPEND folders ${seen})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# tamsora_host_view(TARGET): the include view of a host-side target (the host framework, the
# tool): the class library's folder and the platform headers exported to hosts (the platform
# target's TAMSORA_HOST_HEADERS), besides the contract it links.
function(tamsora_host_view target)
  get_target_property(exports tamsora_platform TAMSORA_HOST_HEADERS)
  list(TRANSFORM exports PREPEND platform/)
  tamsora_include_view(${target} runtime ${exports})
endfunction()

# tamsora_add_library(NAME SOURCES ... DEPS ...): one static, position-independent subsystem
# library, the layer of the source folder NAME names (tamsora_<folder>). Its users see the
# contract's include folder only, in this build as in the install; the layer's own headers are
# seen by the layers that declare it in their DEPS.
function(tamsora_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  string(REGEX REPLACE "^tamsora_" "" folder ${name})
  tamsora_layer_folders(below ${ARG_DEPS})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES TAMSORA_LAYER_FOLDERS "${folder};${below}")
  tamsora_include_view(${name} ${folder} ${below})
  target_link_libraries(${name} PUBLIC tamsora_contract ${ARG_DEPS})
  tamsora_target_options(${name})
endfunction()

# tamsora_add_test(NAME SOURCES ... DEPS ... [LABELS ...]): one GoogleTest executable registered
# with CTest. Executables labelled "threads" also join the target thread_tests, which the
# ThreadSanitizer run builds alone.
function(tamsora_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tamsora_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  tamsora_target_options(${name})
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(thread_tests ${name})
  endif()
endfunction()

# tamsora_add_test_peer(NAME SOURCE file DEFINE macro DEPS ... TESTS ...): a program that tests
# start as a second process: built before the given test executables (those that exist), linked
# with DEPS and the internal headers, its path handed to them as the macro DEFINE.
function(tamsora_add_test_peer name)
  cmake_parse_arguments(ARG "" "SOURCE;DEFINE" "DEPS;TESTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tamsora_internal_headers)
  tamsora_target_options(${name})
  foreach(tests ${ARG_TESTS})
    if(TARGET ${tests})
      add_dependencies(${tests} ${name})
      target_compile_definitions(${tests} PRIVATE ${ARG_DEFINE}="$<TARGET_FILE:${name}>")
    endif()
  endforeach()
endfunction()
