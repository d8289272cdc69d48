# Plays the sample content headless for 75 engine frames of virtual time (the 60th update comes
# at frame 60) and checks the player's start line,
# the sample behaviour's two lines and exit code 0.
#   -DPLAYER=<kestu_player> -DBUNDLE=<application folder holding Data>
#   With -DBUILDER=<kestu-content-build> -DPACKING=lz4|lzma -DMANAGED=<managed folder>, the
#   bundle's Data is first made: the sample packed into "data.kestu3d" and a link to the
#   managed folder.
#   With -DSCRIPT=<life-cycle script>, the run follows the script instead of a frame count and
#   the shell's life-cycle lines must come in their order.
if(BUILDER)
    file(REMOVE_RECURSE ${BUNDLE})
    file(MAKE_DIRECTORY ${BUNDLE}/Data)
    file(CREATE_LINK ${MANAGED} ${BUNDLE}/Data/Managed SYMBOLIC)
    execute_process(COMMAND ${BUILDER} --preset sample --out ${BUNDLE}/Data --pack ${PACKING} RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "kestu-content-build failed: ${built}")
    endif()
endif()
set(run --kits-frames 75)
if(SCRIPT)
    set(run --kits-script ${SCRIPT})
endif()
execute_process(COMMAND ${PLAYER} --kits-bundle ${BUNDLE} --kits-virtual-time ${run}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
# The console goes to standard output, the shell's log lines to standard error.
set(stdout "${output}")
set(output "${output}${errors}")
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The player exited with ${result}")
endif()
foreach(line "Initialize engine version: " "Sample behaviour started" "Sample behaviour updated 60 times")
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The player did not print \"${line}\"")
    endif()
endforeach()
# Each stream keeps its own order: the life-cycle lines go to standard output, the controller's
# log lines to standard error.
function(expect_in_order text)
    set(rest "${text}")
    foreach(line ${ARGN})
        string(FIND "${rest}" "${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "The player did not print \"${line}\" in its place")
        endif()
        string(LENGTH "${line}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${rest}" ${at} -1 rest)
    endforeach()
endfunction()
if(SCRIPT)
    expect_in_order("${stdout}" "-> applicationDidFinishLaunching()" "-> applicationDidBecomeActive()"
        "-> applicationWillResignActive()" "-> applicationDidBecomeActive()" "-> applicationWillTerminate()")
    expect_in_order("${errors}" "AppControllerIOS startKestu" "AppControllerIOS Set audiosession")
endif()
