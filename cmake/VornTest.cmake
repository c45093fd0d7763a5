# vorn_add_test(<name> SOURCES <files...> LIBS <libraries...>)
# One GoogleTest program per subsystem folder; every test case becomes its own CTest test, so
# cases run in parallel and one crashing case cannot hide the others.
function(vorn_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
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
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT VORN_HEADLESS=1)
endfunction()

# vorn_add_suite_jar(<target> <folder>)
# The MIDlet suite of <folder> (its classes in java/, its resources in resources/ when it has any,
# its MANIFEST.MF), made at build time by the image tests' suite maker against the class library as
# a MIDlet author's tools make it; the target <target> makes it. Sets <target>_JAR to the JAR, which
# tests hand to vorn to install and run.
function(vorn_add_suite_jar target folder)
  find_program(VORN_JAVA java REQUIRED)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}_suite)
  set(jar ${CMAKE_CURRENT_BINARY_DIR}/suites/${target}.jar)
  add_custom_command(OUTPUT ${work}/SuiteMaker.class
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
    COMMAND ${VORN_JAVAC} -nowarn -encoding UTF-8 -d ${work} ${PROJECT_SOURCE_DIR}/tests/image/tools/SuiteMaker.java
    DEPENDS ${PROJECT_SOURCE_DIR}/tests/image/tools/SuiteMaker.java
    VERBATIM)
  get_target_property(product_classes vorn_image VORN_CLASSES_DIR)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${folder}/*)
  add_custom_command(OUTPUT ${jar}
    COMMAND ${VORN_JAVA} -Djava.awt.headless=true -cp ${work} SuiteMaker plain ${product_classes}
            ${folder}/java ${folder}/resources ${folder}/MANIFEST.MF ${jar}
    DEPENDS ${work}/SuiteMaker.class ${inputs} ${product_classes}.stamp
    COMMENT "Making the MIDlet suite ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${jar})
  add_dependencies(${target} vorn_image)
  set(${target}_JAR ${jar} PARENT_SCOPE)
endfunction()
