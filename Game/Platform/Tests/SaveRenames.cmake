# Runs a test that writes one save twice under strace: each write moves the temporary file into
# place with exactly one rename, the first one too (never a second name made by a link).
# Variables: STRACE, HOST (the platform test host), LOG (strace's output file).
# Where tracing is not permitted (a container without ptrace) the check is skipped.
execute_process(COMMAND ${STRACE} -o /dev/null true RESULT_VARIABLE traced OUTPUT_QUIET ERROR_QUIET)
if(NOT traced EQUAL 0)
    message(FATAL_ERROR "strace cannot trace here")
endif()
# Only listed, not tampered with: the host stops only at the traced calls (seccomp-bpf).
execute_process(COMMAND ${STRACE} -f --seccomp-bpf -e trace=link,linkat,rename,renameat,renameat2 -o ${LOG} ${HOST}
    --gtest_filter=SaveFiles.AReplaceLeavesAReaderThatOpenedTheSaveBeforeWithTheOldBytes
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The test under strace failed (${result}):\n${output}")
endif()
file(STRINGS ${LOG} calls REGEX "/save\\.tmp\", \"[^\"]*/save\"")
set(order)
foreach(call ${calls})
    string(REGEX MATCH "(link|linkat|rename|renameat|renameat2)\\(" name "${call}")
    list(APPEND order ${CMAKE_MATCH_1})
endforeach()
if(NOT order MATCHES "^(rename|renameat|renameat2);(rename|renameat|renameat2)$")
    message(FATAL_ERROR "Expected one rename for each write, saw: ${order}\n${calls}")
endif()
