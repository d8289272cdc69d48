# Plays built content headless in virtual time and checks what the player printed, and exit code 0.
#   -DPLAYER=<kestu_player> -DBUNDLE=<application folder holding Data>
#   -DEXPECT_FILE=<file>: each of its lines must be printed (in any order).
#   -DFRAMES=<n>: engine frames to run (75 by default: the 60th update comes at frame 60).
#   With -DBUILDER=<kestu-content-build> -DBUILD_ARGS=<arguments separated by |>, the bundle's
#   Data is first made by the builder; with -DMANAGED=<managed folder> as well, Data/Managed is a
#   link to that folder.
#   With -DSCRIPT=<life-cycle script>, the run follows the script instead of a frame count and
#   the shell's life-cycle lines must come in their order.
if(BUILDER)
    file(REMOVE_RECURSE ${BUNDLE})
    file(MAKE_DIRECTORY ${BUNDLE}/Data)
    if(MANAGED)
        file(CREATE_LINK ${MANAGED} ${BUNDLE}/Data/Managed SYMBOLIC)
    endif()
    string(REPLACE "|" ";" arguments "${BUILD_ARGS}")
    execute_process(COMMAND ${BUILDER} ${arguments} --out ${BUNDLE}/Data RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "kestu-content-build failed: ${built}")
    endif()
endif()
if(NOT FRAMES)
    set(FRAMES 75)
endif()
set(run --kits-frames ${FRAMES})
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
file(STRINGS ${EXPECT_FILE} expected)
foreach(line IN LISTS expected)
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The player did not print \"${line}\"")
    endif()
endforeach()
# Each stream keeps its own order: the life-cycle lines go to standard output, the controller's
# log lines to standard error.
include(${CMAKE_CURRENT_LIST_DIR}/ExpectInOrder.cmake)
if(SCRIPT)
    expect_in_order("${stdout}" "-> applicationDidFinishLaunching()" "-> applicationDidBecomeActive()"
        "-> applicationWillResignActive()" "-> applicationDidBecomeActive()" "-> applicationWillTerminate()")
    expect_in_order("${errors}" "AppControllerIOS startKestu" "AppControllerIOS Set audiosession")
endif()
