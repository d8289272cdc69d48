// Explicit verification against a trusted list, the flag conversion, per-certificate callbacks
// and verification with the system's trust store (the Security stand-in with a test anchor).
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Modules/TLS/Tests/TlsTestSupport.h"

namespace
{
using namespace tlstest;

TEST(TlsVerify, ExplicitFlags)
{
    const struct
    {
        const char* leaf;
        const char* trusted;
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"server.pem", "root-ca.pem", "localhost", 0},
        {"server.pem", "root-ca.pem", "127.0.0.1", 0},
        // An address matches the certificate's IP entries; another address or a host name not.
        {"server-ip.pem", "root-ca.pem", "127.0.0.1", 0},
        {"server-ip.pem", "root-ca.pem", "[127.0.0.1]", 0},
        {"server-ip.pem", "root-ca.pem", "127.0.0.2", kTlsVerifyNameMismatch},
        {"server-ip.pem", "root-ca.pem", "localhost", kTlsVerifyNameMismatch},
        {"server-other-ip.pem", "root-ca.pem", "127.0.0.1", kTlsVerifyNameMismatch},
        {"server-other-ip.pem", "root-ca.pem", "10.0.0.1", 0},
        {"server-chain.pem", "root-ca.pem", "localhost", 0},
        {"expired.pem", "root-ca.pem", "localhost", kTlsVerifyExpired},
        {"server.pem", "root-ca.pem", "example.org", kTlsVerifyNameMismatch},
        {"server.pem", nullptr, "localhost", kTlsVerifyNotTrusted},
        {"self-signed.pem", "root-ca.pem", "localhost", kTlsVerifyNotTrusted},
        {"sha1.pem", "root-ca.pem", "localhost", kTlsVerifyOther},
        {"rsa1024.pem", "root-ca.pem", "localhost", kTlsVerifyOther},
        // A name length of all ones checks no name.
        {"server.pem", "root-ca.pem", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        List chain(c.leaf);
        const List trusted;
        TlsErrorState state = TlsErrorStateCreate();
        if (c.trusted != nullptr)
        {
            const std::string text = CertificateFile(c.trusted);
            TlsX509ListAppendPem(trusted.get(), text.data(), text.size(), &state);
        }
        const size_t length = c.name != nullptr ? std::strlen(c.name) : kTlsNoNameCheck;
        EXPECT_EQ(c.flags, TlsX509VerifyExplicit(chain.ref(), trusted.ref(), c.name, length, nullptr, nullptr, &state)) << c.leaf << " " << (c.name ? c.name : "");
        EXPECT_EQ(kTlsErrorOK, state.code) << c.leaf;
    }
    // A name that does not match is skipped with the length of all ones.
    List chain("server.pem");
    List trusted("root-ca.pem");
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(0u, TlsX509VerifyExplicit(chain.ref(), trusted.ref(), "example.org", kTlsNoNameCheck, nullptr, nullptr, &state));
    EXPECT_EQ(kTlsVerifyFailed, TlsX509VerifyExplicit(kTlsInvalidHandle, trusted.ref(), "localhost", 9, nullptr, nullptr, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
}

TEST(TlsVerify, LibraryFlagsConvert)
{
    const struct
    {
        uint32_t library;
        uint32_t result;
    } cases[] = {
        {0, 0},
        {0x1, kTlsVerifyExpired},
        {0xF, 0xF},
        {0x10, kTlsVerifyOther},
        {0x80000, kTlsVerifyOther},
        {0x4008, kTlsVerifyOther | kTlsVerifyNotTrusted},
        // Outside the library's range: not 0, so another problem.
        {0x100000, kTlsVerifyOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, TlsConvertVerifyFlags(c.library)) << std::hex << c.library;
}

struct CallbackLog
{
    std::vector<uint32_t> flags;
    std::vector<TlsX509Ref> certificates;
    uint32_t answerForLeaf = 0;
    uint32_t answerAbove = 0;
    uint32_t raise = 0;
};

uint32_t RecordingCallback(void* userData, TlsX509Ref certificate, uint32_t flags, TlsErrorState* state)
{
    CallbackLog& log = *static_cast<CallbackLog*>(userData);
    log.flags.push_back(flags);
    log.certificates.push_back(certificate);
    if (log.raise != 0)
        TlsErrorStateRaise(state, log.raise);
    // The library calls from the top of the chain down; the leaf comes last.
    return log.certificates.size() == 1 ? log.answerAbove : log.answerForLeaf;
}

TEST(TlsVerify, CallbacksJudgeEveryCertificate)
{
    const List chain("server.pem");
    const List trusted("root-ca.pem");
    const struct
    {
        const char* name;
        uint32_t above;
        uint32_t leaf;
        uint32_t raise;
        uint32_t result;
        uint32_t code;
    } cases[] = {
        {"localhost", 0, 0, 0, 0, kTlsErrorOK},
        {"example.org", 0, kTlsVerifyNameMismatch, 0, kTlsVerifyNameMismatch, kTlsErrorOK},
        // A problem the callback finds above the leaf is kept.
        {"localhost", kTlsVerifyNotTrusted, 0, 0, kTlsVerifyNotTrusted, kTlsErrorOK},
        {"localhost", 0, kTlsVerifyFailed, 0, kTlsVerifyFailed, kTlsErrorVerifyCallbackFailed},
        {"localhost", 0, 0, kTlsErrorInternal, kTlsVerifyFailed, kTlsErrorInternal},
    };
    for (const auto& c : cases)
    {
        CallbackLog log;
        log.answerAbove = c.above;
        log.answerForLeaf = c.leaf;
        log.raise = c.raise;
        TlsErrorState state = TlsErrorStateCreate();
        EXPECT_EQ(c.result, TlsX509VerifyExplicit(chain.ref(), trusted.ref(), c.name, std::strlen(c.name), &RecordingCallback, &log, &state)) << c.name;
        EXPECT_EQ(c.code, state.code) << c.name;
        if (c.raise != 0)
            continue;
        // The root, then the leaf, each with its own converted flags.
        ASSERT_EQ(2u, log.certificates.size()) << c.name;
        EXPECT_EQ(chain.ref(), log.certificates[1]);
        EXPECT_EQ(0u, log.flags[0]);
        EXPECT_EQ(std::strcmp(c.name, "localhost") == 0 ? 0u : kTlsVerifyNameMismatch, log.flags[1]);
    }
}

TEST(TlsVerify, SystemTrustDecidesTheAnchors)
{
    const struct
    {
        const char* chain;
        bool anchor;
        const char* name;
        uint32_t result;
        uint32_t code;
    } cases[] = {
        {"server.pem", true, "localhost", 0, kTlsErrorOK},
        {"server-chain.pem", true, "localhost", 0, kTlsErrorOK},
        {"server.pem", true, "example.org", kTlsVerifyNameMismatch, kTlsErrorOK},
        // Expiry is a recoverable failure of the trust store; the explicit check reports it.
        {"expired.pem", true, "localhost", kTlsVerifyExpired, kTlsErrorOK},
        // Without an anchor the trust store lets the explicit check decide: not trusted.
        {"self-signed.pem", true, "localhost", kTlsVerifyNotTrusted, kTlsErrorOK},
        {"server.pem", false, "localhost", kTlsVerifyNotTrusted, kTlsErrorOK},
        // A chain the trust store refuses outright.
        {"sha1.pem", true, "localhost", kTlsVerifyFailed, kTlsErrorInternal},
    };
    for (const auto& c : cases)
    {
        const List chain(c.chain);
        TlsErrorState state = TlsErrorStateCreate();
        uint32_t result;
        if (c.anchor)
        {
            const TestAnchor anchor;
            result = TlsX509VerifyWithSystemTrust(chain.ref(), c.name, std::strlen(c.name), nullptr, nullptr, &state);
        }
        else
            result = TlsX509VerifyWithSystemTrust(chain.ref(), c.name, std::strlen(c.name), nullptr, nullptr, &state);
        EXPECT_EQ(c.result, result) << c.chain << " " << c.name;
        EXPECT_EQ(c.code, state.code) << c.chain << " " << c.name;
    }
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(kTlsVerifyFailed, TlsX509VerifyWithSystemTrust(kTlsInvalidHandle, "localhost", 9, nullptr, nullptr, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
}
}
