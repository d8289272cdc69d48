// Runs a test's checks in a process of their own: the test binary started again for that test
// alone (a death test of the "threadsafe" style), for checks of what a process starts with (the
// first id of a pool, a table's first size) that other tests of the binary have moved on. The
// test fails, with the child's failures, when any check failed there. Only in binaries that do
// not embed Mono.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace freshprocess
{
// In the child: its failures on stderr (which the parent shows), then its exit code.
[[noreturn]] inline void ExitWithTheChecksResult()
{
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i)
    {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?", part.line_number(), part.message());
    }
    std::fflush(stderr);
    std::_Exit(result->Failed() ? 1 : 0);
}
}

template<class Checks>
void RunInAFreshProcess(Checks checks)
{
    // The child ends without its destructors: whatever it puts in the temporary folder goes
    // into one of this test's own, removed here.
    TemporaryFolder childTemporaries{"kestu-fresh"};
    ScopedEnvironment childTmpdir("TMPDIR", childTemporaries.Path().c_str());
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            checks();
            freshprocess::ExitWithTheChecksResult();
        },
        testing::ExitedWithCode(0), "")
        << "a check failed in the fresh process";
    GTEST_FLAG_SET(death_test_style, style);
}
