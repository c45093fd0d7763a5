# Runs the image builder (BUILDER) over CLASSES (a space-separated list) with the natives list
# NATIVES and the symbol files SYMBOLS (space-separated) and passes when it exits non-zero
# with a message matching EXPECT and leaves no output file behind.
set(out ${WORK}/refused.s)
file(REMOVE ${out})
separate_arguments(classes UNIX_COMMAND "${CLASSES}")
separate_arguments(symbol_files UNIX_COMMAND "${SYMBOLS}")
set(symbol_args)
foreach(file IN LISTS symbol_files)
  list(APPEND symbol_args --symbols ${file})
endforeach()
execute_process(COMMAND ${BUILDER} -o ${out} --natives ${NATIVES} ${symbol_args} ${classes}
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the builder accepted classes it must refuse")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "unexpected message: ${err}")
endif()
if(EXISTS ${out})
  message(FATAL_ERROR "the builder left ${out} behind")
endif()
