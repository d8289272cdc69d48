# A play-through you can watch: plays a play script headless in virtual time on a bundle (the
# game's, "<build>/GameData", unless BUNDLE names another, such as a game of your own built into
# "<bundle>/Data") with every presented frame captured and the mix written, then makes the movie
# and the contact sheet, and prints where the movie, the sheet and the mix are.
#   cmake -DBUILD=<build folder> -DSCRIPT=<.play> [-DBUNDLE=<folder>] [-DSCREEN=390x844@1] [-DOUT=<folder>] -P PlayThrough.cmake
if(NOT BUILD OR NOT SCRIPT)
    message(FATAL_ERROR "usage: cmake -DBUILD=<build folder> -DSCRIPT=<script.play> [-DBUNDLE=<folder>] [-DSCREEN=<width>x<height>@<scale>] [-DOUT=<folder>] -P PlayThrough.cmake")
endif()
if(NOT SCREEN)
    set(SCREEN 390x844@1)
endif()
if(NOT BUNDLE)
    set(BUNDLE ${BUILD}/GameData)
endif()
get_filename_component(BUNDLE ${BUNDLE} ABSOLUTE)
if(NOT EXISTS ${BUNDLE}/Data/content-manifest.json)
    message(FATAL_ERROR "${BUNDLE} holds no built game: build one into it with kestu-content-build <description> --out ${BUNDLE}/Data")
endif()
get_filename_component(name ${SCRIPT} NAME_WE)
if(NOT OUT)
    set(OUT ${BUILD}/PlayThrough/${name})
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/capture ${OUT}/frames)
# The audio kit's channel trace, for the script's channel expectations at the end.
set(ENV{KESTU_FMOD_TRACE} ${OUT}/channels.txt)
include(${CMAKE_CURRENT_LIST_DIR}/../PlayScript/QualityPreference.cmake)
kits_quality_preference(${OUT}/Home 3)
execute_process(COMMAND ${BUILD}/bin/kestu-playc ${SCRIPT} --data ${BUNDLE}/Data --screen ${SCREEN} --out ${OUT}/play.kits RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "kestu-playc failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env KESTU_FMOD_OUTPUT=wav KESTU_FMOD_WAV=${OUT}/mix.wav KESTU_FMOD_WAV_MONO=1
        ${BUILD}/bin/kestu_player --kits-bundle ${BUNDLE} --kits-virtual-time --kits-script ${OUT}/play.kits --kits-screen ${SCREEN}
        --kits-home ${OUT}/Home --kits-capture ${OUT}/capture
    RESULT_VARIABLE result OUTPUT_FILE ${OUT}/log.txt ERROR_FILE ${OUT}/log.txt)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The player exited with ${result} (its log: ${OUT}/log.txt)")
endif()
execute_process(COMMAND ${BUILD}/bin/kestu-play-video ${OUT}/capture --wav ${OUT}/mix.wav --out ${OUT}/${name}.webm --sheet ${OUT}/${name}-sheet.png
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "kestu-play-video failed (${result})")
endif()
message("The movie:         ${OUT}/${name}.webm\nThe contact sheet: ${OUT}/${name}-sheet.png\nThe mix:           ${OUT}/mix.wav\nThe player's log:  ${OUT}/log.txt")
# Last, whether the run did what the script expects: how many expectations passed (all of them
# in checks.txt); an error names those that failed.
execute_process(COMMAND ${BUILD}/bin/kestu-playcheck ${OUT}/play.expect --log ${OUT}/log.txt --trace ${OUT}/channels.txt --wav ${OUT}/mix.wav
        --files ${OUT}/Home --frames ${OUT}/frames
    RESULT_VARIABLE result OUTPUT_VARIABLE checks ERROR_VARIABLE problems)
file(WRITE ${OUT}/checks.txt "${checks}${problems}")
string(REGEX MATCH "[0-9]+ passed, [0-9]+ failed" counted "${checks}")
string(REGEX MATCHALL "(^|\n)FAIL [^\n]*" failures "${checks}")
string(REPLACE ";" "" failures "${failures}")
message("The checks:        ${counted} (${OUT}/checks.txt)${failures}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The run does not do what ${SCRIPT} expects. ${problems}")
endif()
