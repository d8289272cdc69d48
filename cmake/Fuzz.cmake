# libFuzzer targets. They need clang, which is not the default compiler, so they live in a build
# of their own:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DKESTU_BUILD_FUZZERS=ON \
#       -DKESTU_BUILD_TESTS=OFF -DKESTU_BUILD_BENCHMARKS=OFF
# That build compiles everything with the fuzzer's coverage instrumentation, AddressSanitizer and
# UBSan; kestu_fuzzer() adds the libFuzzer main to a target and kestu_fuzz_corpus() writes seed
# corpora with the project's own writers. Each target's folder documents how to run it and how its
# seed corpus is made.
option(KESTU_BUILD_FUZZERS "Build the libFuzzer targets (honoured with clang only)" OFF)
set(KESTU_FUZZERS_ENABLED OFF)
if(KESTU_BUILD_FUZZERS)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(KESTU_FUZZERS_ENABLED ON)
        # RapidJSON 1.1.0's stacks add offsets to the null pointer of a stack not yet allocated,
        # which clang's UBSan reports; that one header is exempt from UBSan (ASan still applies).
        set(ignorelist ${CMAKE_BINARY_DIR}/fuzz_ubsan_ignorelist.txt)
        file(WRITE ${ignorelist} "[undefined]\nsrc:*/rapidjson/internal/stack.h\n")
        add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
            -fsanitize-ignorelist=${ignorelist})
        add_link_options(-fsanitize=address,undefined)
    else()
        message(WARNING "KESTU_BUILD_FUZZERS needs clang (CC=clang CXX=clang++); no fuzz targets are built")
    endif()
endif()

# kestu_fuzzer(<name> SOURCES ... [LIBS ...]): a libFuzzer executable over the whole engine.
# Does nothing unless fuzzers are enabled.
function(kestu_fuzzer name)
    if(NOT KESTU_FUZZERS_ENABLED)
        return()
    endif()
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    kestu_link_runtime(${name})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# kestu_fuzz_corpus(<target> GENERATOR <executable> SOURCES ... [LIBS ...] CORPORA <name>...
#                   COMMENT <text>): the seed generator, an engine executable that writes into the
# folders named on its command line, and a target that runs it once into ${CMAKE_BINARY_DIR}/fuzz/
# <name> for every corpus name. Used in the fuzz folders, which fuzz builds alone add.
function(kestu_fuzz_corpus target)
    cmake_parse_arguments(C "" "GENERATOR;COMMENT" "SOURCES;LIBS;CORPORA" ${ARGN})
    add_executable(${C_GENERATOR} ${C_SOURCES})
    kestu_link_runtime(${C_GENERATOR})
    target_link_libraries(${C_GENERATOR} PRIVATE ${C_LIBS})
    list(TRANSFORM C_CORPORA PREPEND ${CMAKE_BINARY_DIR}/fuzz/ OUTPUT_VARIABLE folders)
    set(stamp ${CMAKE_BINARY_DIR}/fuzz/${target}.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folders}
        COMMAND ${C_GENERATOR} ${folders}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${C_GENERATOR}
        COMMENT "${C_COMMENT}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
