# Runs Tools/PlayVideo/PlayThrough.cmake on a build and holds its ending to the script's
# expectations: the count of those that passed, and for a script that fails, the error naming
# its failed line.
#   -DBUILD=<build folder> -DOUT=<folder> -DSCRIPT=<.play> -DSCREEN=<width>x<height>@<scale>
#   -DEXPECT=<a regular expression of the output> [-DFAILS=1: PlayThrough must fail]
execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD=${BUILD} -DSCRIPT=${SCRIPT} -DSCREEN=${SCREEN} -DOUT=${OUT}
        -P ${CMAKE_CURRENT_LIST_DIR}/../../PlayVideo/PlayThrough.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(FAILS AND result EQUAL 0)
    message(FATAL_ERROR "PlayThrough.cmake was to fail on the script's expectations")
elseif(NOT FAILS AND NOT result EQUAL 0)
    message(FATAL_ERROR "PlayThrough.cmake failed (${result})")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
    message(FATAL_ERROR "PlayThrough.cmake's output does not hold \"${EXPECT}\"")
endif()
