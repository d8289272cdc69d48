# cmake -DMONO=<mono> -DCORLIB=<mscorlib.dll> -DIMAGE=<file> -DSTAMP=<file> -P CompileManagedCorlibImage.cmake
# Compiles the system's class library ahead of time into IMAGE, the runtime's own place for it
# under the managed folder (<managed>/mono/aot-cache/<architecture>/mscorlib.dll.so): every
# managed start then runs its class-library code compiled, where it would otherwise compile
# several hundred methods first. The runtime checks the image against the class library and its
# own image format and compiles at run time when they differ, so a stale or missing image costs
# time only (the build makes it again when the class library or the runtime changes), and the
# engine's start keeps a damaged one out. A failure here is a warning for the same reason; the
# build goes on without the image. With --debug the image keeps the offsets that managed stack
# traces show, as compiled code has.
get_filename_component(folder ${IMAGE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${IMAGE} ${IMAGE}.tmp)
execute_process(COMMAND ${MONO} --debug --aot=outfile=${IMAGE}.tmp ${CORLIB}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 AND EXISTS ${IMAGE}.tmp)
    file(RENAME ${IMAGE}.tmp ${IMAGE})
else()
    file(REMOVE ${IMAGE}.tmp)
    message(WARNING "The class library could not be compiled ahead of time (${result}); managed start-ups compile it as they run.\n${output}")
endif()
file(TOUCH ${STAMP})
