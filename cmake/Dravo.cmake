# Helpers shared by every module: one static library per module, built from
# every .cpp under its folders, and one GoogleTest binary per test area.

function(dravo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(DRAVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# dravo_library(NAME DIRS dir... INCLUDE dir PUBLIC lib... PRIVATE lib...)
function(dravo_library name)
  cmake_parse_arguments(A "" "INCLUDE" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${A_INCLUDE})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  dravo_warnings(${name})
endfunction()

# dravo_test(NAME DIRS dir... LIBS lib...): one ctest entry per binary.
function(dravo_test name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} dravo_test_support GTest::gtest GTest::gmock)
  dravo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1;DRAVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 1200)
endfunction()
