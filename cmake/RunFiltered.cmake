# Runs PROGRAM with standard input from INPUT and standard output to
# OUTPUT (cmake -P, for build steps that filter a file through a program).
execute_process(COMMAND ${PROGRAM} ${ARGS}
                INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} failed: ${result}")
endif()
