# Plays the sample content headless in virtual time twice with the audio kit writing its mix to a
# WAV file, and checks that the audio clock followed the virtual clock: the two files are
# identical byte for byte, and they hold the audio of the run's 75 engine frames (2.5 s at the
# default 30 frames a second, less the start-up) in whole 1024-frame blocks of 48000 Hz stereo floats.
#   -DPLAYER=<kestu_player> -DBUNDLE=<application folder holding Data> -DOUT=<scratch folder>
file(MAKE_DIRECTORY ${OUT})
foreach(run 1 2)
    set(wav ${OUT}/mix${run}.wav)
    file(REMOVE ${wav})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env KESTU_FMOD_OUTPUT=wav KESTU_FMOD_WAV=${wav}
            ${PLAYER} --kits-bundle ${BUNDLE} --kits-virtual-time --kits-frames 75
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The player exited with ${result}:\n${output}${errors}")
    endif()
    if(NOT EXISTS ${wav})
        message(FATAL_ERROR "The player's audio wrote no ${wav}:\n${output}${errors}")
    endif()
    file(SHA256 ${wav} hash${run})
endforeach()
if(NOT hash1 STREQUAL hash2)
    message(FATAL_ERROR "Two runs in virtual time mixed different audio")
endif()
# The header with the kit's clock chunk is 60 bytes; a frame is 8.
file(SIZE ${OUT}/mix1.wav size)
math(EXPR frames "(${size} - 60) / 8")
math(EXPR rest "${frames} % 1024")
if(frames LESS 96000 OR frames GREATER 120000 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "The mix holds ${frames} frames; the virtual clock asks for whole blocks up to 2.5 s (120000)")
endif()
message("The player mixed ${frames} frames in virtual time, the same in both runs")
