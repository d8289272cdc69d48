// The shared random state and TlsRandomBytes.
#include <new>
#include <mutex>
#include "Modules/TLS/TLSShared.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_SharedRandom(MemLabelIdentifier::Secure, 16);
std::mutex s_SeedMutex;

void* ConstructSharedRandom(void* memory, MemLabelId)
{
    auto* random = new (memory) TlsSharedRandom();
    mbedtls_x509_crt_init(&random->emptyList);
    mbedtls_entropy_init(&random->entropy);
    mbedtls_ctr_drbg_init(&random->drbg);
    return random;
}

void DestroySharedRandom(void*)
{
    s_SharedRandom.Destroy([](void* object) {
        auto* random = static_cast<TlsSharedRandom*>(object);
        mbedtls_ctr_drbg_free(&random->drbg);
        mbedtls_entropy_free(&random->entropy);
        mbedtls_x509_crt_free(&random->emptyList);
        random->~TlsSharedRandom();
    });
}

InitCleanupCallback s_SharedRandomCleanup(nullptr, &DestroySharedRandom);
}

TlsSharedRandom* GetTlsSharedRandom()
{
    auto* random = static_cast<TlsSharedRandom*>(s_SharedRandom.Create(sizeof(TlsSharedRandom), &ConstructSharedRandom, 16));
    if (!random->seeded)
    {
        // Seeding again after a failure needs a fresh generator.
        std::lock_guard<std::mutex> lock(s_SeedMutex);
        if (!random->seeded)
        {
            mbedtls_ctr_drbg_free(&random->drbg);
            mbedtls_ctr_drbg_init(&random->drbg);
            random->seeded.store(mbedtls_ctr_drbg_seed(&random->drbg, mbedtls_entropy_func, &random->entropy, nullptr, 0) == 0);
        }
    }
    return random->seeded ? random : nullptr;
}

void TlsRandomBytes(uint8_t* buffer, size_t size, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    if (buffer == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    if (size == 0)
        return;
    TlsSharedRandom* random = GetTlsSharedRandom();
    if (random == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorRandomSource);
        return;
    }
    constexpr size_t kPiece = 1024;
    for (size_t done = 0; done < size;)
    {
        const size_t piece = size - done < kPiece ? size - done : kPiece;
        const int status = mbedtls_ctr_drbg_random(&random->drbg, buffer + done, piece);
        if (status != 0)
        {
            const bool source = status == MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED || status == MBEDTLS_ERR_CTR_DRBG_REQUEST_TOO_BIG;
            TlsErrorStateRaiseRaw(state, source ? kTlsErrorRandomSource : kTlsErrorInternal, status);
            return;
        }
        done += piece;
    }
}
