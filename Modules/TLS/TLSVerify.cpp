// Explicit chain verification against a given list of trusted CAs, and the library's flags as
// result flags. The verification with the system's trust store is the platform layer's
// (PlatformDependent/iPhonePlayer/TLSSystemTrust.cpp).
#include <cstring>
#include "Modules/TLS/TLSShared.h"
#include "Runtime/Allocator/TempAllocScope.h"

namespace
{
// SHA-224 to SHA-512, any public-key algorithm and curve, RSA keys of 2048 bits or more.
const mbedtls_x509_crt_profile kVerifyProfile = {
    MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA224) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA256) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA384) |
        MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA512),
    0xFFFFFFF,
    0xFFFFFFF,
    2048,
};

struct VerifyCall
{
    TlsX509VerifyCallback callback;
    void* userData;
    TlsErrorState* state;
    uint32_t result;
};

int VerifyEachCertificate(void* userData, mbedtls_x509_crt* certificate, int, uint32_t* flags)
{
    VerifyCall& call = *static_cast<VerifyCall*>(userData);
    const uint32_t answer = call.callback(call.userData, TlsToRef(certificate), TlsConvertVerifyFlags(*flags), call.state);
    // Every certificate's answer counts: a problem found above the leaf is not undone by the leaf.
    call.result |= answer;
    *flags = answer != 0 || !TlsErrorStateIsOK(call.state) ? MBEDTLS_X509_BADCERT_OTHER : 0;
    return TlsErrorStateIsOK(call.state) ? 0 : MBEDTLS_ERR_X509_FATAL_ERROR;
}
}

uint32_t TlsConvertVerifyFlags(uint32_t libraryFlags)
{
    uint32_t result = libraryFlags & (kTlsVerifyExpired | kTlsVerifyRevoked | kTlsVerifyNameMismatch | kTlsVerifyNotTrusted);
    if ((libraryFlags & 0xFFFF0) != 0)
        result |= kTlsVerifyOther;
    if (libraryFlags != 0 && result == 0)
        result = kTlsVerifyOther;
    return result;
}

uint32_t TlsX509VerifyExplicit(TlsX509ListRef chainRef, TlsX509ListRef trustedRef, const char* commonName, size_t nameLength,
    TlsX509VerifyCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsVerifyFailed;
    mbedtls_x509_crt* chain = TlsFromRef<mbedtls_x509_crt>(chainRef);
    mbedtls_x509_crt* trusted = TlsFromRef<mbedtls_x509_crt>(trustedRef);
    if (!TlsNodeHoldsCertificate(chain) || trusted == nullptr || (commonName == nullptr && nameLength != kTlsNoNameCheck && nameLength != 0))
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsVerifyFailed;
    }
    const bool checkName = nameLength != kTlsNoNameCheck;
    KESTU_ALLOC_TEMP(name, char, checkName ? nameLength + 1 : 1);
    if (checkName)
    {
        if (nameLength != 0)
            std::memcpy(name, commonName, nameLength);
        name[nameLength] = 0;
    }

    VerifyCall call = {callback, userData, state, 0};
    uint32_t flags = 0;
    const int status = mbedtls_x509_crt_verify_with_profile(chain, trusted, nullptr, &kVerifyProfile, checkName ? name : nullptr, &flags,
        callback != nullptr ? &VerifyEachCertificate : nullptr, &call);
    if (status != 0 && status != MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
    const uint32_t result = callback != nullptr ? call.result : TlsConvertVerifyFlags(flags);
    if (result == kTlsVerifyFailed)
    {
        TlsErrorStateRaise(state, kTlsErrorVerifyCallbackFailed);
        return kTlsVerifyFailed;
    }
    return TlsErrorStateIsOK(state) ? result : kTlsVerifyFailed;
}
