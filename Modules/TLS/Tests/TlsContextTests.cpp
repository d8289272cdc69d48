// Client and server contexts over in-memory transports, and random bytes.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Modules/TLS/Tests/TlsTestSupport.h"

namespace
{
using namespace tlstest;

const TlsProtocolRange kDefaultRange = {kTlsProtocolTLS10, kTlsProtocolTLS12};

struct VerifyLog
{
    int calls = 0;
    std::vector<uint8_t> leaf;
    uint32_t answer = 0;
};

uint32_t RecordPeerChain(void* userData, TlsX509ListRef chain, TlsErrorState* state)
{
    VerifyLog& log = *static_cast<VerifyLog*>(userData);
    ++log.calls;
    const TlsX509Ref leaf = TlsX509ListGetX509(chain, 0, state);
    log.leaf.resize(TlsX509ExportDer(leaf, nullptr, 0, state));
    TlsX509ExportDer(leaf, log.leaf.data(), log.leaf.size(), state);
    return log.answer;
}

// A server over the test certificate, and a client made on demand, over one pipe.
struct Connection
{
    Connection()
    {
        TlsErrorState state = TlsErrorStateCreate();
        TlsCallbacks serverCallbacks = pipe.server.Callbacks();
        server = TlsContextCreateServer(kDefaultRange, &serverCallbacks, serverChain.ref(), serverKey.ref(), &state);
        EXPECT_NE(nullptr, server);
        EXPECT_EQ(kTlsErrorOK, state.code);
    }
    ~Connection()
    {
        TlsContextFree(client);
        TlsContextFree(server);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A client of the server that judges the server's chain with the log's callback, or with the
    // system's trust.
    TlsContext* MakeClient(bool withCallback = true)
    {
        TlsErrorState state = TlsErrorStateCreate();
        TlsCallbacks callbacks = pipe.client.Callbacks();
        client = TlsContextCreateClient(kDefaultRange, &callbacks, "localhost", 9, &state);
        EXPECT_NE(nullptr, client);
        if (withCallback)
            TlsContextSetVerifyCallback(client, &RecordPeerChain, &clientLog, &state);
        EXPECT_EQ(kTlsErrorOK, state.code);
        return client;
    }

    bool Connect()
    {
        return Handshake(client, server, clientState, serverState);
    }

    Pipe pipe;
    List serverChain{"server.pem"};
    Key serverKey{"server-key.pem"};
    TlsContext* server = nullptr;
    TlsContext* client = nullptr;
    VerifyLog clientLog;
    TlsErrorState clientState = TlsErrorStateCreate();
    TlsErrorState serverState = TlsErrorStateCreate();
};

TEST(TlsContext, HandshakeReachesReadyAndCarriesData)
{
    Connection c;
    TlsContext* client = c.MakeClient();
    TlsErrorState state = TlsErrorStateCreate();
    uint8_t buffer[64];
    EXPECT_EQ(0u, TlsContextRead(client, buffer, sizeof(buffer), &state));
    EXPECT_EQ(kTlsErrorInvalidState, state.code);
    state = TlsErrorStateCreate();
    EXPECT_EQ(kTlsNoCipherSuite, TlsContextGetCipherSuite(client, &state));
    EXPECT_EQ(kTlsErrorInvalidState, state.code);

    // The first step sends the client hello, then waits for the server: would block, retried later.
    state = TlsErrorStateCreate();
    EXPECT_EQ(kTlsVerifyNotVerified, TlsContextProcessHandshake(client, &state));
    EXPECT_EQ(kTlsErrorWouldBlock, state.code);
    EXPECT_FALSE(c.pipe.toServer.bytes.empty());
    ASSERT_TRUE(c.Connect());

    state = TlsErrorStateCreate();
    EXPECT_EQ(0u, TlsContextProcessHandshake(client, &state));
    // The server asked for no client certificate: it never verified.
    EXPECT_EQ(kTlsVerifyNotVerified, TlsContextProcessHandshake(c.server, &state));
    EXPECT_EQ(1, c.clientLog.calls);
    EXPECT_EQ(CertificateBytes("server.der"), c.clientLog.leaf);
    EXPECT_EQ(kTlsProtocolTLS12, TlsContextGetProtocol(client, &state));
    EXPECT_EQ(kTlsProtocolTLS12, TlsContextGetProtocol(c.server, &state));
    const uint32_t suite = TlsContextGetCipherSuite(client, &state);
    EXPECT_NE(kTlsNoCipherSuite, suite);
    EXPECT_EQ(suite, TlsContextGetCipherSuite(c.server, &state));
    ASSERT_EQ(kTlsErrorOK, state.code);

    const char message[] = "hello over TLS";
    EXPECT_EQ(sizeof(message), TlsContextWrite(client, reinterpret_cast<const uint8_t*>(message), sizeof(message), &state));
    EXPECT_EQ(sizeof(message), TlsContextRead(c.server, buffer, sizeof(buffer), &state));
    EXPECT_STREQ(message, reinterpret_cast<const char*>(buffer));
    EXPECT_EQ(kTlsErrorOK, state.code);

    // Nothing to read: the callback's would-block reaches the caller, and a later read gets the data.
    EXPECT_EQ(0u, TlsContextRead(c.server, buffer, sizeof(buffer), &state));
    EXPECT_EQ(kTlsErrorWouldBlock, state.code);
    state = TlsErrorStateCreate();
    EXPECT_EQ(3u, TlsContextWrite(client, reinterpret_cast<const uint8_t*>("abc"), 3, &state));
    EXPECT_EQ(3u, TlsContextRead(c.server, buffer, sizeof(buffer), &state));
    EXPECT_EQ(kTlsErrorOK, state.code);
}

TEST(TlsContext, PeerCloseNotifyClosesTheStream)
{
    Connection c;
    c.MakeClient();
    ASSERT_TRUE(c.Connect());
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(0, TlsContextNotifyClose(c.server, &state));
    EXPECT_EQ(kTlsErrorOK, state.code);
    uint8_t buffer[16] = {};
    EXPECT_EQ(0u, TlsContextRead(c.client, buffer, sizeof(buffer), &state));
    EXPECT_EQ(kTlsErrorStreamClosed, state.code);
    for (TlsContext* context : {c.client, c.server})
    {
        state = TlsErrorStateCreate();
        EXPECT_EQ(0u, TlsContextWrite(context, buffer, sizeof(buffer), &state));
        EXPECT_EQ(kTlsErrorStreamClosed, state.code);
    }
}

TEST(TlsContext, ProtocolRanges)
{
    const struct
    {
        TlsProtocolRange range;
        bool created;
        uint32_t code;
        int64_t raw;
        uint32_t protocol;
    } cases[] = {
        {{kTlsProtocolTLS12, kTlsProtocolTLS11}, false, kTlsErrorInvalidArgument, 0, 0},
        {{kTlsProtocolTLS10, kTlsProtocolTLS10}, true, kTlsErrorOK, 0, kTlsProtocolTLS10},
        {{kTlsProtocolTLS10, kTlsProtocolTLS11}, true, kTlsErrorOK, 0, kTlsProtocolTLS11},
        // Out of range: the client context is still made, and never connects.
        {{3, 3}, true, kTlsErrorInvalidArgument, 3, kTlsProtocolUnknown},
        {{kTlsProtocolTLS10, 5}, true, kTlsErrorInvalidArgument, 5, kTlsProtocolUnknown},
    };
    for (const auto& t : cases)
    {
        Connection c;
        TlsErrorState state = TlsErrorStateCreate();
        TlsCallbacks callbacks = c.pipe.client.Callbacks();
        c.client = TlsContextCreateClient(t.range, &callbacks, "localhost", 9, &state);
        EXPECT_EQ(t.created, c.client != nullptr) << t.range.lowest << "-" << t.range.highest;
        EXPECT_EQ(t.code, state.code);
        EXPECT_EQ(t.raw, state.raw);
        TlsErrorState serverState = TlsErrorStateCreate();
        TlsCallbacks serverCallbacks = c.pipe.server.Callbacks();
        TlsContext* server = TlsContextCreateServer(t.range, &serverCallbacks, c.serverChain.ref(), c.serverKey.ref(), &serverState);
        EXPECT_EQ(t.code == kTlsErrorOK, server != nullptr);
        EXPECT_EQ(t.code, serverState.code);
        TlsContextFree(server);
        if (c.client == nullptr)
            continue;
        // Against the default server.
        state = TlsErrorStateCreate();
        TlsContextSetVerifyCallback(c.client, &RecordPeerChain, &c.clientLog, &state);
        EXPECT_EQ(t.protocol != kTlsProtocolUnknown, c.Connect());
        state = TlsErrorStateCreate();
        EXPECT_EQ(t.protocol, TlsContextGetProtocol(c.client, &state));
    }
    Connection c;
    TlsErrorState state = TlsErrorStateCreate();
    TlsCallbacks noWrite = {&End::Read, nullptr, &c.pipe.client};
    EXPECT_EQ(nullptr, TlsContextCreateClient(kDefaultRange, &noWrite, "localhost", 9, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    state = TlsErrorStateCreate();
    TlsCallbacks callbacks = c.pipe.client.Callbacks();
    EXPECT_EQ(nullptr, TlsContextCreateClient(kDefaultRange, &callbacks, nullptr, 0, &state));
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
}

TEST(TlsContext, CipherSuiteListsRefuseTheSentinel)
{
    Connection c;
    TlsContext* client = c.MakeClient();
    TlsErrorState state = TlsErrorStateCreate();
    const uint32_t chosen[] = {0xC02B}; // ECDHE-ECDSA with AES-128-GCM and SHA-256
    TlsContextSetCipherSuites(client, chosen, 1, &state);
    ASSERT_EQ(kTlsErrorOK, state.code);
    const uint32_t withSentinel[] = {0xC02C, kTlsNoCipherSuite};
    TlsContextSetCipherSuites(client, withSentinel, 2, &state);
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    state = TlsErrorStateCreate();
    TlsContextSetCipherSuites(client, chosen, 0, &state);
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    state = TlsErrorStateCreate();
    TlsContextSetCipherSuites(client, nullptr, 1, &state);
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    // The first list stayed.
    ASSERT_TRUE(c.Connect());
    state = TlsErrorStateCreate();
    EXPECT_EQ(0xC02Bu, TlsContextGetCipherSuite(c.server, &state));
}

TEST(TlsContext, WithoutACallbackTheSystemTrustJudgesTheServer)
{
    {
        const TestAnchor anchor;
        Connection c;
        c.MakeClient(false);
        ASSERT_TRUE(c.Connect());
        TlsErrorState state = TlsErrorStateCreate();
        EXPECT_EQ(0u, TlsContextProcessHandshake(c.client, &state));
    }
    // No anchor: the trust store leaves the chain to the explicit check, which trusts nothing,
    // and the handshake fails.
    Connection c;
    c.MakeClient(false);
    EXPECT_FALSE(c.Connect());
    EXPECT_EQ(kTlsErrorInternal, c.clientState.code);
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(kTlsVerifyNotTrusted, TlsContextProcessHandshake(c.client, &state));
}

struct CertificateChoice
{
    TlsX509ListRef chain = kTlsInvalidHandle;
    TlsKeyRef key = kTlsInvalidHandle;
    std::string name;
    int calls = 0;
};

void ChooseCertificate(void* userData, TlsContext*, const char* name, size_t nameLength, const void* authorities, size_t authorityCount,
    TlsX509ListRef* chainOut, TlsKeyRef* keyOut, TlsErrorState*)
{
    CertificateChoice& choice = *static_cast<CertificateChoice*>(userData);
    ++choice.calls;
    EXPECT_EQ(nullptr, authorities);
    EXPECT_EQ(0u, authorityCount);
    EXPECT_EQ(kTlsInvalidHandle, *chainOut);
    EXPECT_EQ(kTlsInvalidHandle, *keyOut);
    choice.name.assign(name != nullptr ? name : "", nameLength);
    *chainOut = choice.chain;
    *keyOut = choice.key;
}

TEST(TlsContext, ClientCertificatesFromTheCallback)
{
    const List clientChain("client.pem");
    const Key clientKey("client-key.pem");
    const List authorities("root-ca.pem");
    for (bool withKey : {true, false})
    {
        Connection c;
        c.MakeClient();
        VerifyLog serverLog;
        TlsErrorState state = TlsErrorStateCreate();
        TlsContextRequireClientAuth(c.server, authorities.ref(), &state);
        TlsContextSetVerifyCallback(c.server, &RecordPeerChain, &serverLog, &state);
        CertificateChoice choice;
        choice.chain = clientChain.ref();
        // Only one of the two: the client's handshake fails.
        choice.key = withKey ? clientKey.ref() : kTlsInvalidHandle;
        TlsContextSetCertificateCallback(c.client, &ChooseCertificate, &choice, &state);
        ASSERT_EQ(kTlsErrorOK, state.code);
        EXPECT_EQ(withKey, c.Connect());
        EXPECT_EQ(withKey ? kTlsErrorOK : kTlsErrorInternal, c.clientState.code);
        EXPECT_EQ(1, choice.calls);
        EXPECT_EQ("localhost", choice.name);
        state = TlsErrorStateCreate();
        EXPECT_EQ(withKey ? 0u : kTlsVerifyFailed, TlsContextProcessHandshake(c.client, &state));
        if (withKey)
        {
            EXPECT_EQ(0u, TlsContextProcessHandshake(c.server, &state));
            EXPECT_EQ(CertificateBytes("client.der"), serverLog.leaf);
        }
    }
    // Only server contexts ask for client certificates.
    Connection c;
    TlsErrorState state = TlsErrorStateCreate();
    TlsContextRequireClientAuth(c.MakeClient(), authorities.ref(), &state);
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
}

TEST(TlsContext, ServerNameChoosesTheServerCertificate)
{
    for (bool answers : {true, false})
    {
        Connection c;
        c.MakeClient();
        CertificateChoice choice;
        if (answers)
        {
            choice.chain = c.serverChain.ref();
            choice.key = c.serverKey.ref();
        }
        TlsErrorState state = TlsErrorStateCreate();
        TlsContextSetCertificateCallback(c.server, &ChooseCertificate, &choice, &state);
        EXPECT_EQ(answers, c.Connect());
        EXPECT_EQ(1, choice.calls);
        EXPECT_EQ("localhost", choice.name);
        if (!answers)
        {
            EXPECT_EQ(kTlsErrorInternal, c.serverState.code);
        }
    }
}

void CountTrace(void* userData, TlsContext*, const char* text, size_t length)
{
    EXPECT_EQ(std::strlen(text), length);
    ++*static_cast<int*>(userData);
}

TEST(TlsContext, TraceCallbackSeesTheHandshake)
{
    Connection c;
    int lines = 0;
    TlsErrorState state = TlsErrorStateCreate();
    TlsContextSetTraceCallback(c.MakeClient(), &CountTrace, &lines, &state);
    ASSERT_TRUE(c.Connect());
    EXPECT_GT(lines, 10);
}

// Contexts of different threads share the random generator and the trust store.
TEST(TlsContext, HandshakesOnSeveralThreads)
{
    const TestAnchor anchor;
    std::vector<std::thread> threads;
    bool connected[3] = {};
    for (bool& result : connected)
    {
        threads.emplace_back([&result] {
            Connection c;
            c.MakeClient(false);
            result = c.Connect();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (bool result : connected)
        EXPECT_TRUE(result);
}

TEST(TlsContext, RandomBytesFillInPiecesAndDiffer)
{
    std::vector<uint8_t> first(3000, 0xA5), second(3000, 0xA5);
    TlsErrorState state = TlsErrorStateCreate();
    // The generator gives at most 1024 bytes a call: 3000 bytes take three pieces.
    TlsRandomBytes(first.data(), first.size(), &state);
    TlsRandomBytes(second.data(), second.size(), &state);
    EXPECT_EQ(kTlsErrorOK, state.code);
    EXPECT_NE(first, second);
    size_t untouched = 0;
    for (size_t i = 2048; i < first.size(); ++i)
        untouched += first[i] == 0xA5 ? 1 : 0;
    EXPECT_LT(untouched, 20u) << "the last piece was not filled";

    TlsRandomBytes(nullptr, 16, &state);
    EXPECT_EQ(kTlsErrorInvalidArgument, state.code);
    std::vector<uint8_t> kept(16, 0);
    TlsRandomBytes(kept.data(), kept.size(), &state);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), kept);
}
}
