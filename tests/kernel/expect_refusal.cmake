# Runs the image builder (RUN32 BUILDER) over CLASSES (a ;-list) and passes when it exits non-zero
# with a message matching EXPECT and leaves no output file behind.
set(out ${WORK}/refused.s)
file(REMOVE ${out})
separate_arguments(classes UNIX_COMMAND "${CLASSES}")
execute_process(COMMAND ${RUN32} ${BUILDER} -o ${out} --symbols ${SYMBOLS} ${classes}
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
