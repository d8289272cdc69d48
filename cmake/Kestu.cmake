# Build helpers shared by every module folder.

# kestu_link_runtime(<target>): link the engine whole (static registrations must survive).
function(kestu_link_runtime target)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,KestuRuntime>")
endfunction()

# kestu_module(<Name> [TSAN] [TEST_MAIN runtime|plain] [LIBS ...] [TEST_LIBS ...])
# Adds the folder's *.c/*.cpp to the engine library and builds Tests/*.cpp into one test
# binary, kestu_test_<name>, whose tests carry the CTest label <Name>.
#   TEST_MAIN runtime (default): the engine is initialised around the tests.
#   TEST_MAIN plain: the tests start from a bare process (memory-manager tests).
#   TSAN: the suite also runs in the thread-sanitizer build.
function(kestu_module name)
    cmake_parse_arguments(M "TSAN" "TEST_MAIN;LIBRARY" "LIBS;TEST_LIBS" ${ARGN})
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
        set(tsan_flag)
        if(M_TSAN)
            set(tsan_flag TSAN)
        endif()
        kestu_test_binary(${name} ${tsan_flag} TEST_MAIN "${M_TEST_MAIN}" SOURCES ${tests} LIBS ${M_TEST_LIBS})
    endif()
endfunction()

# kestu_test_binary(<Name> [TSAN] [TEST_MAIN runtime|plain] SOURCES ... [LIBS ...])
function(kestu_test_binary name)
    cmake_parse_arguments(T "TSAN" "TEST_MAIN" "SOURCES;LIBS" ${ARGN})
    if(KESTU_TSAN_SUITES_ONLY AND NOT T_TSAN)
        return()
    endif()
    string(TOLOWER ${name} lower)
    set(target kestu_test_${lower})
    add_executable(${target} ${T_SOURCES})
    kestu_link_runtime(${target})
    if(T_TEST_MAIN STREQUAL "plain")
        target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
    else()
        target_link_libraries(${target} PRIVATE KestuTestMain GTest::gtest GTest::gmock ${T_LIBS})
    endif()
    # One label, the module's name: a list would be split into property names here. The
    # thread-sanitizer build (KESTU_TSAN_SUITES_ONLY) holds only the TSAN suites, so it runs them all.
    gtest_discover_tests(${target} PROPERTIES LABELS ${name} DISCOVERY_TIMEOUT 60)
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

# kestu_kits_test_binary(): the kits' test binary (label Kits), after every kestu_kit.
function(kestu_kits_test_binary)
    get_property(tests GLOBAL PROPERTY KESTU_KIT_TESTS)
    get_property(kits GLOBAL PROPERTY KESTU_KITS)
    if(NOT tests OR NOT KESTU_BUILD_TESTS OR KESTU_TSAN_SUITES_ONLY)
        return()
    endif()
    add_executable(kestu_test_kits ${tests})
    target_link_libraries(kestu_test_kits PRIVATE ${kits} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(kestu_test_kits PROPERTIES LABELS Kits DISCOVERY_TIMEOUT 60)
endfunction()

# kestu_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark executable.
function(kestu_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    kestu_link_runtime(${name})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# kestu_csharp_assembly(<name> SOURCES ... [REFERENCES ...] [OUTPUT_DIR <dir>])
# Builds <OUTPUT_DIR>/<name>.dll (default ${CMAKE_BINARY_DIR}/Managed) with mcs and debug
# symbols (.mdb), so managed stack traces carry files and lines. REFERENCES name system
# assemblies ("System.dll") or assemblies made by this function, which are then built first.
# The custom target is csharp_<name> with dots turned into underscores.
function(kestu_csharp_assembly name)
    cmake_parse_arguments(C "" "OUTPUT_DIR" "SOURCES;REFERENCES" ${ARGN})
    find_program(KESTU_MCS mcs REQUIRED)
    if(NOT C_OUTPUT_DIR)
        set(C_OUTPUT_DIR ${CMAKE_BINARY_DIR}/Managed)
    endif()
    set(output ${C_OUTPUT_DIR}/${name}.dll)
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
        COMMAND ${KESTU_MCS} -nologo -debug -unsafe -warnaserror -target:library -out:${output} ${references} ${sources}
        DEPENDS ${sources} ${dependencies}
        COMMENT "Building C# assembly ${name}.dll"
        VERBATIM)
    string(REPLACE "." "_" target csharp_${name})
    add_custom_target(${target} ALL DEPENDS ${output})
    if(dependencyTargets)
        add_dependencies(${target} ${dependencyTargets})
    endif()
    set_property(GLOBAL PROPERTY KESTU_CSHARP_${name}_PATH ${output})
    set_property(GLOBAL PROPERTY KESTU_CSHARP_${name}_TARGET ${target})
endfunction()
