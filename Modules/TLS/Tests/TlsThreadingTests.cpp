// The library's threading hooks: from the engine's start-up on, Mbed TLS's mutexes are engine
// mutexes (label Secure), a missing one answers the library's threading error, slots the library
// made itself keep working, and the shutdown gives the library its own locks back only once no
// engine mutex of it lives.
#include <gtest/gtest.h>
#include <mbedtls/entropy.h>
#include <mbedtls/threading.h>
#include <atomic>
#include <cstring>
#include <thread>
#include "Modules/TLS/TLSShared.h"

namespace
{
TEST(TlsThreading, TheLibrarysMutexesAreEngineMutexes)
{
    ASSERT_TRUE(TlsThreadingHooksInstalled()) << "the engine's start-up installs them";
    const int64_t before = TlsThreadingEngineMutexCount();
    mbedtls_threading_mutex_t slot;
    std::memset(&slot, 0, sizeof(slot));
    mbedtls_mutex_init(&slot);
    EXPECT_EQ(before + 1, TlsThreadingEngineMutexCount());
    ASSERT_EQ(0, mbedtls_mutex_lock(&slot));

    // Another thread waits for it until it is unlocked.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        EXPECT_EQ(0, mbedtls_mutex_lock(&slot));
        taken.store(true);
        EXPECT_EQ(0, mbedtls_mutex_unlock(&slot));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load());
    EXPECT_EQ(0, mbedtls_mutex_unlock(&slot));
    other.join();
    EXPECT_TRUE(taken.load());

    mbedtls_mutex_free(&slot);
    EXPECT_EQ(before, TlsThreadingEngineMutexCount());
    // A freed or never-made slot has no mutex.
    EXPECT_EQ(MBEDTLS_ERR_THREADING_MUTEX_ERROR, mbedtls_mutex_lock(&slot));
    EXPECT_EQ(MBEDTLS_ERR_THREADING_MUTEX_ERROR, mbedtls_mutex_unlock(&slot));
    mbedtls_mutex_free(&slot);
    EXPECT_EQ(before, TlsThreadingEngineMutexCount());

    // The library's contexts take theirs through the hooks.
    mbedtls_entropy_context entropy;
    mbedtls_entropy_init(&entropy);
    EXPECT_EQ(before + 1, TlsThreadingEngineMutexCount());
    unsigned char bytes[16];
    EXPECT_EQ(0, mbedtls_entropy_func(&entropy, bytes, sizeof(bytes)));
    mbedtls_entropy_free(&entropy);
    EXPECT_EQ(before, TlsThreadingEngineMutexCount());
}

TEST(TlsThreading, ASlotOfTheLibrarysOwnFormKeepsWorking)
{
    ASSERT_TRUE(TlsThreadingHooksInstalled());
    // As the library initialises its static mutexes: a POSIX mutex, valid.
    mbedtls_threading_mutex_t slot;
    std::memset(&slot, 0, sizeof(slot));
    slot.mutex = PTHREAD_MUTEX_INITIALIZER;
    slot.is_valid = 1;
    const int64_t before = TlsThreadingEngineMutexCount();
    EXPECT_EQ(0, mbedtls_mutex_lock(&slot));
    EXPECT_EQ(0, mbedtls_mutex_unlock(&slot));
    mbedtls_mutex_free(&slot);
    EXPECT_EQ(0, slot.is_valid);
    EXPECT_EQ(before, TlsThreadingEngineMutexCount());
}

TEST(TlsThreading, ShutdownWaitsForTheLastEngineMutex)
{
    ASSERT_TRUE(TlsThreadingHooksInstalled());
    mbedtls_threading_mutex_t slot;
    std::memset(&slot, 0, sizeof(slot));
    mbedtls_mutex_init(&slot);
    TlsThreadingShutdown();
    EXPECT_TRUE(TlsThreadingHooksInstalled()) << "a live engine mutex keeps the hooks";
    EXPECT_EQ(0, mbedtls_mutex_lock(&slot));
    EXPECT_EQ(0, mbedtls_mutex_unlock(&slot));
    mbedtls_mutex_free(&slot);

    // Without an engine mutex left (other tests of the process may hold some), the library's own
    // locks come back.
    TlsThreadingShutdown();
    EXPECT_EQ(TlsThreadingEngineMutexCount() != 0, TlsThreadingHooksInstalled());
    if (!TlsThreadingHooksInstalled())
    {
        mbedtls_threading_mutex_t own;
        std::memset(&own, 0, sizeof(own));
        mbedtls_mutex_init(&own);
        EXPECT_EQ(1, own.is_valid);
        EXPECT_EQ(0, mbedtls_mutex_lock(&own));
        EXPECT_EQ(0, mbedtls_mutex_unlock(&own));
        mbedtls_mutex_free(&own);
        TlsThreadingInstall();
    }
    EXPECT_TRUE(TlsThreadingHooksInstalled());
}
}
