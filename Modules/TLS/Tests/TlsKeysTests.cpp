// Keys, certificate lists, PEM blocks and DER export. Facts about the certificates come from
// Mbed TLS's own parser, not from the module.
#include <gtest/gtest.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>
#include <cstring>
#include "Modules/TLS/Tests/TlsTestSupport.h"

namespace
{
using namespace tlstest;

TEST(TlsKeys, ParseWithAndWithoutPasswords)
{
    const std::string password = "kestu-test-password";
    const struct
    {
        const char* file;
        bool pem;
        const char* password;
        uint32_t code;
    } cases[] = {
        {"server-key.der", false, nullptr, kTlsErrorOK},
        {"server-key.pem", true, nullptr, kTlsErrorOK},
        {"server-key-encrypted.der", false, nullptr, kTlsErrorInvalidPassword},
        {"server-key-encrypted.der", false, "wrong password", kTlsErrorInvalidPassword},
        {"server-key-encrypted.der", false, "kestu-test-password", kTlsErrorOK},
        // Without a password the module's default applies.
        {"server-key-default.der", false, nullptr, kTlsErrorOK},
        {"server.der", false, nullptr, kTlsErrorInvalidFormat},
        {"server.pem", true, nullptr, kTlsErrorInvalidFormat},
    };
    mbedtls_x509_crt server;
    mbedtls_x509_crt_init(&server);
    const std::vector<uint8_t> serverDer = CertificateBytes("server.der");
    ASSERT_EQ(0, mbedtls_x509_crt_parse_der(&server, serverDer.data(), serverDer.size()));
    for (const auto& c : cases)
    {
        const std::string bytes = CertificateFile(c.file);
        TlsErrorState state = TlsErrorStateCreate();
        const auto* pw = reinterpret_cast<const uint8_t*>(c.password);
        const size_t pwLength = c.password != nullptr ? std::strlen(c.password) : 0;
        TlsKey* key = c.pem ? TlsKeyParsePem(bytes.data(), bytes.size(), pw, pwLength, &state)
                            : TlsKeyParseDer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pw, pwLength, &state);
        EXPECT_EQ(c.code, state.code) << c.file << " " << (c.password ? c.password : "(none)");
        EXPECT_EQ(c.code == kTlsErrorOK, key != nullptr) << c.file;
        if (key != nullptr)
        {
            EXPECT_EQ(0, mbedtls_pk_check_pair(&server.pk, key)) << c.file << ": not the server certificate's key";
        }
        if (c.code == kTlsErrorInvalidPassword)
        {
            EXPECT_NE(0, state.raw);
        }
        TlsKeyFree(key);
    }
    mbedtls_x509_crt_free(&server);
    EXPECT_EQ(36u, std::strlen(TlsGetDefaultKeyPassword()));
    EXPECT_STREQ(KESTU_TLS_DEFAULT_KEY_PASSWORD_TEXT, TlsGetDefaultKeyPassword());
}

TEST(TlsKeys, AppendPemCountsBlocksAndKeepsTheLastFailure)
{
    const std::string chain = CertificateFile("server-chain.pem");
    const std::string junkBlock = "-----BEGIN CERTIFICATE-----\nAAAAAAAA\n-----END CERTIFICATE-----\n";
    const struct
    {
        std::string text;
        size_t appended;
        uint32_t code;
    } cases[] = {
        {chain, 2, kTlsErrorOK},
        {" \t\r\n\v\f", 0, kTlsErrorOK},
        {"", 0, kTlsErrorOK},
        {"not a certificate", 0, kTlsErrorInvalidFormat},
        // A block that decodes but is no certificate, before and after good ones.
        {junkBlock, 0, kTlsErrorInvalidFormat},
        {chain + junkBlock, 2, kTlsErrorInvalidFormat},
        {junkBlock + chain, 2, kTlsErrorInvalidFormat},
        {"-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n", 0, kTlsErrorInvalidFormat},
    };
    for (const auto& c : cases)
    {
        List list;
        TlsErrorState state = TlsErrorStateCreate();
        EXPECT_EQ(c.appended, TlsX509ListAppendPem(list.get(), c.text.data(), c.text.size(), &state)) << c.text;
        EXPECT_EQ(c.code, state.code) << c.text;
        for (size_t i = 0; i < c.appended; ++i)
        {
            TlsErrorState getState = TlsErrorStateCreate();
            EXPECT_NE(kTlsInvalidHandle, TlsX509ListGetX509(list.ref(), i, &getState));
        }
        TlsErrorState getState = TlsErrorStateCreate();
        EXPECT_EQ(kTlsInvalidHandle, TlsX509ListGetX509(list.ref(), c.appended, &getState));
        EXPECT_EQ(kTlsErrorOK, getState.code);
    }
}

TEST(TlsKeys, PemFindBlockFromHandLaidText)
{
    // "AAEC" is the Base64 of 00 01 02.
    const char withZero[] = "-----BEGIN TEST-----\nAAEC\0!!!!\n-----END TEST-----\n";
    const struct
    {
        std::string text;
        size_t outputSize;
        bool nullOutput;
        size_t result;
        uint32_t code;
        const char* label;
    } cases[] = {
        {"-----BEGIN TEST-----\nAAEC\n-----END TEST-----\n", 16, false, 3, kTlsErrorOK, "TEST"},
        {"junk before\n-----BEGIN A B-----\r\n\r\nAAEC\r\n-----END A B-----", 16, false, 3, kTlsErrorOK, "A B"},
        {"-----BEGIN TEST-----\nAAEC\n-----END TEST-----\n", 0, true, 3, kTlsErrorOK, "TEST"},
        {"-----BEGIN TEST-----\nAAEC\n-----END TEST-----\n", 2, false, 0, kTlsErrorBufferTooSmall, "TEST"},
        // A zero byte ends the body.
        {std::string(withZero, sizeof(withZero) - 1), 16, false, 3, kTlsErrorOK, "TEST"},
        {"-----BEGIN " + std::string(40, 'L') + "-----\nAAEC\n-----END X-----", 16, false, 3, kTlsErrorOK, "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},
        {"-----BEGIN TEST-----\n - -\n-----\n-----END TEST-----", 16, false, 0, kTlsErrorInvalidFormat, "TEST"},
        {"-----BEGIN TEST-----\nAA\n-----END TEST-----", 16, false, 0, kTlsErrorInvalidFormat, "TEST"},
        {"-----BEGIN TEST-----\nA!EC\n-----END TEST-----", 16, false, 0, kTlsErrorInvalidFormat, "TEST"},
        {"-----BEGIN TEST-----\nAAEC\n", 16, false, 0, kTlsErrorInvalidFormat, ""},
        {"-----END TEST-----\n-----BEGIN TEST-----\nAAEC\n", 16, false, 0, kTlsErrorInvalidFormat, ""},
        {"AAEC", 16, false, 0, kTlsErrorInvalidFormat, ""},
    };
    for (const auto& c : cases)
    {
        uint8_t output[16] = {};
        char label[33] = {};
        TlsErrorState state = TlsErrorStateCreate();
        EXPECT_EQ(c.result, TlsPemFindBlock(c.nullOutput ? nullptr : output, c.outputSize, c.text.data(), c.text.size(), label, &state)) << c.text;
        EXPECT_EQ(c.code, state.code) << c.text;
        EXPECT_STREQ(c.label, label) << c.text;
        if (c.code == kTlsErrorOK && !c.nullOutput)
        {
            const uint8_t expected[] = {0, 1, 2};
            EXPECT_EQ(0, std::memcmp(expected, output, 3)) << c.text;
        }
    }
}

TEST(TlsKeys, ExportDerAnswersTheSizeAndRefusesShortBuffers)
{
    const std::vector<uint8_t> der = CertificateBytes("server.der");
    List list("server.pem");
    TlsErrorState state = TlsErrorStateCreate();
    const TlsX509Ref certificate = TlsX509ListGetX509(list.ref(), 0, &state);
    EXPECT_EQ(der.size(), TlsX509ExportDer(certificate, nullptr, 0, &state));
    std::vector<uint8_t> buffer(der.size());
    EXPECT_EQ(0u, TlsX509ExportDer(certificate, buffer.data(), der.size() - 1, &state));
    EXPECT_EQ(kTlsErrorBufferTooSmall, state.code);
    state = TlsErrorStateCreate();
    EXPECT_EQ(der.size(), TlsX509ExportDer(certificate, buffer.data(), buffer.size(), &state));
    EXPECT_EQ(der, buffer);

    // A copy appended to another list exports the same bytes.
    List copy;
    TlsX509ListAppend(copy.get(), certificate, &state);
    std::vector<uint8_t> copied(der.size());
    EXPECT_EQ(der.size(), TlsX509ExportDer(TlsX509ListGetX509(copy.ref(), 0, &state), copied.data(), copied.size(), &state));
    EXPECT_EQ(der, copied);
    EXPECT_EQ(kTlsErrorOK, state.code);
}

TEST(TlsKeys, HandlesArgumentsAndFailedStates)
{
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(kTlsErrorStateMagic, state.magic);
    EXPECT_EQ(kTlsInvalidHandle, TlsKeyGetRef(nullptr, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    // The first error stays.
    TlsErrorStateRaise(&state, kTlsErrorInternal);
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);

    // A failed state makes every operation do nothing.
    const std::vector<uint8_t> der = CertificateBytes("server.der");
    List list;
    TlsX509ListAppendDer(list.get(), der.data(), der.size(), &state);
    EXPECT_EQ(nullptr, TlsX509ListCreate(&state));
    EXPECT_EQ(nullptr, TlsX509ListParse(der.data(), der.size(), &state));
    EXPECT_EQ(kTlsVerifyFailed, TlsX509VerifyExplicit(list.ref(), list.ref(), nullptr, kTlsNoNameCheck, nullptr, nullptr, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    TlsErrorState getState = TlsErrorStateCreate();
    EXPECT_EQ(kTlsInvalidHandle, TlsX509ListGetX509(list.ref(), 0, &getState)) << "appended under a failed state";

    // A record without the magic is not OK either.
    TlsErrorState noMagic = {0, 0, 0};
    EXPECT_EQ(nullptr, TlsX509ListCreate(&noMagic));
    EXPECT_EQ(nullptr, TlsX509ListCreate(nullptr));

    // Invalid handles and zero lengths.
    state = TlsErrorStateCreate();
    EXPECT_EQ(0u, TlsX509ExportDer(kTlsInvalidHandle, nullptr, 0, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    state = TlsErrorStateCreate();
    EXPECT_EQ(nullptr, TlsKeyParseDer(der.data(), 0, nullptr, 0, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);

    // The transport's single-certificate parse.
    state = TlsErrorStateCreate();
    const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    EXPECT_EQ(nullptr, TlsX509ListParse(junk, sizeof(junk), &state));
    EXPECT_EQ(kTlsErrorInvalidFormat, state.code);
    EXPECT_NE(0, state.raw);
    state = TlsErrorStateCreate();
    TlsX509List* parsed = TlsX509ListParse(der.data(), der.size(), &state);
    ASSERT_NE(nullptr, parsed);
    EXPECT_NE(kTlsInvalidHandle, TlsX509ListGetX509(TlsX509ListGetRef(parsed, &state), 0, &state));
    EXPECT_EQ(kTlsInvalidHandle, TlsX509ListGetX509(TlsX509ListGetRef(parsed, &state), 1, &state));
    EXPECT_EQ(kTlsErrorOK, state.code);
    TlsX509ListFree(parsed);
    TlsX509ListFree(nullptr);
    TlsKeyFree(nullptr);
}
}
