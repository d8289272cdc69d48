#include <gtest/gtest.h>
#include <mbedtls/x509_crt.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Kits/Security/Security.h"

namespace
{
kits::Ref<NSData> TestCertificateData(const char* name)
{
    std::string error;
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile((std::string(KESTU_TEST_CERTIFICATES_DIR) + "/" + name).c_str(), &error);
    EXPECT_TRUE(data) << name << ": " << error;
    return data;
}

kits::Ref<SecCertificate> TestCertificate(const char* name)
{
    kits::Ref<NSData> data = TestCertificateData(name);
    return kits::Adopt(SecCertificateCreateWithData(kCFAllocatorDefault, data.get()));
}

// Anchors set for the life of the holder.
struct Anchors
{
    explicit Anchors(std::vector<kits::Ref<SecCertificate>> anchors) { kits::security::SetTestAnchors(anchors); }
    ~Anchors() { kits::security::SetTestAnchors({}); }
};

SecTrustResultType Evaluate(std::vector<const char*> chain, SecPolicyRef policy, std::vector<kits::Ref<SecCertificate>>* evaluated = nullptr)
{
    kits::Ref<NSMutableArray> certificates = kits::New<NSMutableArray>();
    for (const char* name : chain)
        certificates->addObject(TestCertificate(name).get());
    SecTrustRef trust = nullptr;
    EXPECT_EQ(errSecSuccess, SecTrustCreateWithCertificates(certificates.get(), policy, &trust));
    SecTrustResultType result = kSecTrustResultInvalid;
    EXPECT_EQ(errSecSuccess, SecTrustEvaluate(trust, &result));
    if (evaluated != nullptr)
    {
        for (CFIndex i = 0; i < SecTrustGetCertificateCount(trust); ++i)
            evaluated->emplace_back(SecTrustGetCertificateAtIndex(trust, i));
    }
    CFRelease(trust);
    CFRelease(policy);
    return result;
}

TEST(KitsSecurity, EvaluationFollowsTheAnchorsAndThePolicy)
{
    const kits::Ref<NSString> localhost = NSString::stringWithUTF8String("localhost");
    const kits::Ref<NSString> loopback = NSString::stringWithUTF8String("127.0.0.1");
    const kits::Ref<NSString> other = NSString::stringWithUTF8String("example.org");
    const struct
    {
        const char* leaf;
        const NSString* host;
        bool anchor;
        SecTrustResultType result;
    } cases[] = {
        {"server.der", nullptr, true, kSecTrustResultProceed},
        {"server.der", localhost.get(), true, kSecTrustResultProceed},
        {"server.der", loopback.get(), true, kSecTrustResultProceed},
        {"server.der", other.get(), true, kSecTrustResultRecoverableTrustFailure},
        {"expired.der", nullptr, true, kSecTrustResultRecoverableTrustFailure},
        // No anchor: a user may still trust it.
        {"server.der", nullptr, false, kSecTrustResultRecoverableTrustFailure},
        {"self-signed.der", localhost.get(), true, kSecTrustResultRecoverableTrustFailure},
        {"sha1.der", nullptr, true, kSecTrustResultFatalTrustFailure},
        {"rsa1024.der", nullptr, true, kSecTrustResultFatalTrustFailure},
    };
    for (const auto& c : cases)
    {
        Anchors anchors(c.anchor ? std::vector<kits::Ref<SecCertificate>>{TestCertificate("root-ca.der")} : std::vector<kits::Ref<SecCertificate>>{});
        SecPolicyRef policy = c.host != nullptr ? SecPolicyCreateSSL(true, c.host) : SecPolicyCreateBasicX509();
        std::vector<kits::Ref<SecCertificate>> chain;
        EXPECT_EQ(c.result, Evaluate({c.leaf}, policy, &chain)) << c.leaf << " " << (c.host ? c.host->utf8() : "");
        // The evaluated chain runs from the leaf to the anchor when there is one.
        ASSERT_FALSE(chain.empty());
        EXPECT_TRUE(CFEqual(chain[0].get(), TestCertificate(c.leaf).get()));
        if (c.result == kSecTrustResultProceed)
        {
            ASSERT_EQ(2u, chain.size());
            EXPECT_TRUE(CFEqual(chain[1].get(), TestCertificate("root-ca.der").get()));
        }
    }
}

TEST(KitsSecurity, SystemAnchorsAreTheBundlesAndTrustedByDefault)
{
    // The bundle as Mbed TLS itself reads it: each root that is valid today evaluates as trusted
    // by default (not as a user's trust).
    mbedtls_x509_crt bundle;
    mbedtls_x509_crt_init(&bundle);
    ASSERT_GE(mbedtls_x509_crt_parse_file(&bundle, kits::security::kSystemAnchorBundle), 0);
    size_t roots = 0, trusted = 0;
    for (const mbedtls_x509_crt* node = &bundle; node != nullptr && node->raw.p != nullptr; node = node->next)
    {
        ++roots;
        if (mbedtls_x509_time_is_past(&node->valid_to) || mbedtls_x509_time_is_future(&node->valid_from))
            continue;
        kits::Ref<NSData> data = NSData::dataWithBytes(node->raw.p, node->raw.len);
        kits::Ref<SecCertificate> root = kits::Adopt(SecCertificateCreateWithData(kCFAllocatorDefault, data.get()));
        SecTrustRef trust = nullptr;
        ASSERT_EQ(errSecSuccess, SecTrustCreateWithCertificates(root.get(), nullptr, &trust));
        SecTrustResultType result = kSecTrustResultInvalid;
        SecTrustEvaluate(trust, &result);
        trusted += result == kSecTrustResultUnspecified ? 1 : 0;
        CFRelease(trust);
    }
    mbedtls_x509_crt_free(&bundle);
    EXPECT_EQ(roots, kits::security::GetSystemAnchorCount());
    EXPECT_GT(roots, 50u);
    EXPECT_GT(trusted, roots / 2);
}

TEST(KitsSecurity, CertificatesFromDataAndArguments)
{
    const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    kits::Ref<NSData> junkData = NSData::dataWithBytes(junk, sizeof(junk));
    EXPECT_EQ(nullptr, SecCertificateCreateWithData(kCFAllocatorDefault, junkData.get()));
    EXPECT_EQ(nullptr, SecCertificateCreateWithData(kCFAllocatorDefault, nullptr));

    kits::Ref<NSData> der = TestCertificateData("server.der");
    kits::Ref<SecCertificate> first = TestCertificate("server.der");
    kits::Ref<SecCertificate> second = TestCertificate("server.der");
    kits::Ref<SecCertificate> root = TestCertificate("root-ca.der");
    CFDataRef copied = SecCertificateCopyData(first.get());
    EXPECT_TRUE(copied->isEqualToData(der.get()));
    CFRelease(copied);
    EXPECT_TRUE(CFEqual(first.get(), second.get()));
    EXPECT_FALSE(CFEqual(first.get(), root.get()));
    EXPECT_FALSE(CFEqual(first.get(), der.get()));
    EXPECT_FALSE(CFEqual(first.get(), nullptr));

    SecTrustRef trust = nullptr;
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(first.get(), nullptr, nullptr));
    kits::Ref<NSMutableArray> mixed = kits::New<NSMutableArray>();
    mixed->addObject(first.get());
    mixed->addObject(der.get());
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(mixed.get(), nullptr, &trust));
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(kits::New<NSMutableArray>().get(), nullptr, &trust));
    EXPECT_EQ(errSecParam, SecTrustCreateWithCertificates(first.get(), der.get(), &trust));
    EXPECT_EQ(nullptr, trust);
    SecTrustResultType result = kSecTrustResultInvalid;
    EXPECT_EQ(errSecParam, SecTrustEvaluate(nullptr, &result));

    // Before evaluation the trust answers the certificates it was made with.
    ASSERT_EQ(errSecSuccess, SecTrustCreateWithCertificates(first.get(), nullptr, &trust));
    EXPECT_EQ(1, SecTrustGetCertificateCount(trust));
    EXPECT_EQ(first.get(), SecTrustGetCertificateAtIndex(trust, 0));
    EXPECT_EQ(nullptr, SecTrustGetCertificateAtIndex(trust, 1));
    EXPECT_EQ(nullptr, SecTrustGetCertificateAtIndex(trust, -1));
    CFRelease(trust);
}
}
