# PlayThrough.cmake on a bundle of one's own: a game with a scene the shipped game lacks, built
# into MyGame/Bundle and named relative to the folder the command runs in, is played, and its
# movie, sheet and log are where the play-through says. A folder without a build is refused by name.
#   -DBUILD=<build folder> -DWORK=<a fresh folder> -DGAME=<the game's folder>
cmake_policy(VERSION 3.16)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Empty)
execute_process(COMMAND ${BUILD}/bin/kestu-content-build ${GAME}/game.json --out MyGame/Bundle/Data WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "kestu-content-build failed (${built}):\n${out}${err}")
endif()
set(playThrough ${CMAKE_CURRENT_LIST_DIR}/../PlayThrough.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD=${BUILD} -DBUNDLE=MyGame/Bundle -DSCRIPT=${GAME}/porch.play -DSCREEN=64x64@1 -DOUT=${WORK}/out
        -P ${playThrough}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "PlayThrough.cmake failed on the bundle (${result})")
endif()
string(FIND "${out}${err}" "The movie:         ${WORK}/out/porch.webm" at)
if(at EQUAL -1)
    message(FATAL_ERROR "PlayThrough.cmake did not print where the movie is")
endif()
foreach(file porch.webm porch-sheet.png mix.wav)
    if(NOT EXISTS ${WORK}/out/${file})
        message(FATAL_ERROR "PlayThrough.cmake wrote no ${file}")
    endif()
endforeach()
file(READ ${WORK}/out/log.txt log)
string(FIND "${log}" "Lamp lit in Porch" at)
if(at EQUAL -1)
    message(FATAL_ERROR "The player's log does not show the bundle's scene played:\n${log}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD=${BUILD} -DBUNDLE=Empty -DSCRIPT=${GAME}/porch.play -DOUT=${WORK}/empty -P ${playThrough}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
# CMake wraps the message's lines.
string(REGEX REPLACE "[ \n]+" " " err "${err}")
string(FIND "${err}" "${WORK}/Empty holds no built game: build one into it with kestu-content-build <description> --out ${WORK}/Empty/Data" at)
if(result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "A bundle without a build was not refused by name (${result}):\n${out}${err}")
endif()
message("pass: the bundle of one's own played, the empty folder refused")
