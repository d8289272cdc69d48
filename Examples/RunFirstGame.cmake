# Plays the first game by its play script (Tools/PlayScript/Tests/RunPlayScript.cmake, with its
# arguments), then holds each capture that has a check file, CHECKS/<capture>.check, to pixels
# composed from FreeType's own glyphs (kestu-frame-check): the label's text, drawn.
#   -DFRAME_CHECK=<kestu-frame-check> -DCHECKS=<folder of the check files>
include(${CMAKE_CURRENT_LIST_DIR}/../Tools/PlayScript/Tests/RunPlayScript.cmake)
file(GLOB checks ${CHECKS}/*.check)
if(NOT checks)
    message(FATAL_ERROR "No check files in ${CHECKS}")
endif()
foreach(check IN LISTS checks)
    get_filename_component(capture ${check} NAME_WE)
    execute_process(COMMAND ${FRAME_CHECK} ${OUT}/frames/${capture}.png ${check} RESULT_VARIABLE checked OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT checked EQUAL 0)
        message(FATAL_ERROR "The capture '${capture}' fails ${check} (${checked}):\n${out}${err}")
    endif()
    message("pass ${capture}.check")
endforeach()
