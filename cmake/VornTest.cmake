# vorn_add_test(<name> SOURCES <files...> LIBS <libraries...>)
# One GoogleTest program per subsystem folder; every test case becomes its own CTest test, so
# cases run in parallel and one crashing case cannot hide the others.
function(vorn_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Libraries declare what they use with target_link_libraries; CMake orders them and repeats
  # the members of any cycle between static libraries on the link line. The C++ library comes
  # first, so that references to it (GoogleTest's among them) resolve there and never to the copy of
  # an inline function that some archive member carries, which would drag that member in.
  target_link_libraries(${name} PRIVATE stdc++ ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # vorn started by a test stays headless even where the developer's display is available; the
  # tests of its desktop window give it a display server of their own.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ENVIRONMENT VORN_HEADLESS=1)
endfunction()
