# cmake -DFROM=<managed folder> -DTO=<folder> -DSKIP=<file name> -P LinkManagedFolder.cmake
# Links every entry of the build's managed folder into another one, except SKIP and its symbols.
file(MAKE_DIRECTORY ${TO})
file(GLOB entries RELATIVE ${FROM} ${FROM}/*)
foreach(entry ${entries})
    if(entry STREQUAL SKIP OR entry STREQUAL "${SKIP}.mdb")
        continue()
    endif()
    file(REMOVE ${TO}/${entry})
    file(CREATE_LINK ${FROM}/${entry} ${TO}/${entry} SYMBOLIC)
endforeach()
