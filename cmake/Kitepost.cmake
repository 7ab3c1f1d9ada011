# Shared helpers for the subsystem build files.

# kp_subsystem_library(<target> [LIBS ...])
# One static library per subsystem, made of every .cpp below the calling folder
# (a subsystem may use sub-folders, for example net/http/). Headers are included
# from the repository root: #include "common/Log.h".
function(kp_subsystem_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# kp_add_gtest(<target> SOURCES ... LIBS ... [TIMEOUT seconds] [SERIAL] [WEBENGINE])
# A GoogleTest executable whose cases CTest lists one by one; SERIAL runs them with no
# other test beside them; WEBENGINE marks tests that start Qt WebEngine, in the test or
# in a program it runs (see below). Tests that touch
# settings or the log point the XDG folders at a private temporary folder first
# (tests/support), so they never touch the developer's own settings.
function(kp_add_gtest target)
  cmake_parse_arguments(ARG "SERIAL;WEBENGINE" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # In the sanitizer build the code under test is optimised and checked; the test code
  # itself is not worth optimising: at -O0 it compiles in half the time.
  if(KP_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Sanitized code runs two to three times slower.
  if(KP_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${serial})
  # gtest_discover_tests splits a list-valued ENVIRONMENT into separate arguments, so
  # the environment is set by a file CTest reads after the discovered test list.
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${environment_file}
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT "
       "\"KP_SOURCE_DIR=${PROJECT_SOURCE_DIR};KP_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen\")\n"
       "endforeach()\n")
  # The Chromium inside Qt WebEngine frees objects with a sized delete of another size
  # (libQt6WebEngineCore.so, in WebContentsAdapter::discard and others), which
  # AddressSanitizer reports as new-delete-type-mismatch and cannot suppress by library:
  # that one check is off in the tests that start it. Their leaks are in the suppressions;
  # Mesa's software GL driver is preloaded so that it is still mapped, and can be named,
  # when the leak check runs (scripts/sanitizer.supp).
  if(KP_SANITIZE AND ARG_WEBENGINE)
    set(modification "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
    find_file(KP_MESA_SOFTWARE_DRIVER swrast_dri.so
              PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri NO_DEFAULT_PATH)
    if(KP_MESA_SOFTWARE_DRIVER)
      string(APPEND modification ";LD_PRELOAD=set:${KP_MESA_SOFTWARE_DRIVER}")
    endif()
    file(APPEND ${environment_file}
         "foreach(test IN LISTS ${target}_TESTS)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT_MODIFICATION "
         "\"${modification}\")\n"
         "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()
