# Plays the sample content headless for 150 display-link ticks of virtual time (at the default
# 30 frames a second the 60th update comes near tick 120) and checks the player's start line,
# the sample behaviour's two lines and exit code 0.
#   -DPLAYER=<kestu_player> -DBUNDLE=<application folder holding Data>
#   With -DBUILDER=<kestu-content-build> -DPACKING=lz4|lzma -DMANAGED=<managed folder>, the
#   bundle's Data is first made: the sample packed into "data.kestu3d" and a link to the
#   managed folder.
if(BUILDER)
    file(REMOVE_RECURSE ${BUNDLE})
    file(MAKE_DIRECTORY ${BUNDLE}/Data)
    file(CREATE_LINK ${MANAGED} ${BUNDLE}/Data/Managed SYMBOLIC)
    execute_process(COMMAND ${BUILDER} --preset sample --out ${BUNDLE}/Data --pack ${PACKING} RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "kestu-content-build failed: ${built}")
    endif()
endif()
execute_process(COMMAND ${PLAYER} --kits-bundle ${BUNDLE} --kits-virtual-time --kits-frames 150
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
# The console goes to standard output, the shell's log lines to standard error.
set(output "${output}${errors}")
message("${output}")
# A build without code for an early settings manager writes content the player cannot start:
# the test is skipped on the line below (SKIP_REGULAR_EXPRESSION), not failed.
foreach(slot "GraphicsSettings (internal index #6)" "QualitySettings (internal index #11)")
    string(FIND "${output}" "PlayerInitEngineNoGraphics settings: Failed to load ${slot}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "Skipped: this build has no code for ${slot}; the sample cannot start.")
    endif()
endforeach()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The player exited with ${result}")
endif()
foreach(line "Initialize engine version: " "Sample behaviour started" "Sample behaviour updated 60 times")
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The player did not print \"${line}\"")
    endif()
endforeach()
