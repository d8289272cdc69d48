# Two kestu_icloud_tool processes, each with its own home, share one service folder.
#   -DTOOL=<kestu_icloud_tool> -DWORK=<scratch folder> -DSTEP=change|concurrent
# change: device A sets and synchronises a key; device B synchronises and is told of that key.
# concurrent: both devices write 100 keys of their own at the same time, synchronising after
# each; a third device then finds all 200 (the service file is locked while it is merged).
set(work ${WORK}/${STEP})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/home-a ${work}/home-b ${work}/home-c ${work}/cloud)
function(run_device name)
    execute_process(COMMAND ${TOOL} --kits-home ${work}/home-${name} --kits-cloud-dir ${work}/cloud ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    message("device ${name} (${ARGN}): ${output}${errors}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "device ${name} exited with ${result}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()
function(expect text)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected \"${text}\"")
    endif()
endfunction()

if(STEP STREQUAL "change")
    run_device(a set LevelProgress "{\"level\":3}")
    expect("synchronized LevelProgress")
    run_device(b sync)
    expect("iCloudManager keyValueStoreDidChange [\"LevelProgress\"]")
    # Nothing changed since: no message the second time.
    run_device(b sync)
    if(NOT output STREQUAL "")
        message(FATAL_ERROR "a second synchronisation reported changes again")
    endif()
elseif(STEP STREQUAL "concurrent")
    # Both at the same time, each with its own exit status.
    set(a "'${TOOL}' --kits-home '${work}/home-a' --kits-cloud-dir '${work}/cloud' fill a 100")
    set(b "'${TOOL}' --kits-home '${work}/home-b' --kits-cloud-dir '${work}/cloud' fill b 100")
    execute_process(COMMAND sh -c "${a} & pa=$!; ${b} & pb=$!; wait $pa; ra=$?; wait $pb; rb=$?; echo \"writers $ra $rb\""
        OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    message("devices a and b: ${output}${errors}")
    expect("writers 0 0")
    expect("filled 100\nfilled 100")
    run_device(c count a)
    expect("keys a: 100")
    run_device(c count b)
    expect("keys b: 100")
else()
    message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
