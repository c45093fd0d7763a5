# Decides whether 32-bit programs run natively on this host, and sets VORN_RUN32 (the command
# prefix that runs one: empty, or the emulator) and the targets' CROSSCOMPILING_EMULATOR.
set(_probe_dir ${CMAKE_BINARY_DIR}/run32-probe)
file(MAKE_DIRECTORY ${_probe_dir})
file(WRITE ${_probe_dir}/probe.c "int main(void) { return 0; }\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -m32 ${_probe_dir}/probe.c -o ${_probe_dir}/probe
                RESULT_VARIABLE _probe_build OUTPUT_QUIET ERROR_QUIET)
if(NOT _probe_build EQUAL 0)
  message(FATAL_ERROR "cannot build a 32-bit program: run scripts/setup.sh")
endif()
execute_process(COMMAND ${_probe_dir}/probe RESULT_VARIABLE _probe_run OUTPUT_QUIET ERROR_QUIET)
if(_probe_run EQUAL 0)
  set(VORN_RUN32 "" CACHE INTERNAL "")
  set(VORN_EMULATED OFF CACHE INTERNAL "")
else()
  find_program(QEMU_I386 qemu-i386 REQUIRED)
  set(VORN_RUN32 ${QEMU_I386} CACHE INTERNAL "")
  set(VORN_EMULATED ON CACHE INTERNAL "")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386})
  message(STATUS "32-bit programs run under ${QEMU_I386}")
endif()

# build/<config>/run32 <program> [args...]: runs one of the programs built here.
file(WRITE ${CMAKE_BINARY_DIR}/run32 "#!/bin/sh\nexec ${VORN_RUN32} \"$@\"\n")
file(CHMOD ${CMAKE_BINARY_DIR}/run32 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
