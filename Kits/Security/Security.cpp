#include "Kits/Security/Security.h"
#include <mbedtls/asn1.h>
#include <mbedtls/x509_crt.h>
#include <arpa/inet.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

KITS_OBJC_IMPLEMENT_CLASS(SecCertificate, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(SecPolicy, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(SecTrust, nullptr)

namespace
{
// One trust chain of every anchor: the system's first, then the test anchors. Replaced whole
// when the test anchors change; evaluations keep the one they started with.
struct Anchors
{
    Anchors() { mbedtls_x509_crt_init(&chain); }
    ~Anchors() { mbedtls_x509_crt_free(&chain); }
    Anchors(const Anchors&) = delete;
    Anchors& operator=(const Anchors&) = delete;

    bool IsTestAnchor(const mbedtls_x509_crt* certificate) const
    {
        for (const mbedtls_x509_crt* node = firstTestAnchor; node != nullptr; node = node->next)
        {
            if (node == certificate)
                return true;
        }
        return false;
    }

    mbedtls_x509_crt chain;
    const mbedtls_x509_crt* firstTestAnchor = nullptr;
};

struct AnchorState
{
    std::mutex mutex;
    bool systemRead = false;
    std::vector<std::vector<uint8_t>> system;
    std::vector<std::vector<uint8_t>> test;
    std::shared_ptr<const Anchors> current;
};

AnchorState& GetAnchorState()
{
    static AnchorState* s_State = new AnchorState();
    return *s_State;
}

// With the state's mutex held.
void ReadSystemAnchors(AnchorState& state)
{
    if (state.systemRead)
        return;
    state.systemRead = true;
    mbedtls_x509_crt bundle;
    mbedtls_x509_crt_init(&bundle);
    // A positive answer counts certificates of the bundle that did not parse; the rest count.
    if (mbedtls_x509_crt_parse_file(&bundle, kits::security::kSystemAnchorBundle) >= 0)
    {
        for (const mbedtls_x509_crt* node = &bundle; node != nullptr && node->raw.p != nullptr; node = node->next)
            state.system.emplace_back(node->raw.p, node->raw.p + node->raw.len);
    }
    mbedtls_x509_crt_free(&bundle);
}

std::shared_ptr<const Anchors> GetAnchors()
{
    AnchorState& state = GetAnchorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.current)
        return state.current;
    ReadSystemAnchors(state);
    auto anchors = std::make_shared<Anchors>();
    for (const std::vector<uint8_t>& der : state.system)
        mbedtls_x509_crt_parse_der(&anchors->chain, der.data(), der.size());
    size_t parsed = 0;
    for (const mbedtls_x509_crt* node = &anchors->chain; node != nullptr && node->raw.p != nullptr; node = node->next)
        ++parsed;
    for (const std::vector<uint8_t>& der : state.test)
        mbedtls_x509_crt_parse_der(&anchors->chain, der.data(), der.size());
    const mbedtls_x509_crt* node = &anchors->chain;
    for (size_t i = 0; i < parsed && node != nullptr; ++i)
        node = node->next;
    anchors->firstTestAnchor = node != nullptr && node->raw.p != nullptr ? node : nullptr;
    state.current = anchors;
    return state.current;
}

struct EvaluatedNode
{
    const mbedtls_x509_crt* certificate;
    int depth;
};

// The bytes of an IPv4 or IPv6 address written as text (brackets allowed); none otherwise.
std::vector<uint8_t> AddressBytes(const std::string& host)
{
    std::string text = host;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    uint8_t address[16];
    if (inet_pton(AF_INET, text.c_str(), address) == 1)
        return std::vector<uint8_t>(address, address + 4);
    if (inet_pton(AF_INET6, text.c_str(), address) == 1)
        return std::vector<uint8_t>(address, address + 16);
    return {};
}

// Whether one of the certificate's subject-alternative-name IP entries is the address.
bool NamesAddress(const mbedtls_x509_crt* certificate, const std::vector<uint8_t>& address)
{
    for (const mbedtls_x509_sequence* name = &certificate->subject_alt_names; name != nullptr && name->buf.p != nullptr; name = name->next)
    {
        if (name->buf.tag == (MBEDTLS_ASN1_CONTEXT_SPECIFIC | 7) && name->buf.len == address.size() &&
            std::memcmp(name->buf.p, address.data(), address.size()) == 0)
            return true;
    }
    return false;
}

struct Evaluation
{
    std::vector<EvaluatedNode> nodes;
    // The host's address when the policy names the host by one.
    std::vector<uint8_t> address;
};

// Mbed TLS compares a host name with the DNS names only; an address also matches the leaf's IP
// entries, as the platform's SSL policy does.
int CollectChain(void* userData, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
{
    Evaluation& evaluation = *static_cast<Evaluation*>(userData);
    evaluation.nodes.push_back(EvaluatedNode{certificate, depth});
    if (depth == 0 && (*flags & MBEDTLS_X509_BADCERT_CN_MISMATCH) != 0 && !evaluation.address.empty() && NamesAddress(certificate, evaluation.address))
        *flags &= ~uint32_t(MBEDTLS_X509_BADCERT_CN_MISMATCH);
    return 0;
}

constexpr uint32_t kRecoverableFlags =
    MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE | MBEDTLS_X509_BADCERT_CN_MISMATCH | MBEDTLS_X509_BADCERT_NOT_TRUSTED;

template<typename T>
std::vector<kits::Ref<T>> ObjectsOf(CFTypeRef value, bool& ok)
{
    std::vector<kits::Ref<T>> objects;
    kits::objc::Object* object = const_cast<kits::objc::Object*>(value);
    if (T* single = kits::Cast<T>(object))
        objects.emplace_back(single);
    else if (NSArray* array = kits::Cast<NSArray>(object))
    {
        for (const kits::Ref<NSObject>& element : array->objects())
        {
            T* typed = kits::Cast<T>(element.get());
            ok = ok && typed != nullptr;
            objects.emplace_back(typed);
        }
    }
    else
        ok = false;
    return objects;
}
}

SecCertificate::SecCertificate(const NSData* data)
{
    if (data == nullptr || data->length() == 0)
        return;
    m_Data = NSData::dataWithBytes(data->bytes(), data->length());
    auto* parsed = new mbedtls_x509_crt;
    mbedtls_x509_crt_init(parsed);
    if (mbedtls_x509_crt_parse_der(parsed, static_cast<const unsigned char*>(m_Data->bytes()), m_Data->length()) != 0)
    {
        mbedtls_x509_crt_free(parsed);
        delete parsed;
        return;
    }
    m_Parsed = parsed;
}

SecCertificate::~SecCertificate()
{
    if (m_Parsed != nullptr)
    {
        mbedtls_x509_crt_free(m_Parsed);
        delete m_Parsed;
    }
}

bool SecCertificate::isEqual(const NSObject* other) const
{
    const SecCertificate* certificate = kits::Cast<SecCertificate>(const_cast<NSObject*>(other));
    return certificate != nullptr && m_Data && m_Data->isEqualToData(certificate->m_Data.get());
}

SecTrustResultType SecTrust::evaluate()
{
    m_Chain.clear();
    m_Evaluated = true;
    mbedtls_x509_crt presented;
    mbedtls_x509_crt_init(&presented);
    bool parsed = !m_Certificates.empty();
    for (const kits::Ref<SecCertificate>& certificate : m_Certificates)
    {
        const NSData* data = certificate->data();
        parsed = parsed && certificate->valid() &&
                 mbedtls_x509_crt_parse_der(&presented, static_cast<const unsigned char*>(data->bytes()), data->length()) == 0;
    }
    if (!parsed)
    {
        mbedtls_x509_crt_free(&presented);
        m_Chain = m_Certificates;
        m_Problems = kits::security::kTrustProblemOther;
        return kSecTrustResultOtherError;
    }

    const char* hostName = nullptr;
    for (const kits::Ref<SecPolicy>& policy : m_Policies)
    {
        if (policy->checksHostName())
            hostName = policy->hostName().c_str();
    }
    const std::shared_ptr<const Anchors> anchors = GetAnchors();
    Evaluation evaluation;
    if (hostName != nullptr)
        evaluation.address = AddressBytes(hostName);
    std::vector<EvaluatedNode>& nodes = evaluation.nodes;
    uint32_t flags = 0;
    const int status = mbedtls_x509_crt_verify_with_profile(&presented, const_cast<mbedtls_x509_crt*>(&anchors->chain), nullptr,
        &mbedtls_x509_crt_profile_default, hostName, &flags, &CollectChain, &evaluation);
    m_Problems = 0;
    m_Problems |= (flags & MBEDTLS_X509_BADCERT_EXPIRED) != 0 ? kits::security::kTrustProblemExpired : 0u;
    m_Problems |= (flags & MBEDTLS_X509_BADCERT_FUTURE) != 0 ? kits::security::kTrustProblemNotYetValid : 0u;
    m_Problems |= (flags & MBEDTLS_X509_BADCERT_CN_MISMATCH) != 0 ? kits::security::kTrustProblemHostName : 0u;
    m_Problems |= (flags & MBEDTLS_X509_BADCERT_NOT_TRUSTED) != 0 ? kits::security::kTrustProblemNoAnchor : 0u;
    m_Problems |= (flags & ~kRecoverableFlags) != 0 || (status != 0 && status != MBEDTLS_ERR_X509_CERT_VERIFY_FAILED) ? kits::security::kTrustProblemOther : 0u;

    // The callback runs from the top of the chain down to the leaf.
    std::sort(nodes.begin(), nodes.end(), [](const EvaluatedNode& a, const EvaluatedNode& b) { return a.depth < b.depth; });
    bool endsAtTestAnchor = false;
    for (const EvaluatedNode& node : nodes)
    {
        size_t index = 0;
        const mbedtls_x509_crt* presentedNode = &presented;
        while (presentedNode != nullptr && presentedNode != node.certificate)
        {
            presentedNode = presentedNode->next;
            ++index;
        }
        if (presentedNode != nullptr && index < m_Certificates.size())
        {
            m_Chain.push_back(m_Certificates[index]);
            continue;
        }
        kits::Ref<NSData> data = NSData::dataWithBytes(node.certificate->raw.p, node.certificate->raw.len);
        m_Chain.push_back(kits::New<SecCertificate>(data.get()));
        endsAtTestAnchor = anchors->IsTestAnchor(node.certificate);
    }
    mbedtls_x509_crt_free(&presented);
    if (m_Chain.empty())
        m_Chain = m_Certificates;

    if (status != 0 && status != MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        return kSecTrustResultOtherError;
    if (flags == 0)
        return endsAtTestAnchor ? kSecTrustResultProceed : kSecTrustResultUnspecified;
    return (flags & ~kRecoverableFlags) == 0 ? kSecTrustResultRecoverableTrustFailure : kSecTrustResultFatalTrustFailure;
}

SecCertificateRef SecCertificateCreateWithData(CFAllocatorRef, CFDataRef data)
{
    kits::Ref<SecCertificate> certificate = kits::New<SecCertificate>(data);
    return certificate->valid() ? certificate.leak() : nullptr;
}

CFDataRef SecCertificateCopyData(SecCertificateRef certificate)
{
    if (certificate == nullptr || !certificate->valid())
        return nullptr;
    return NSData::dataWithBytes(certificate->data()->bytes(), certificate->data()->length()).leak();
}

SecPolicyRef SecPolicyCreateBasicX509()
{
    return kits::New<SecPolicy>().leak();
}

SecPolicyRef SecPolicyCreateSSL(Boolean, CFStringRef hostName)
{
    if (hostName == nullptr)
        return kits::New<SecPolicy>().leak();
    return kits::New<SecPolicy>(hostName->utf8()).leak();
}

OSStatus SecTrustCreateWithCertificates(CFTypeRef certificates, CFTypeRef policies, SecTrustRef* trust)
{
    if (trust == nullptr)
        return errSecParam;
    *trust = nullptr;
    bool ok = true;
    std::vector<kits::Ref<SecCertificate>> chain = ObjectsOf<SecCertificate>(certificates, ok);
    std::vector<kits::Ref<SecPolicy>> policyList;
    if (policies != nullptr)
        policyList = ObjectsOf<SecPolicy>(policies, ok);
    if (!ok || chain.empty())
        return errSecParam;
    *trust = kits::New<SecTrust>(std::move(chain), std::move(policyList)).leak();
    return errSecSuccess;
}

OSStatus SecTrustEvaluate(SecTrustRef trust, SecTrustResultType* result)
{
    if (trust == nullptr || result == nullptr)
        return errSecParam;
    *result = trust->evaluate();
    return errSecSuccess;
}

CFIndex SecTrustGetCertificateCount(SecTrustRef trust)
{
    return trust != nullptr ? CFIndex(trust->chain().size()) : 0;
}

SecCertificateRef SecTrustGetCertificateAtIndex(SecTrustRef trust, CFIndex index)
{
    if (trust == nullptr || index < 0 || size_t(index) >= trust->chain().size())
        return nullptr;
    return trust->chain()[size_t(index)].get();
}

namespace kits::security
{
void SetTestAnchors(const std::vector<kits::Ref<SecCertificate>>& anchors)
{
    AnchorState& state = GetAnchorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.test.clear();
    for (const kits::Ref<SecCertificate>& anchor : anchors)
    {
        if (anchor && anchor->valid())
        {
            const auto* bytes = static_cast<const uint8_t*>(anchor->data()->bytes());
            state.test.emplace_back(bytes, bytes + anchor->data()->length());
        }
    }
    state.current.reset();
}

size_t GetSystemAnchorCount()
{
    AnchorState& state = GetAnchorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    ReadSystemAnchors(state);
    return state.system.size();
}
}
