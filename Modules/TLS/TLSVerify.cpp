// Explicit chain verification against a given list of trusted CAs, and the library's flags as
// result flags. The verification with the system's trust store is the platform layer's
// (PlatformDependent/iPhonePlayer/TLSSystemTrust.cpp).
#include <mbedtls/asn1.h>
#include <arpa/inet.h>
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
    // The name to check as an IPv4 or IPv6 address, when it is one (length 0 otherwise).
    uint8_t address[16];
    size_t addressLength;
};

// The bytes of the address a name writes (brackets allowed), or 0 when it is no address.
size_t ParseAddress(const char* name, uint8_t (&address)[16])
{
    const size_t length = std::strlen(name);
    char text[64];
    if (length >= sizeof(text))
        return 0;
    const bool bracketed = length >= 2 && name[0] == '[' && name[length - 1] == ']';
    std::memcpy(text, bracketed ? name + 1 : name, bracketed ? length - 2 : length);
    text[bracketed ? length - 2 : length] = 0;
    if (inet_pton(AF_INET, text, address) == 1)
        return 4;
    if (inet_pton(AF_INET6, text, address) == 1)
        return 16;
    return 0;
}

bool CertificateNamesAddress(const mbedtls_x509_crt* certificate, const uint8_t* address, size_t length)
{
    for (const mbedtls_x509_sequence* name = &certificate->subject_alt_names; name != nullptr && name->buf.p != nullptr; name = name->next)
    {
        if (name->buf.tag == (MBEDTLS_ASN1_CONTEXT_SPECIFIC | 7) && name->buf.len == length && std::memcmp(name->buf.p, address, length) == 0)
            return true;
    }
    return false;
}

int VerifyEachCertificate(void* userData, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
{
    VerifyCall& call = *static_cast<VerifyCall*>(userData);
    // The library compares the name with DNS names and the common name only; an address is also
    // the server's when one of the leaf's IP entries holds it.
    if (depth == 0 && (*flags & MBEDTLS_X509_BADCERT_CN_MISMATCH) != 0 && call.addressLength != 0 &&
        CertificateNamesAddress(certificate, call.address, call.addressLength))
        *flags &= ~uint32_t(MBEDTLS_X509_BADCERT_CN_MISMATCH);
    if (call.callback == nullptr)
        return 0;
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

    VerifyCall call = {callback, userData, state, 0, {}, 0};
    if (checkName)
        call.addressLength = ParseAddress(name, call.address);
    uint32_t flags = 0;
    const int status =
        mbedtls_x509_crt_verify_with_profile(chain, trusted, nullptr, &kVerifyProfile, checkName ? name : nullptr, &flags, &VerifyEachCertificate, &call);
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
