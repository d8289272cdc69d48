// What the TLS module's units share: handle conversion, the library's threading hooks and the
// shared random state (an empty certificate list every context trusts, the entropy collector and
// the CTR-DRBG seeded from it).
#pragma once
#include <atomic>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>
#include "Modules/TLS/TLSInterface.h"

template<typename T>
inline uint64_t TlsToRef(T* object)
{
    return object != nullptr ? reinterpret_cast<uint64_t>(object) : kTlsInvalidHandle;
}

// Null for the invalid handle and for 0.
template<typename T>
inline T* TlsFromRef(uint64_t ref)
{
    return ref != kTlsInvalidHandle ? reinterpret_cast<T*>(ref) : nullptr;
}

// A node that holds a certificate (the first node of an empty list holds none).
inline bool TlsNodeHoldsCertificate(const mbedtls_x509_crt* node)
{
    return node != nullptr && node->raw.p != nullptr && node->version != 0;
}

struct TlsSharedRandom
{
    mbedtls_x509_crt emptyList;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    std::atomic<bool> seeded{false};
};

// Created on first use (label Secure) and destroyed by the engine's clean-up. Null when the
// generator could not be seeded from the entropy source.
TlsSharedRandom* GetTlsSharedRandom();

// The library's threading hooks (TLSThreading.cpp): installed by the engine's start-up, which
// makes their static object, and taken out again by its clean-up (the library's threading
// shutdown) unless a mutex they made still lives.
void TlsThreadingInstall();
bool TlsThreadingHooksInstalled();
// The library mutexes the hooks made that are not freed yet.
int64_t TlsThreadingEngineMutexCount();
void TlsThreadingShutdown();
