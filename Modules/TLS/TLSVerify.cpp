// Chain verification: explicit (against a given list of trusted CAs) and with the system's trust
// store (Security), which decides the anchors the explicit verification then checks against.
#include <cstring>
#include "Kits/Security/Security.h"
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

// The certificate as a platform certificate, or null (raising 2).
SecCertificateRef TlsX509ToSystemCertificate(TlsX509Ref certificate, TlsErrorState* state)
{
    const size_t size = TlsX509ExportDer(certificate, nullptr, 0, state);
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    KESTU_ALLOC_TEMP(der, uint8_t, size);
    TlsX509ExportDer(certificate, der, size, state);
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    kits::Ref<NSData> data = NSData::dataWithBytes(der, size);
    SecCertificateRef systemCertificate = SecCertificateCreateWithData(kCFAllocatorDefault, data.get());
    if (systemCertificate == nullptr)
        TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
    return systemCertificate;
}

bool ChainHolds(const NSArray* chain, SecCertificateRef certificate)
{
    for (const kits::Ref<NSObject>& element : chain->objects())
    {
        if (CFEqual(element.get(), certificate))
            return true;
    }
    return false;
}

void AppendSystemCertificate(TlsX509List* list, SecCertificateRef certificate, TlsErrorState* state)
{
    CFDataRef data = SecCertificateCopyData(certificate);
    if (data == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInternal);
        return;
    }
    TlsX509ListAppendDer(list, static_cast<const uint8_t*>(data->bytes()), data->length(), state);
    CFRelease(data);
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

uint32_t TlsX509VerifyWithSystemTrust(TlsX509ListRef chainRef, const char* commonName, size_t nameLength, TlsX509VerifyCallback callback,
    void* userData, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsVerifyFailed;
    const mbedtls_x509_crt* chain = TlsFromRef<const mbedtls_x509_crt>(chainRef);
    if (!TlsNodeHoldsCertificate(chain))
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsVerifyFailed;
    }
    kits::Ref<NSMutableArray> certificates = kits::New<NSMutableArray>();
    for (const mbedtls_x509_crt* node = chain; TlsNodeHoldsCertificate(node); node = node->next)
    {
        SecCertificateRef certificate = TlsX509ToSystemCertificate(TlsToRef(node), state);
        if (certificate == nullptr)
            return kTlsVerifyFailed;
        certificates->addObject(certificate);
        CFRelease(certificate);
    }

    SecPolicyRef policy = SecPolicyCreateBasicX509();
    SecTrustRef trust = nullptr;
    SecTrustResultType trustResult = kSecTrustResultInvalid;
    if (SecTrustCreateWithCertificates(certificates.get(), policy, &trust) == errSecSuccess)
        SecTrustEvaluate(trust, &trustResult);
    CFRelease(policy);
    if (trust == nullptr ||
        (trustResult != kSecTrustResultProceed && trustResult != kSecTrustResultUnspecified && trustResult != kSecTrustResultRecoverableTrustFailure))
    {
        CFRelease(trust);
        TlsErrorStateRaise(state, kTlsErrorInternal);
        return kTlsVerifyFailed;
    }

    // The anchor and the certificates the trust store added between it and the given chain.
    TlsX509List* anchors = TlsX509ListCreate(state);
    const CFIndex count = SecTrustGetCertificateCount(trust);
    if (count > 1)
    {
        AppendSystemCertificate(anchors, SecTrustGetCertificateAtIndex(trust, count - 1), state);
        for (CFIndex i = count - 2; i >= 0; --i)
        {
            SecCertificateRef certificate = SecTrustGetCertificateAtIndex(trust, i);
            if (ChainHolds(certificates.get(), certificate))
                break;
            AppendSystemCertificate(anchors, certificate, state);
        }
    }
    CFRelease(trust);
    certificates = nullptr;
    const uint32_t result = TlsX509VerifyExplicit(chainRef, TlsToRef(anchors), commonName, nameLength, callback, userData, state);
    TlsX509ListFree(anchors);
    return result;
}
