# Builds content, compiles a play script against the build, plays it headless in virtual time with
# the audio kit's mono WAV and channel trace on, and holds the run to the script's expectations.
# The player's two output streams go into one log, so that its lines keep their order.
#   -DBUILDER -DPLAYC -DPLAYER -DPLAYCHECK -DOUT=<folder> -DBUILD_ARGS=<descriptions separated by |>
#   -DSCRIPT=<.play> -DSCREEN=<width>x<height>@<scale> [-DQUALITY=<the quality level to start with>]
#   [-DFAILS=<a regular expression>: the check must fail, on that line alone]
# or, instead of BUILDER and BUILD_ARGS, -DBUNDLE=<a bundle built already> (only read).
file(REMOVE_RECURSE ${OUT})
if(BUNDLE)
    set(bundle ${BUNDLE})
else()
    set(bundle ${OUT}/Bundle)
    file(MAKE_DIRECTORY ${bundle}/Data)
    string(REPLACE "|" ";" arguments "${BUILD_ARGS}")
    execute_process(COMMAND ${BUILDER} ${arguments} --out ${bundle}/Data RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "kestu-content-build failed (${built}):\n${out}${err}")
    endif()
endif()
# A script's captures ("capture <name>") land in frames/ beside the compiled script.
file(MAKE_DIRECTORY ${OUT}/frames)
if(DEFINED QUALITY)
    include(${CMAKE_CURRENT_LIST_DIR}/../QualityPreference.cmake)
    kits_quality_preference(${OUT}/Home ${QUALITY})
endif()
execute_process(COMMAND ${PLAYC} ${SCRIPT} --data ${bundle}/Data --screen ${SCREEN} --out ${OUT}/play.kits
    RESULT_VARIABLE compiled OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "kestu-playc failed (${compiled}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env KESTU_FMOD_OUTPUT=wav KESTU_FMOD_WAV=${OUT}/mix.wav KESTU_FMOD_WAV_MONO=1 KESTU_FMOD_TRACE=${OUT}/channels.txt
        ${PLAYER} --kits-bundle ${bundle} --kits-virtual-time --kits-script ${OUT}/play.kits --kits-screen ${SCREEN} --kits-home ${OUT}/Home
    RESULT_VARIABLE result OUTPUT_FILE ${OUT}/log.txt ERROR_FILE ${OUT}/log.txt)
if(NOT result EQUAL 0)
    file(READ ${OUT}/log.txt log)
    message(FATAL_ERROR "The player exited with ${result}:\n${log}")
endif()
execute_process(COMMAND ${PLAYCHECK} ${OUT}/play.expect --log ${OUT}/log.txt --trace ${OUT}/channels.txt --wav ${OUT}/mix.wav --files ${OUT}/Home --frames ${OUT}/frames
    RESULT_VARIABLE checked OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(DEFINED FAILS)
    string(REGEX MATCHALL "(^|\n)FAIL [^\n]*" failures "${out}")
    list(LENGTH failures count)
    if(NOT checked EQUAL 1 OR NOT count EQUAL 1 OR NOT "${failures}" MATCHES "${FAILS}")
        message(FATAL_ERROR "kestu-playcheck was to fail on one line matching \"${FAILS}\" (exit ${checked}, ${count} failed)")
    endif()
elseif(NOT checked EQUAL 0)
    message(FATAL_ERROR "kestu-playcheck failed (${checked})")
endif()
