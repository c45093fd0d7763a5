# vorn_add_fuzz_target(<name> SOURCES <files...> LIBS <libraries...> CORPUS <folder>)
# A fuzz target is a function LLVMFuzzerTestOneInput (and optionally LLVMFuzzerInitialize).
# Every test build runs it over its seed corpus as the CTest test <name>.replay (a plain driver,
# under the sanitizers of the build). With VORN_FUZZ (clang only) the program <name> is also built
# with libFuzzer, e.g.:
#   cmake -S . -B build/fuzz -DVORN_TESTS=ON -DVORN_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 \
#         -DCMAKE_CXX_COMPILER=clang++-14
#   cmake --build build/fuzz --target fuzz_host_name && build/fuzz/tests/net/fuzz_host_name corpus/
function(vorn_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
  # The C++ library first, as for the tests (cmake/VornTest.cmake).
  target_link_libraries(${name}_replay PRIVATE stdc++ ${ARG_LIBS} Threads::Threads)
  add_test(NAME ${name}.replay COMMAND ${name}_replay ${ARG_CORPUS})
  set_tests_properties(${name}.replay PROPERTIES TIMEOUT 120)
  if(VORN_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  endif()
endfunction()
