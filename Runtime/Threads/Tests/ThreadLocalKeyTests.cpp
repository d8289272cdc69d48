#include "Runtime/Threads/ThreadLocalKey.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
std::vector<void*> s_Released;

void RecordRelease(void* value)
{
    s_Released.push_back(value);
}
}

TEST(ThreadLocalKey, ValuesArePerThreadAndGoneAfterTheCleanUps)
{
    InitCleanupList list;
    ThreadLocalKey key(list, &RecordRelease);
    s_Released.clear();
    int mine = 0, theirs = 0;
    key.SetValue(&mine);

    void* seenByOther = &theirs;
    std::thread other([&] {
        seenByOther = key.GetValue();
        key.SetValue(&theirs);
    });
    other.join();
    EXPECT_EQ(nullptr, seenByOther);
    EXPECT_EQ(&mine, key.GetValue());

    // The clean-ups hand the cleaning thread's value back and start every thread from null.
    pthread_key_t before, after;
    ASSERT_TRUE(key.GetKey(before));
    ExecuteInitializations(list);
    ExecuteCleanups(list);
    EXPECT_EQ(std::vector<void*>{&mine}, s_Released);
    EXPECT_EQ(nullptr, key.GetValue());
    ASSERT_TRUE(key.GetKey(after));
    EXPECT_NE(before, after);
    key.SetValue(&mine);
    EXPECT_EQ(&mine, key.GetValue());
}
