# Helpers shared by every module: one static library per module, built from
# every .cpp under its folders, and one GoogleTest binary per test area.

function(dravo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # A unity build includes each source file into a generated one, and GCC then takes a
  # class holding a type from that file's anonymous namespace for one in a shared header.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(DRAVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Test binaries are most of the build: GoogleTest and GoogleMock are parsed
# once per binary, through a precompiled header.
function(dravo_test_build_speed target)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <functional> <memory> <optional> <string> <vector>)
endfunction()

function(_dravo_collect out)
  set(srcs)
  foreach(d IN LISTS ARGN)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# dravo_library(NAME DIRS dir... INCLUDE dir PUBLIC lib... PRIVATE lib...)
# A module with no sources yet is an interface library, so that its dependents build.
function(dravo_library name)
  cmake_parse_arguments(A "" "INCLUDE" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  _dravo_collect(srcs ${A_DIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${A_INCLUDE})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
    dravo_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${A_INCLUDE})
    target_link_libraries(${name} INTERFACE ${A_PUBLIC} ${A_PRIVATE})
  endif()
endfunction()

# dravo_test(NAME DIRS dir... LIBS lib...): one binary and one ctest entry per area.
# For development, each first-level subfolder also gets a binary of its own,
# <NAME>_<folder>, built only when asked for (cmake --build ... --target ...).
function(dravo_test name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  # A library a configuration does not build (the fuzz entries, say) is left out.
  set(libs)
  foreach(lib IN LISTS A_LIBS)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(A_LIBS ${libs})
  _dravo_collect(srcs ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} dravo_test_support GTest::gtest_main GTest::gmock)
  dravo_warnings(${name})
  dravo_test_build_speed(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1;DRAVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 1500)

  foreach(d IN LISTS A_DIRS)
    file(GLOB children LIST_DIRECTORIES true ${d}/*)
    foreach(child IN LISTS children)
      if(IS_DIRECTORY ${child})
        get_filename_component(sub ${child} NAME)
        _dravo_collect(subsrcs ${child})
        if(subsrcs)
          _dravo_dev_test(${name}_${sub} ${sub} "${subsrcs}" "${A_LIBS}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# A development test binary for one test folder. It links only the modules that
# folder tests (so work in progress elsewhere does not stop it), the core of the
# harness, and the harness files of those modules (tests/support/<Module>Harness.cpp);
# folders of the app's areas link their area's layer and every harness file. The
# lists are keyed by the binary's name, as folder names repeat across areas
# (platform_tests_services and consultation_pages_tests_services).
set(DRAVO_DEV_LIBS_platform_tests_foundation fnd)
set(DRAVO_DEV_LIBS_platform_tests_ui ui)
set(DRAVO_DEV_LIBS_platform_tests_script script ui)
set(DRAVO_DEV_LIBS_platform_tests_net net dravo_sandbox)
set(DRAVO_DEV_LIBS_platform_tests_sandbox dravo_sandbox net)
set(DRAVO_DEV_LIBS_platform_tests_services svc ui net)
set(DRAVO_DEV_LIBS_platform_tests_media media ui)
set(DRAVO_DEV_LIBS_platform_tests_maps maps ui)
set(DRAVO_DEV_LIBS_platform_tests_ui3 ui net dravo_sandbox)
set(DRAVO_DEV_LIBS_common_tests_hud dravo_common ui)  # the HUD tests tap and find views with the UI harness
function(_dravo_dev_test target sub srcs libs)
  if(DEFINED DRAVO_DEV_LIBS_${target})
    set(libs)
    foreach(lib IN LISTS DRAVO_DEV_LIBS_${target})
      if(TARGET ${lib})
        list(APPEND libs ${lib})
      endif()
    endforeach()
  endif()
  set(support)
  file(GLOB harness_files ${CMAKE_SOURCE_DIR}/tests/support/*Harness.cpp)
  foreach(h IN LISTS harness_files)
    get_filename_component(hn ${h} NAME_WE)
    string(REGEX REPLACE "Harness$" "" module "${hn}")
    string(TOLOWER "${module}" module)
    if(module AND (module IN_LIST libs OR NOT DEFINED DRAVO_DEV_LIBS_${target}))
      list(APPEND support ${h})
    endif()
  endforeach()
  add_executable(${target} EXCLUDE_FROM_ALL ${srcs} ${support})
  target_link_libraries(${target} PRIVATE ${libs} dravo_test_support_core GTest::gtest_main GTest::gmock)
  dravo_warnings(${target})
  dravo_test_build_speed(${target})
endfunction()
