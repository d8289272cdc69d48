# Runs a test binary whole with its tests in a shuffled order, under a time limit: a test that
# passes only after another one, or that leaves something behind for the next, fails here.
#   cmake -DBINARY=<test binary> [-DLIMIT=<seconds>] -P RunShuffled.cmake
# The order comes from KESTU_TEST_SEED (1 to 99999) when it is set, else from a seed drawn here;
# the run prints it either way, so that KESTU_TEST_SEED=<seed> repeats the order.
if(NOT BINARY)
    message(FATAL_ERROR "usage: cmake -DBINARY=<test binary> [-DLIMIT=<seconds>] -P RunShuffled.cmake")
endif()
if(NOT LIMIT)
    set(LIMIT 540)
endif()
get_filename_component(name "${BINARY}" NAME)
set(seed "$ENV{KESTU_TEST_SEED}")
if(seed STREQUAL "")
    string(RANDOM LENGTH 5 ALPHABET 0123456789 seed)
    math(EXPR seed "${seed} % 99999 + 1")
elseif(NOT seed MATCHES "^[0-9]+$" OR seed LESS 1 OR seed GREATER 99999)
    message(FATAL_ERROR "KESTU_TEST_SEED must be a whole number from 1 to 99999, not '${seed}'")
endif()
set(repeat "KESTU_TEST_SEED=${seed} repeats the order")
message(STATUS "${name} whole, its tests shuffled with seed ${seed} (${repeat})")
execute_process(COMMAND "${BINARY}" --gtest_shuffle --gtest_random_seed=${seed}
    RESULT_VARIABLE result TIMEOUT ${LIMIT})
if(result MATCHES "timeout")
    message(FATAL_ERROR "${name}: no end after ${LIMIT} s with its tests shuffled by seed ${seed} (${repeat})")
elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} with its tests shuffled by seed ${seed}: ${result} (${repeat})")
endif()
