# The game's progress survives the player being killed at each step of its first save: the game's
# content runs headless under strace, which kills the player with SIGKILL on entry to the n-th call
# of one system call on the progress file, its temporary file or the save folder, for every such
# call of the first launch's save. After each kill the progress file is absent or the whole first
# record; then the next launch, killed at the first write of its own save, leaves it as it was.
# Variables: STRACE, PLAYER, BUILDER, BUNDLE (a fresh folder), BUILD_ARGS (builder arguments
# separated by |), FIRST and NEXT (the two launches' kits scripts), ENDS_ONLY (kill only at the
# first and last call of each group).
# Where tracing is not permitted (a container without ptrace) the check is skipped.
cmake_policy(VERSION 3.16)
execute_process(COMMAND ${STRACE} -o /dev/null true RESULT_VARIABLE traced OUTPUT_QUIET ERROR_QUIET)
if(NOT traced EQUAL 0)
    message(FATAL_ERROR "strace cannot trace here")
endif()
file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE}/Data)
string(REPLACE "|" ";" arguments "${BUILD_ARGS}")
execute_process(COMMAND ${BUILDER} ${arguments} --out ${BUNDLE}/Data RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "kestu-content-build failed (${built}):\n${out}${err}")
endif()

set(home ${BUNDLE}/Home)
set(documents ${home}/Documents)
set(save ${documents}/LevelProgress.json)
set(groups "unlink,unlinkat" "open,openat,creat" "write,pwrite64,writev" "ftruncate" "fsync,fdatasync" "link,linkat" "rename,renameat,renameat2")
set(first "{\n    \"highestLevel\": 1,\n    \"currentLevel\": 1\n}")

# Runs one launch under strace (its further arguments in ARGN); sets status to the player's end.
# Nothing is drawn that the check looks at: a small screen keeps the many launches quick.
function(launch script)
    execute_process(COMMAND ${STRACE} -f -qq -P ${save} -P ${save}.tmp -P ${documents} ${ARGN}
            ${PLAYER} --kits-bundle ${BUNDLE} --kits-home ${home} --kits-virtual-time --kits-script ${script} --kits-screen 64x64@1
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
    set(status "${result}" PARENT_SCOPE)
    set(output "${output}${errors}" PARENT_SCOPE)
endfunction()

# What the progress file holds: "absent", "first" for the first launch's whole record, or its text.
function(saved)
    if(NOT EXISTS ${save})
        set(holds absent PARENT_SCOPE)
        return()
    endif()
    file(READ ${save} text)
    if(text STREQUAL first)
        set(holds first PARENT_SCOPE)
    else()
        set(holds "\"${text}\"" PARENT_SCOPE)
    endif()
endfunction()

# Which calls the first save makes, from one traced launch. It only lists them, so the player
# stops only at the traced calls (seccomp-bpf); the kills cannot: a signal injected at such a
# stop is not delivered.
file(REMOVE_RECURSE ${home})
string(REPLACE ";" "," all "${groups}")
launch(${FIRST} --seccomp-bpf -o ${BUNDLE}/calls.log -e trace=${all})
if(NOT status EQUAL 0)
    message(FATAL_ERROR "The traced launch failed (${status}):\n${output}")
endif()
saved()
if(NOT holds STREQUAL "first")
    message(FATAL_ERROR "The first launch saved ${holds}")
endif()
file(STRINGS ${BUNDLE}/calls.log calls)
set(steps 0)
foreach(group IN LISTS groups)
    string(REPLACE "," "|" alternatives "${group}")
    set(count 0)
    foreach(call IN LISTS calls)
        if(call MATCHES "^([0-9]+ +)?(${alternatives})\\(")
            math(EXPR count "${count} + 1")
        endif()
    endforeach()
    if(count EQUAL 0)
        continue()
    endif()
    foreach(n RANGE 1 ${count})
        # Under a sanitizer every kill runs the same code: the first and last call of a group do.
        if(ENDS_ONLY AND NOT n EQUAL 1 AND NOT n EQUAL count)
            continue()
        endif()
        set(step "${group} call ${n} of the first save")
        file(REMOVE_RECURSE ${home})
        launch(${FIRST} -o /dev/null -e trace=${group} -e inject=${group}:signal=SIGKILL:when=${n})
        if(NOT status MATCHES "^(Killed|Subprocess killed|137)$")
            message(FATAL_ERROR "${step}: the player was not killed (${status}):\n${output}")
        endif()
        saved()
        if(NOT holds MATCHES "^(absent|first)$")
            message(FATAL_ERROR "${step}: the progress file holds ${holds}")
        endif()
        set(before "${holds}")
        launch(${NEXT} -o /dev/null -e trace=write -e inject=write:signal=SIGKILL:when=1)
        if(NOT status MATCHES "^(Killed|Subprocess killed|137)$")
            message(FATAL_ERROR "${step}, then the next launch: it was not killed in its save (${status}):\n${output}")
        endif()
        saved()
        if(NOT holds STREQUAL before)
            message(FATAL_ERROR "${step}, then the next launch killed in its save: the progress file holds ${holds}, not ${before}")
        endif()
        message("${step}: ${before}, and ${holds} after the next launch")
        math(EXPR steps "${steps} + 1")
    endforeach()
endforeach()
message("The progress survived ${steps} kills of the first save")
