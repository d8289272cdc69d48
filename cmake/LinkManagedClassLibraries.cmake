# cmake -DMANAGED_DIR=<dir> -DLIBRARY_DIR=<dir> -DCONFIG_DIR=<dir> -P LinkManagedClassLibraries.cmake
# Lays out <MANAGED_DIR>/mono as the runtime expects its assembly and configuration folders:
# mono/4.5 links every entry of the system's 4.5 profile and its machine.config, mono/gac the
# global assembly cache. mono/config is the system's runtime configuration (its native library
# map) with $mono_libdir written out as the system's library folder: the runtime would take it
# relative to the managed folder, where the class libraries' native helpers are not.
foreach(required ${LIBRARY_DIR}/mono/4.5/mscorlib.dll ${LIBRARY_DIR}/mono/gac ${CONFIG_DIR}/mono/config)
    if(NOT EXISTS ${required})
        message(FATAL_ERROR "The system runtime has no ${required}")
    endif()
endforeach()

function(link_entry target link)
    file(REMOVE ${link})
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()

file(MAKE_DIRECTORY ${MANAGED_DIR}/mono/4.5)
file(GLOB entries RELATIVE ${LIBRARY_DIR}/mono/4.5 ${LIBRARY_DIR}/mono/4.5/*)
foreach(entry ${entries})
    link_entry(${LIBRARY_DIR}/mono/4.5/${entry} ${MANAGED_DIR}/mono/4.5/${entry})
endforeach()
if(EXISTS ${CONFIG_DIR}/mono/4.5/machine.config)
    link_entry(${CONFIG_DIR}/mono/4.5/machine.config ${MANAGED_DIR}/mono/4.5/machine.config)
endif()
link_entry(${LIBRARY_DIR}/mono/gac ${MANAGED_DIR}/mono/gac)
file(READ ${CONFIG_DIR}/mono/config config)
string(REPLACE "$mono_libdir" "${LIBRARY_DIR}" config "${config}")
file(REMOVE ${MANAGED_DIR}/mono/config)
file(WRITE ${MANAGED_DIR}/mono/config "${config}")
