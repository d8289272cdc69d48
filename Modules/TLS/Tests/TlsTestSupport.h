// What the TLS tests share: the test certificates (written at build time into
// KESTU_TEST_CERTIFICATES_DIR), lists and keys made from them, and a connected pair of in-memory
// transports whose reads would block while nothing is queued.
#pragma once
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
#include "Kits/Security/Security.h"
#include "Modules/TLS/TLSInterface.h"
#include "Runtime/Testing/WholeFile.h"

namespace tlstest
{
inline std::string CertificateFile(const char* name)
{
    return testfiles::ReadWholeFile(std::string(KESTU_TEST_CERTIFICATES_DIR) + "/" + name);
}

inline std::vector<uint8_t> CertificateBytes(const char* name)
{
    const std::string text = CertificateFile(name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A list of the certificates of a PEM file; freed with the holder.
class List
{
public:
    List()
    {
        TlsErrorState state = TlsErrorStateCreate();
        m_List = TlsX509ListCreate(&state);
    }
    explicit List(const char* pemFile) : List()
    {
        const std::string text = CertificateFile(pemFile);
        TlsErrorState state = TlsErrorStateCreate();
        EXPECT_GT(TlsX509ListAppendPem(m_List, text.data(), text.size(), &state), 0u) << pemFile;
        EXPECT_EQ(kTlsErrorOK, state.code) << pemFile;
    }
    ~List() { TlsX509ListFree(m_List); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    TlsX509List* get() const { return m_List; }
    TlsX509ListRef ref() const { return reinterpret_cast<TlsX509ListRef>(m_List); }

private:
    TlsX509List* m_List;
};

class Key
{
public:
    explicit Key(const char* pemFile)
    {
        const std::string text = CertificateFile(pemFile);
        TlsErrorState state = TlsErrorStateCreate();
        m_Key = TlsKeyParsePem(text.data(), text.size(), nullptr, 0, &state);
        EXPECT_NE(nullptr, m_Key) << pemFile;
    }
    ~Key() { TlsKeyFree(m_Key); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    TlsKeyRef ref() const { return reinterpret_cast<TlsKeyRef>(m_Key); }

private:
    TlsKey* m_Key;
};

// The root CA as the trust stand-in's only test anchor while it lives.
class TestAnchor
{
public:
    TestAnchor()
    {
        const std::vector<uint8_t> der = CertificateBytes("root-ca.der");
        kits::Ref<NSData> data = NSData::dataWithBytes(der.data(), der.size());
        kits::security::SetTestAnchors({kits::New<SecCertificate>(data.get())});
    }
    ~TestAnchor() { kits::security::SetTestAnchors({}); }
};

// One direction of a connection: bytes written by one side, read by the other.
struct Queue
{
    std::deque<uint8_t> bytes;
};

// One side's end: reads from one queue, writes to the other. A read of an empty queue would
// block; a side can be told to block its next reads.
struct End
{
    Queue* in;
    Queue* out;
    int blockReads = 0;
    size_t readCalls = 0;

    TlsCallbacks Callbacks() { return TlsCallbacks{&End::Read, &End::Write, this}; }

    static size_t Read(void* userData, uint8_t* buffer, size_t size, TlsErrorState* state)
    {
        End& end = *static_cast<End*>(userData);
        ++end.readCalls;
        if (end.blockReads > 0 || end.in->bytes.empty())
        {
            end.blockReads = end.blockReads > 0 ? end.blockReads - 1 : 0;
            TlsErrorStateRaise(state, kTlsErrorWouldBlock);
            return 0;
        }
        size_t count = 0;
        for (; count < size && !end.in->bytes.empty(); ++count)
        {
            buffer[count] = end.in->bytes.front();
            end.in->bytes.pop_front();
        }
        return count;
    }

    static size_t Write(void* userData, const uint8_t* data, size_t size, TlsErrorState*)
    {
        End& end = *static_cast<End*>(userData);
        end.out->bytes.insert(end.out->bytes.end(), data, data + size);
        return size;
    }
};

struct Pipe
{
    Queue toServer;
    Queue toClient;
    End client{&toClient, &toServer};
    End server{&toServer, &toClient};
};

// Steps both handshakes until both are done or one fails (at most 50 rounds); the states hold
// each side's last step.
inline bool Handshake(TlsContext* client, TlsContext* server, TlsErrorState& clientState, TlsErrorState& serverState)
{
    bool clientDone = false;
    bool serverDone = false;
    for (int round = 0; round < 50 && !(clientDone && serverDone); ++round)
    {
        clientState = TlsErrorStateCreate();
        TlsContextProcessHandshake(client, &clientState);
        serverState = TlsErrorStateCreate();
        TlsContextProcessHandshake(server, &serverState);
        if ((clientState.code != kTlsErrorOK && clientState.code != kTlsErrorWouldBlock) ||
            (serverState.code != kTlsErrorOK && serverState.code != kTlsErrorWouldBlock))
            return false;
        clientDone = clientState.code == kTlsErrorOK;
        serverDone = serverState.code == kTlsErrorOK;
    }
    return clientDone && serverDone;
}
}
