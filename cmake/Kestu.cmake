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
        kestu_test_binary(${name} ${M_TSAN} TEST_MAIN "${M_TEST_MAIN}" SOURCES ${tests} LIBS ${M_TEST_LIBS})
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
    set(labels ${name})
    if(T_TSAN)
        list(APPEND labels tsan)
    endif()
    gtest_discover_tests(${target} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
endfunction()

# kestu_kit(<Name> [LIBS ...]): a stand-in for a platform library, its own static library
# Kit<Name>, linked into the engine. Tests/*.cpp become kestu_test_kit_<name>.
function(kestu_kit name)
    cmake_parse_arguments(K "TSAN" "" "LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(Kit${name} STATIC ${srcs})
    target_include_directories(Kit${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(Kit${name} PUBLIC Threads::Threads ${K_LIBS})
    target_link_libraries(KestuRuntime PUBLIC Kit${name})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
    if(tests AND KESTU_BUILD_TESTS)
        kestu_test_binary(Kit${name} ${K_TSAN} SOURCES ${tests})
    endif()
endfunction()

# kestu_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark executable.
function(kestu_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    kestu_link_runtime(${name})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()
