# Plays the first game as the README has the user do: its folder copied afresh, and its play.sh
# run there with the build's tools, which rasterises the art, builds, plays and checks it; then
# holds each capture that has a check file, CHECKS/<capture>.check, to pixels composed from
# FreeType's own glyphs (kestu-frame-check): the label's text, drawn. Last, the art is broken
# over the picture of that run: play.sh must stop at rsvg-convert, before the build, the play and
# the check could pass on the old picture.
#   -DGAME=<Examples/FirstGame> -DBIN=<the build's bin folder> -DOUT=<a fresh folder>
#   -DFRAME_CHECK=<kestu-frame-check> -DCHECKS=<folder of the check files>
cmake_policy(VERSION 3.16)
file(REMOVE_RECURSE ${OUT})
file(COPY ${GAME}/ DESTINATION ${OUT}/MyGame)
set(folder ${OUT}/MyGame)
execute_process(COMMAND ${CMAKE_COMMAND} -E env B=${BIN} sh play.sh WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("$ sh play.sh\n${out}${err}")
if(NOT result EQUAL 0)
    file(READ ${folder}/log.txt log)
    message(FATAL_ERROR "play.sh failed (${result}); the player's log:\n${log}")
endif()
string(FIND "${out}" "12 passed, 0 failed" at)
if(at EQUAL -1)
    message(FATAL_ERROR "play.sh did not end with \"12 passed, 0 failed\"")
endif()

file(GLOB checks ${CHECKS}/*.check)
if(NOT checks)
    message(FATAL_ERROR "No check files in ${CHECKS}")
endif()
foreach(check IN LISTS checks)
    get_filename_component(capture ${check} NAME_WE)
    execute_process(COMMAND ${FRAME_CHECK} ${folder}/frames/${capture}.png ${check} RESULT_VARIABLE checked OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT checked EQUAL 0)
        message(FATAL_ERROR "The capture '${capture}' fails ${check} (${checked}):\n${out}${err}")
    endif()
    message("pass ${capture}.check")
endforeach()

file(WRITE ${folder}/hero.svg "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">\n  <rect x=\"1\" y=\"1\"\n</svg>\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env B=${BIN} sh play.sh WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("$ sh play.sh (the art broken)\n${out}${err}")
string(FIND "${out}${err}" "passed" at)
if(result EQUAL 0 OR NOT at EQUAL -1)
    message(FATAL_ERROR "play.sh went on past the broken art (${result})")
endif()
message("pass play.sh stops at the broken art")
