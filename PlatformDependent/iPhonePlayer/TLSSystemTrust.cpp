// TLS chain verification with the system's trust store (Security): the store decides which
// anchors the chain leads to, then the TLS module's explicit verification checks the chain
// against them, with the caller's name and callback.
#include "Kits/Security/Security.h"
#include "Modules/TLS/TLSShared.h"
#include "Runtime/Allocator/TempAllocScope.h"

namespace
{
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
