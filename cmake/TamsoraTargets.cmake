# Shared target settings: warnings, visibility and sanitizers go on targets, never into global flags.

set(TAMSORA_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion)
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

# tamsora_add_library(NAME [INSTALLED] SOURCES ... DEPS ...): one static, position-independent
# subsystem library. An INSTALLED layer is one that hosts link from the installed package: its
# users see the contract's include folder only, in this build as in the install, and the layer
# reaches src/ privately.
function(tamsora_add_library name)
  cmake_parse_arguments(ARG "INSTALLED" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A subsystem that has no code yet is a header-only layer.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tamsora_contract tamsora_internal_headers ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  if(ARG_INSTALLED)
    target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:tamsora_internal_headers>)
  else()
    target_link_libraries(${name} PUBLIC tamsora_internal_headers)
  endif()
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
