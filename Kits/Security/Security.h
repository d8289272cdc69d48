// The platform's certificate trust over Mbed TLS's X.509 code: certificates from DER, the basic
// and SSL policies, trust objects that verify a chain against the anchors, and the evaluated
// chain, leaf first and anchor last.
//
// Anchors: the system's CA bundle (kSystemAnchorBundle) and the anchors a test sets
// (kits::security::SetTestAnchors). Evaluation results:
//   kSecTrustResultProceed                 the chain ends at a test anchor (trust a user gave)
//   kSecTrustResultUnspecified             the chain ends at a system anchor (default trust)
//   kSecTrustResultRecoverableTrustFailure only expiry, a validity start in the future, a host
//                                          name that does not match or no anchor (a
//                                          self-signed or unknown root, which a user may trust)
//   kSecTrustResultFatalTrustFailure       anything else: a bad signature, a digest below
//                                          SHA-256, an RSA key below 2048 bits
//   kSecTrustResultOtherError              the verification itself failed
// A host name that is an IP address (IPv4 or IPv6, brackets allowed) matches the leaf's IP
// entries of its subject alternative names as well as its DNS names.
// Objects answered by Create and Copy calls belong to the caller (CFRelease); Get calls answer
// objects the trust keeps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Kits/Foundation/CFTypes.h"

struct mbedtls_x509_crt;

class SecCertificate : public NSObject
{
    KITS_OBJC_CLASS(SecCertificate, NSObject)

public:
    // Parses the DER bytes; valid() is false when they are not one certificate.
    explicit SecCertificate(const NSData* data);
    ~SecCertificate() override;

    bool valid() const { return m_Parsed != nullptr; }
    const NSData* data() const { return m_Data.get(); }
    const mbedtls_x509_crt* parsed() const { return m_Parsed; }
    // Equal DER bytes.
    bool isEqual(const NSObject* other) const override;

private:
    kits::Ref<NSData> m_Data;
    mbedtls_x509_crt* m_Parsed = nullptr;
};

class SecPolicy : public NSObject
{
    KITS_OBJC_CLASS(SecPolicy, NSObject)

public:
    SecPolicy() = default;
    explicit SecPolicy(std::string hostName) : m_HostName(std::move(hostName)), m_ChecksHostName(true) {}

    bool checksHostName() const { return m_ChecksHostName; }
    const std::string& hostName() const { return m_HostName; }

private:
    std::string m_HostName;
    bool m_ChecksHostName = false;
};

typedef uint32_t SecTrustResultType;
enum : SecTrustResultType
{
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

class SecTrust : public NSObject
{
    KITS_OBJC_CLASS(SecTrust, NSObject)

public:
    SecTrust(std::vector<kits::Ref<SecCertificate>> certificates, std::vector<kits::Ref<SecPolicy>> policies)
        : m_Certificates(std::move(certificates)), m_Policies(std::move(policies))
    {
    }

    SecTrustResultType evaluate();
    // The evaluated chain once evaluated, else the certificates the trust was made with.
    const std::vector<kits::Ref<SecCertificate>>& chain() const { return m_Evaluated ? m_Chain : m_Certificates; }
    // What the last evaluation found wrong (kits::security::kTrustProblem... bits); 0 when
    // trusted or not evaluated. The URL connections choose their error code by it.
    uint32_t problems() const { return m_Problems; }

private:
    std::vector<kits::Ref<SecCertificate>> m_Certificates;
    std::vector<kits::Ref<SecPolicy>> m_Policies;
    std::vector<kits::Ref<SecCertificate>> m_Chain;
    bool m_Evaluated = false;
    uint32_t m_Problems = 0;
};

typedef SecCertificate* SecCertificateRef;
typedef SecPolicy* SecPolicyRef;
typedef SecTrust* SecTrustRef;

// Null when the data is not one DER certificate.
SecCertificateRef SecCertificateCreateWithData(CFAllocatorRef allocator, CFDataRef data);
CFDataRef SecCertificateCopyData(SecCertificateRef certificate);
SecPolicyRef SecPolicyCreateBasicX509();
// A null host name checks no name.
SecPolicyRef SecPolicyCreateSSL(Boolean server, CFStringRef hostName);
// certificates: one certificate or an array of them, the leaf first; policies: one policy, an
// array of them or null (the basic policy). errSecParam for anything else.
OSStatus SecTrustCreateWithCertificates(CFTypeRef certificates, CFTypeRef policies, SecTrustRef* trust);
OSStatus SecTrustEvaluate(SecTrustRef trust, SecTrustResultType* result);
CFIndex SecTrustGetCertificateCount(SecTrustRef trust);
SecCertificateRef SecTrustGetCertificateAtIndex(SecTrustRef trust, CFIndex index);

namespace kits::security
{
constexpr const char* kSystemAnchorBundle = "/etc/ssl/certs/ca-certificates.crt";

// The problems a trust evaluation reports.
enum : uint32_t
{
    kTrustProblemExpired = 1u << 0,
    kTrustProblemNotYetValid = 1u << 1,
    kTrustProblemHostName = 1u << 2,
    kTrustProblemNoAnchor = 1u << 3,
    // A bad signature, a weak digest or key, or a chain that could not be checked.
    kTrustProblemOther = 1u << 4,
};

// Anchors trusted beside the system's, in place of the ones set before; an empty list removes
// them. Certificates that are not SecCertificates are skipped.
void SetTestAnchors(const std::vector<kits::Ref<SecCertificate>>& anchors);
// The number of system anchors the bundle gave (read on first use).
size_t GetSystemAnchorCount();
}
