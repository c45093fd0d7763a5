# Runs COMMAND (a list) and writes its standard output to OUTPUT; fails when the command fails.
separate_arguments(command NATIVE_COMMAND "${COMMAND}")
execute_process(COMMAND ${command} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${COMMAND}: ${result}")
endif()
