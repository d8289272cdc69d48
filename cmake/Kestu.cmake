# Build helpers shared by every module folder.

# What links the engine: the library, or with a shared one, for a target with
# KESTU_ENGINE_OBJECTS set (kestu_engine_objects), the library's own objects. A helper library
# links it too, so that no executable holding the objects gets the library as well (two engines
# in one process).
set(KESTU_ENGINE KestuRuntime)
if(KESTU_SHARED_RUNTIME)
    set(KESTU_ENGINE "$<IF:$<BOOL:$<TARGET_PROPERTY:KESTU_ENGINE_OBJECTS>>,KestuRuntimeObjects,KestuRuntime>")
endif()

# kestu_link_runtime(<target>): link the engine, a static one whole (static registrations must
# survive).
function(kestu_link_runtime target)
    if(KESTU_SHARED_RUNTIME)
        target_link_libraries(${target} PRIVATE ${KESTU_ENGINE} KestuNewDelete)
    else()
        target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,KestuRuntime>")
    endif()
endfunction()

# kestu_engine_objects(<target>): in the AddressSanitizer build with a shared engine, the
# executable links the engine's objects (every one, so static registrations stay) instead of the
# library, and is not position-independent. Each start of a library with the sanitizers' check
# records and global descriptors relocates and so copies its 61 MB of data; the executable's are
# read from the file. For the executables that the tests start most (the player, the content
# builder and dump, the hosts that start them).
function(kestu_engine_objects target)
    if(KESTU_SHARED_RUNTIME AND KESTU_SANITIZE STREQUAL "address")
        set_target_properties(${target} PROPERTIES KESTU_ENGINE_OBJECTS ON)
        target_link_options(${target} PRIVATE -no-pie)
    endif()
endfunction()

# kestu_test_code(<target> [BENCHMARK]): test or benchmark code. Test code is compiled without
# optimisation when KESTU_UNOPTIMISED_TEST_CODE is on (the engine it links keeps its own level);
# benchmark code (BENCHMARK) always keeps the engine's level, so that an anchor the benchmark
# itself compiles is measured as optimised as the engine it is compared with. In the
# AddressSanitizer build the test sources themselves are not instrumented: the engine, the kits
# and the tools are, and the binaries link the sanitizer runtime, so every access the engine makes
# is checked; instrumenting the assertion bodies tripled the build's compile time.
function(kestu_test_code target)
    cmake_parse_arguments(C "BENCHMARK" "" "" ${ARGN})
    if(KESTU_UNOPTIMISED_TEST_CODE AND NOT C_BENCHMARK)
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(KESTU_SANITIZE STREQUAL "address")
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
    endif()
endfunction()

# Sanitizer sets, by CTest label. Every test suite names the sets it belongs to (SANITIZERS):
#   asan  AddressSanitizer + UBSan: suites that read untrusted bytes, own memory or embed Mono.
#   tsan  ThreadSanitizer: suites that run more than one thread and do not embed Mono.
#   none  in neither set (say why beside the call).
# A sanitizer build (KESTU_SANITIZE) builds only the suites of its set; CI runs `ctest -L <set>`
# there and fails when a test of the build lacks the label. A suite that does not state its sets
# stops the configure step.
set(KESTU_SANITIZER_SETS asan tsan)
if(KESTU_SANITIZE STREQUAL "address")
    set(KESTU_SANITIZER_SET asan)
elseif(KESTU_SANITIZE STREQUAL "thread")
    set(KESTU_SANITIZER_SET tsan)
else()
    set(KESTU_SANITIZER_SET "")
endif()

# kestu_suite_labels(<Suite> <labelsVar> <builtVar> SANITIZERS <set>...|none): the CTest labels of
# a suite (its name and its sanitizer sets) and whether this build runs it.
function(kestu_suite_labels suite labelsVar builtVar)
    cmake_parse_arguments(S "" "" "SANITIZERS" ${ARGN})
    if(NOT S_SANITIZERS)
        message(FATAL_ERROR "Test suite ${suite} (${CMAKE_CURRENT_LIST_FILE}): state its sanitizer sets, "
            "SANITIZERS asan [tsan] or SANITIZERS none (see cmake/Kestu.cmake)")
    endif()
    set(labels ${suite})
    foreach(set ${S_SANITIZERS})
        if(set STREQUAL "none")
            continue()
        endif()
        if(NOT set IN_LIST KESTU_SANITIZER_SETS)
            message(FATAL_ERROR "Test suite ${suite}: unknown sanitizer set '${set}' (${KESTU_SANITIZER_SETS} or none)")
        endif()
        list(APPEND labels ${set})
    endforeach()
    set(built ON)
    if(KESTU_SANITIZER_SET AND NOT KESTU_SANITIZER_SET IN_LIST labels)
        set(built OFF)
    endif()
    set(${labelsVar} "${labels}" PARENT_SCOPE)
    set(${builtVar} ${built} PARENT_SCOPE)
endfunction()

# kestu_module(<Name> [SANITIZERS ...] [TEST_MAIN runtime|plain] [LIBS ...] [TEST_LIBS ...])
# Adds the folder's *.c/*.cpp to the engine library and builds Tests/*.cpp into one test
# binary, kestu_test_<name>, whose tests carry the CTest label <Name> and their sanitizer sets.
#   SANITIZERS: the sanitizer sets of the suite (see above); required when Tests/ has sources.
#   TEST_MAIN runtime (default): the engine is initialised around the tests.
#   TEST_MAIN plain: the tests start from a bare process (memory-manager tests).
function(kestu_module name)
    cmake_parse_arguments(M "" "TEST_MAIN;LIBRARY" "SANITIZERS;LIBS;TEST_LIBS" ${ARGN})
    if(NOT M_LIBRARY)
        set(M_LIBRARY KestuRuntime)
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    target_sources(${M_LIBRARY} PRIVATE ${srcs})
    if(M_LIBS)
        target_link_libraries(${M_LIBRARY} PUBLIC ${M_LIBS})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.h)
    if(tests AND KESTU_BUILD_TESTS)
        kestu_test_binary(${name} SANITIZERS ${M_SANITIZERS} TEST_MAIN "${M_TEST_MAIN}" SOURCES ${tests} LIBS ${M_TEST_LIBS})
    endif()
endfunction()

# kestu_test_binary(<Name> SANITIZERS ... [TEST_MAIN runtime|plain|kits|own] SOURCES ... [LIBS ...]
#                   [LIST_AT_TEST_TIME] [ONE_PROCESS_PER_TEST] [ENVIRONMENT var=value...])
# Creates kestu_test_<name> unless this sanitizer build leaves the suite out.
#   TEST_MAIN kits: a bare process without the engine; LIBS hold what it tests.
#   TEST_MAIN own: the engine is linked, the sources bring their own main.
#   LIST_AT_TEST_TIME: the tests are listed when CTest runs, not after the link (a binary whose
#     tests come from files that change without it).
#   ONE_PROCESS_PER_TEST: each test runs in a process of its own in the sanitizer builds too (tests
#     that start from a fresh process, as an application launch does).
#   ENVIRONMENT: set for every test of the suite.
function(kestu_test_binary name)
    cmake_parse_arguments(T "LIST_AT_TEST_TIME;ONE_PROCESS_PER_TEST" "TEST_MAIN" "SANITIZERS;SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    kestu_suite_labels(${name} labels built SANITIZERS ${T_SANITIZERS})
    if(NOT built)
        return()
    endif()
    string(TOLOWER ${name} lower)
    set(target kestu_test_${lower})
    add_executable(${target} ${T_SOURCES})
    kestu_test_code(${target})
    if(NOT T_TEST_MAIN STREQUAL "kits")
        kestu_link_runtime(${target})
        target_link_libraries(${target} PRIVATE KestuTestSupport)
    endif()
    if(T_TEST_MAIN STREQUAL "plain" OR T_TEST_MAIN STREQUAL "kits")
        target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
    elseif(T_TEST_MAIN STREQUAL "own")
        target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
    else()
        target_link_libraries(${target} PRIVATE KestuTestMain GTest::gtest GTest::gmock ${T_LIBS})
    endif()
    kestu_test_headers(${target} ${T_SOURCES})
    if(T_TEST_MAIN STREQUAL "kits" AND KESTU_PRECOMPILED_HEADERS)
        # The framework headers are precompiled with the engine's flags, whose -D_REENTRANT (the
        # managed runtime's) GCC requires of every user of them: without it the kits' tests would
        # parse the framework again.
        target_compile_definitions(${target} PRIVATE _REENTRANT)
    endif()
    # The binary whole, its tests shuffled (cmake/RunShuffled.cmake): the suite's CTest test where
    # tests do not run a process each, else a test of its own beside them, "Shuffled.<Suite>".
    set(whole ${name})
    if(KESTU_ONE_PROCESS_PER_TEST OR T_ONE_PROCESS_PER_TEST)
        set(whole Shuffled.${name})
    endif()
    add_test(NAME ${whole} COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -P ${CMAKE_SOURCE_DIR}/cmake/RunShuffled.cmake)
    set_tests_properties(${whole} PROPERTIES LABELS "${labels}" ENVIRONMENT "${T_ENVIRONMENT}")
    if(KESTU_SANITIZER_SET STREQUAL "tsan")
        # The shared suppressions, after whatever options the caller set.
        set_tests_properties(${whole} PROPERTIES ENVIRONMENT_MODIFICATION
            "TSAN_OPTIONS=string_append: suppressions=${CMAKE_SOURCE_DIR}/cmake/TsanSuppressions.txt")
    endif()
    if(whole STREQUAL name)
        return()
    endif()
    set(discoveryMode POST_BUILD)
    if(T_LIST_AT_TEST_TIME)
        set(discoveryMode PRE_TEST)
    endif()
    # The discovered tests get the suite's name as label here; the whole label list is set by a
    # script read after the discovered tests (a list would be split into property names here).
    gtest_discover_tests(${target} PROPERTIES LABELS ${name} ENVIRONMENT "${T_ENVIRONMENT}" DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE ${discoveryMode})
    set(labelScript ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${labelScript} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labelScript})
endfunction()

# kestu_kit(<Name> [DEPS <kit> ...] [LIBS ...]): a stand-in for a platform library, the object
# library Kit<Name>. Its objects join the engine library (linked whole, so classes that
# register by name at static initialisation stay in); DEPS name the kits it builds on (for
# their include paths and libraries). Tests/*.cpp of every kit build into one binary,
# kestu_test_kits, that links the kits alone: the kits are tested on their own.
function(kestu_kit name)
    cmake_parse_arguments(K "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(Kit${name} OBJECT ${srcs})
    if(KESTU_SHARED_RUNTIME)
        set_target_properties(Kit${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_include_directories(Kit${name} PUBLIC ${CMAKE_SOURCE_DIR})
    set(deps)
    foreach(dep ${K_DEPS})
        list(APPEND deps Kit${dep})
    endforeach()
    target_link_libraries(Kit${name} PUBLIC Threads::Threads ${deps} ${K_LIBS})
    target_link_libraries(KestuRuntime PUBLIC Kit${name})
    set_property(GLOBAL APPEND PROPERTY KESTU_KITS Kit${name})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.h)
    set_property(GLOBAL APPEND PROPERTY KESTU_KIT_TESTS ${tests})
endfunction()

# kestu_kits_test_binary(SANITIZERS ...): the kits' test binary (label Kits), after every kestu_kit.
function(kestu_kits_test_binary)
    cmake_parse_arguments(K "" "" "SANITIZERS" ${ARGN})
    get_property(tests GLOBAL PROPERTY KESTU_KIT_TESTS)
    get_property(kits GLOBAL PROPERTY KESTU_KITS)
    if(tests AND KESTU_BUILD_TESTS)
        kestu_test_binary(Kits SANITIZERS ${K_SANITIZERS} TEST_MAIN kits SOURCES ${tests} LIBS ${kits})
    endif()
endfunction()

# kestu_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark executable, with the module
# set-up of tests and benchmarks (Runtime/Testing/TestModules.h).
function(kestu_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    kestu_test_code(${name} BENCHMARK)
    kestu_link_runtime(${name})
    target_link_libraries(${name} PRIVATE benchmark::benchmark KestuTestModules ${B_LIBS})
    if(KESTU_PRECOMPILED_HEADERS)
        target_precompile_headers(${name} REUSE_FROM KestuBenchmarkHeaders)
    endif()
endfunction()

# Precompiled third-party headers: one target per header set compiles them once per build and
# the test (benchmark) targets reuse that. The header goes in front of every source, so the
# framework is parsed before any engine macro. Called once, from the top-level CMakeLists.
function(kestu_precompiled_header_owners)
    if(NOT KESTU_PRECOMPILED_HEADERS)
        return()
    endif()
    set(empty ${CMAKE_BINARY_DIR}/kestu_precompiled_headers.cpp)
    if(NOT EXISTS ${empty})
        file(WRITE ${empty} "")
    endif()
    if(KESTU_BUILD_TESTS)
        # Two sets: GoogleTest alone, and with GoogleMock for the suites that use it. Each has
        # the usage requirements of the test binaries, so that their flags match the header's.
        add_library(KestuTestHeaders OBJECT ${empty})
        target_link_libraries(KestuTestHeaders PRIVATE KestuRuntime GTest::gtest GTest::gmock)
        target_precompile_headers(KestuTestHeaders PRIVATE <gtest/gtest.h>)
        kestu_test_code(KestuTestHeaders)
        add_library(KestuMockTestHeaders OBJECT ${empty})
        target_link_libraries(KestuMockTestHeaders PRIVATE KestuRuntime GTest::gtest GTest::gmock)
        target_precompile_headers(KestuMockTestHeaders PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
        kestu_test_code(KestuMockTestHeaders)
    endif()
    if(KESTU_WITH_BENCHMARKS)
        add_library(KestuBenchmarkHeaders OBJECT ${empty})
        target_link_libraries(KestuBenchmarkHeaders PRIVATE KestuRuntime benchmark::benchmark)
        target_precompile_headers(KestuBenchmarkHeaders PRIVATE <benchmark/benchmark.h>)
        kestu_test_code(KestuBenchmarkHeaders BENCHMARK)
    endif()
endfunction()

# kestu_test_headers(<target> <sources>...): the test target reuses the precompiled framework
# headers, with GoogleMock when one of its sources includes it (in a unity batch it must come
# before the engine's macros).
function(kestu_test_headers target)
    if(NOT KESTU_PRECOMPILED_HEADERS)
        return()
    endif()
    set(owner KestuTestHeaders)
    foreach(source ${ARGN})
        file(STRINGS ${source} mock REGEX "#include <gmock/" LIMIT_COUNT 1)
        if(mock)
            set(owner KestuMockTestHeaders)
            break()
        endif()
    endforeach()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # With the framework precompiled, GCC 12 takes some std::string copies inlined into test
    # bodies for out-of-bounds memcpy calls inside libstdc++ (false positives).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    endif()
endfunction()

# The player's managed folder in the build: <bundle>/Data/Managed, the bundle being the folder
# of the executables. Engine, game and test assemblies are built into it.
set(KESTU_MANAGED_DIR ${CMAKE_BINARY_DIR}/bin/Data/Managed)

# kestu_managed_class_libraries(): target kestu_managed_class_libraries links the system
# runtime's class libraries into ${KESTU_MANAGED_DIR}/mono (the 4.5 profile, its global
# assembly cache and the runtime configuration), so that the start-up finds them through the
# managed folder alone, and compiles the class library ahead of time beside them.
function(kestu_managed_class_libraries)
    find_package(PkgConfig REQUIRED)
    pkg_get_variable(monoPrefix mono-2 prefix)
    get_filename_component(monoPrefix ${monoPrefix} ABSOLUTE)
    set(KESTU_MONO_LIBRARY_DIR ${monoPrefix}/lib CACHE PATH "Folder holding mono/4.5 of the system runtime")
    set(KESTU_MONO_CONFIG_DIR /etc CACHE PATH "Folder holding mono/config of the system runtime")
    set(stamp ${CMAKE_BINARY_DIR}/CMakeFiles/kestu_managed_class_libraries.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DMANAGED_DIR=${KESTU_MANAGED_DIR} -DLIBRARY_DIR=${KESTU_MONO_LIBRARY_DIR}
            -DCONFIG_DIR=${KESTU_MONO_CONFIG_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/LinkManagedClassLibraries.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/LinkManagedClassLibraries.cmake
        COMMENT "Linking the runtime class libraries into ${KESTU_MANAGED_DIR}"
        VERBATIM)
    # The class library compiled ahead of time, where the runtime looks for it under the
    # managed folder (CompileManagedCorlibImage.cmake); rebuilt when the system's changes.
    set(imageStamp)
    set(corlib ${KESTU_MONO_LIBRARY_DIR}/mono/4.5/mscorlib.dll)
    find_program(KESTU_MONO_EXECUTABLE mono)
    find_library(KESTU_MONO_RUNTIME_LIBRARY monosgen-2.0 PATHS ${monoPrefix}/lib)
    if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
        set(monoArchitecture amd64)
    elseif(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(monoArchitecture arm64)
    endif()
    if(KESTU_MONO_EXECUTABLE AND monoArchitecture AND EXISTS ${corlib})
        set(imageStamp ${CMAKE_BINARY_DIR}/CMakeFiles/kestu_managed_corlib_image.stamp)
        add_custom_command(OUTPUT ${imageStamp}
            COMMAND ${CMAKE_COMMAND} -DMONO=${KESTU_MONO_EXECUTABLE} -DCORLIB=${corlib}
                -DIMAGE=${KESTU_MANAGED_DIR}/mono/aot-cache/${monoArchitecture}/mscorlib.dll.so -DSTAMP=${imageStamp}
                -P ${CMAKE_SOURCE_DIR}/cmake/CompileManagedCorlibImage.cmake
            DEPENDS ${CMAKE_SOURCE_DIR}/cmake/CompileManagedCorlibImage.cmake ${corlib} ${KESTU_MONO_RUNTIME_LIBRARY} ${stamp}
            COMMENT "Compiling the class library ahead of time into ${KESTU_MANAGED_DIR}/mono/aot-cache"
            VERBATIM)
    endif()
    add_custom_target(kestu_managed_class_libraries ALL DEPENDS ${stamp} ${imageStamp})
endfunction()

# Every C# assembly is built with one set of flags: the C# 7.2 subset mcs compiles, unsafe code
# allowed, optimised, debug symbols (.mdb, so managed stack traces carry files and lines) and
# warnings as errors, against the installed 4.5 profile (Debian ships no reference
# assemblies for -sdk) with System and System.Core.
set(KESTU_MCS_FLAGS -nologo -langversion:7.2 -unsafe -debug -optimize+ -warnaserror+ -r:System.dll -r:System.Core.dll)

# kestu_csharp_assembly(<name> [SOURCES ...] [SOURCES_DIR <dir>] [REFERENCES ...] [OUTPUT_DIR <dir>] [EXECUTABLE])
# Builds <OUTPUT_DIR>/<name>.dll (.exe with EXECUTABLE; default folder ${KESTU_MANAGED_DIR}) with
# mcs. SOURCES_DIR adds every .cs file below the folder. REFERENCES name system assemblies
# ("System.Numerics.dll") or assemblies made by this function, which are then built first.
# The custom target is csharp_<name> with dots turned into underscores.
function(kestu_csharp_assembly name)
    cmake_parse_arguments(C "EXECUTABLE" "OUTPUT_DIR;SOURCES_DIR" "SOURCES;REFERENCES" ${ARGN})
    find_program(KESTU_MCS mcs REQUIRED)
    if(NOT C_OUTPUT_DIR)
        set(C_OUTPUT_DIR ${KESTU_MANAGED_DIR})
    endif()
    set(kind library)
    set(output ${C_OUTPUT_DIR}/${name}.dll)
    if(C_EXECUTABLE)
        set(kind exe)
        set(output ${C_OUTPUT_DIR}/${name}.exe)
    endif()
    if(C_SOURCES_DIR)
        file(GLOB_RECURSE folderSources CONFIGURE_DEPENDS ${C_SOURCES_DIR}/*.cs)
        list(APPEND C_SOURCES ${folderSources})
    endif()
    set(sources)
    foreach(source ${C_SOURCES})
        get_filename_component(path ${source} ABSOLUTE)
        list(APPEND sources ${path})
    endforeach()
    set(references)
    set(dependencies)
    set(dependencyTargets)
    foreach(reference ${C_REFERENCES})
        string(REGEX REPLACE "\\.dll$" "" referenceName ${reference})
        get_property(referencePath GLOBAL PROPERTY KESTU_CSHARP_${referenceName}_PATH)
        get_property(referenceTarget GLOBAL PROPERTY KESTU_CSHARP_${referenceName}_TARGET)
        if(referencePath)
            list(APPEND references -r:${referencePath})
            list(APPEND dependencies ${referencePath})
            list(APPEND dependencyTargets ${referenceTarget})
        else()
            list(APPEND references -r:${reference})
        endif()
    endforeach()
    add_custom_command(OUTPUT ${output} ${output}.mdb
        COMMAND ${CMAKE_COMMAND} -E make_directory ${C_OUTPUT_DIR}
        COMMAND ${KESTU_MCS} ${KESTU_MCS_FLAGS} -target:${kind} -out:${output} ${references} ${sources}
        DEPENDS ${sources} ${dependencies}
        COMMENT "Building C# assembly ${name}"
        VERBATIM)
    string(REPLACE "." "_" target csharp_${name})
    add_custom_target(${target} ALL DEPENDS ${output})
    if(dependencyTargets)
        add_dependencies(${target} ${dependencyTargets})
    endif()
    set_property(GLOBAL PROPERTY KESTU_CSHARP_${name}_PATH ${output})
    set_property(GLOBAL PROPERTY KESTU_CSHARP_${name}_TARGET ${target})
endfunction()

# kestu_managed_host_fakes(): the fakes of native bodies that every managed test host links
# (Runtime/Mono/Tests/Harness: ManagedFakes.cpp and Fakes/), the object library
# KestuManagedHostFakes, compiled once instead of into each host: nothing in them depends on the
# host. Called once, from the top-level CMakeLists, in the builds that make hosts.
function(kestu_managed_host_fakes)
    if(NOT KESTU_BUILD_TESTS OR KESTU_SANITIZE STREQUAL "thread")
        return()
    endif()
    set(harness ${CMAKE_SOURCE_DIR}/Runtime/Mono/Tests/Harness)
    file(GLOB fakes CONFIGURE_DEPENDS ${harness}/ManagedFakes.cpp ${harness}/ManagedFakes.h ${harness}/Fakes/*.cpp)
    add_library(KestuManagedHostFakes OBJECT ${fakes})
    kestu_test_code(KestuManagedHostFakes)
    target_link_libraries(KestuManagedHostFakes PRIVATE ${KESTU_ENGINE} KestuTestSupport GTest::gtest GTest::gmock)
    if(NOT KESTU_SHARED_RUNTIME)
        # Linked for their compile flags only: each host links these itself, a static engine
        # whole, which a second link through the fakes would put on the link line twice.
        set_property(TARGET KestuManagedHostFakes PROPERTY INTERFACE_LINK_LIBRARIES "")
    endif()
    kestu_test_headers(KestuManagedHostFakes ${fakes})
endfunction()

# kestu_managed_test_host(<name> ASSEMBLY <assembly> [SOURCES ...] [ENVIRONMENT ...]): the managed
# test host (Runtime/Mono/Tests/Harness) as kestu_test_<name>, running the C# tests of
# <assembly>.dll, each as a test of its own beside the native tests of SOURCES. The assembly
# compiles the test framework (Scripting/Tests/Framework) in. MANAGED_DIR is the folder the
# runtime starts from (default: the build's managed folder). The tests are listed when CTest
# runs, since the C# fixtures can change without the binary. SCRIPT_ASSEMBLIES names further
# assemblies (without ".dll") whose behaviours the tests use.
function(kestu_managed_test_host name)
    cmake_parse_arguments(H "ONE_PROCESS_PER_TEST" "ASSEMBLY;MANAGED_DIR" "SOURCES;ENVIRONMENT;SCRIPT_ASSEMBLIES" ${ARGN})
    if(NOT H_MANAGED_DIR)
        set(H_MANAGED_DIR ${KESTU_MANAGED_DIR})
    endif()
    set(harness ${CMAKE_SOURCE_DIR}/Runtime/Mono/Tests/Harness)
    file(GLOB hostSources CONFIGURE_DEPENDS ${harness}/Managed*.cpp ${harness}/Managed*.h)
    list(FILTER hostSources EXCLUDE REGEX "Tests\\.cpp$")
    list(REMOVE_ITEM hostSources ${harness}/ManagedFakes.cpp ${harness}/ManagedFakes.h)
    set(perTest)
    if(H_ONE_PROCESS_PER_TEST)
        set(perTest ONE_PROCESS_PER_TEST)
    endif()
    kestu_test_binary(${name} SANITIZERS asan TEST_MAIN own LIST_AT_TEST_TIME ${perTest} ENVIRONMENT ${H_ENVIRONMENT}
        SOURCES ${hostSources} ${H_SOURCES} LIBS PkgConfig::MONO)
    string(TOLOWER ${name} lower)
    if(TARGET kestu_test_${lower})
        target_compile_definitions(kestu_test_${lower} PRIVATE KESTU_MANAGED_TEST_DIR="${H_MANAGED_DIR}"
            KESTU_MANAGED_TEST_ASSEMBLY="${H_ASSEMBLY}.dll")
        target_link_libraries(kestu_test_${lower} PRIVATE KestuManagedHostFakes)
        string(REPLACE "." "_" assemblyTarget csharp_${H_ASSEMBLY})
        add_dependencies(kestu_test_${lower} kestu_managed_folder ${assemblyTarget})
        if(H_SCRIPT_ASSEMBLIES)
            list(TRANSFORM H_SCRIPT_ASSEMBLIES PREPEND "\"")
            list(TRANSFORM H_SCRIPT_ASSEMBLIES APPEND ".dll\"")
            list(JOIN H_SCRIPT_ASSEMBLIES "," scriptAssemblies)
            target_compile_definitions(kestu_test_${lower} PRIVATE "KESTU_MANAGED_TEST_SCRIPT_ASSEMBLIES=${scriptAssemblies}")
        endif()
    endif()
endfunction()
