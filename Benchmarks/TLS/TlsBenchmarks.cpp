// The TLS module against Mbed TLS itself:
//   BM_AppendPem_Bundle   TlsX509ListAppendPem of the system's CA bundle into a new list (block
//                         search, Base64 decoding into one scratch buffer, a DER parse a block)
//   BM_CrtParse_Bundle    mbedtls_x509_crt_parse of the same text into a new chain (the anchor)
//   BM_ContextHandshake   a client and a server context of the module (TLS 1.2, the test server
//                         certificate on P-256) made, handshaken over in-memory queues and freed;
//                         the client checks the chain against the test root and the name
//                         "localhost" (TlsX509VerifyExplicit from its verify callback), the
//                         library locking through the engine's threading hooks
//   BM_MbedTlsHandshake   the same handshake with Mbed TLS's own contexts and configurations
//                         made and freed each time (one random generator seeded before, as the
//                         module's shared one), verification by the library against the same
//                         root (the anchor)
// The bundle is read once, the certificates (the tests' own, written at build time) too. After
// the run one line per pair: "ratio engine / anchor = x" (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include "Kits/Security/Security.h"
#include "Modules/TLS/TLSInterface.h"

namespace
{
std::string s_Bundle;

bool ReadBundle()
{
    FILE* file = std::fopen(kits::security::kSystemAnchorBundle, "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        s_Bundle.append(buffer, count);
    std::fclose(file);
    return !s_Bundle.empty();
}

void BM_AppendPem_Bundle(benchmark::State& state)
{
    size_t certificates = 0;
    for (auto _ : state)
    {
        TlsErrorState error = TlsErrorStateCreate();
        TlsX509List* list = TlsX509ListCreate(&error);
        certificates = TlsX509ListAppendPem(list, s_Bundle.data(), s_Bundle.size(), &error);
        benchmark::DoNotOptimize(certificates);
        TlsX509ListFree(list);
    }
    state.counters["certificates"] = double(certificates);
}

void BM_CrtParse_Bundle(benchmark::State& state)
{
    for (auto _ : state)
    {
        mbedtls_x509_crt chain;
        mbedtls_x509_crt_init(&chain);
        // The text with its terminating zero, as the library's PEM path needs.
        benchmark::DoNotOptimize(mbedtls_x509_crt_parse(&chain, reinterpret_cast<const unsigned char*>(s_Bundle.c_str()), s_Bundle.size() + 1));
        mbedtls_x509_crt_free(&chain);
    }
}

BENCHMARK(BM_AppendPem_Bundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrtParse_Bundle)->Unit(benchmark::kMillisecond);

std::string s_ServerChain;
std::string s_ServerKey;
std::string s_Root;

bool ReadText(const std::string& path, std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    return !text.empty();
}

// One direction of the connection.
typedef std::deque<unsigned char> Queue;

struct End
{
    Queue* in;
    Queue* out;

    // The module's callbacks: an empty queue would block.
    static size_t Read(void* userData, uint8_t* buffer, size_t size, TlsErrorState* state)
    {
        End& end = *static_cast<End*>(userData);
        if (end.in->empty())
        {
            TlsErrorStateRaise(state, kTlsErrorWouldBlock);
            return 0;
        }
        size_t count = 0;
        for (; count < size && !end.in->empty(); ++count)
        {
            buffer[count] = end.in->front();
            end.in->pop_front();
        }
        return count;
    }
    static size_t Write(void* userData, const uint8_t* data, size_t size, TlsErrorState*)
    {
        End& end = *static_cast<End*>(userData);
        end.out->insert(end.out->end(), data, data + size);
        return size;
    }
    // The library's own callbacks, over the same queues.
    static int Receive(void* userData, unsigned char* buffer, size_t size)
    {
        End& end = *static_cast<End*>(userData);
        if (end.in->empty())
            return MBEDTLS_ERR_SSL_WANT_READ;
        size_t count = 0;
        for (; count < size && !end.in->empty(); ++count)
        {
            buffer[count] = end.in->front();
            end.in->pop_front();
        }
        return int(count);
    }
    static int Send(void* userData, const unsigned char* data, size_t size)
    {
        End& end = *static_cast<End*>(userData);
        end.out->insert(end.out->end(), data, data + size);
        return int(size);
    }
};

struct ExplicitTrust
{
    TlsX509List* root;
};

uint32_t VerifyAgainstRoot(void* userData, TlsX509ListRef chain, TlsErrorState* state)
{
    const ExplicitTrust& trust = *static_cast<const ExplicitTrust*>(userData);
    return TlsX509VerifyExplicit(chain, reinterpret_cast<TlsX509ListRef>(trust.root), "localhost", 9, nullptr, nullptr, state);
}

void BM_ContextHandshake(benchmark::State& state)
{
    TlsErrorState error = TlsErrorStateCreate();
    TlsX509List* chain = TlsX509ListCreate(&error);
    TlsX509ListAppendPem(chain, s_ServerChain.data(), s_ServerChain.size(), &error);
    TlsKey* key = TlsKeyParsePem(s_ServerKey.data(), s_ServerKey.size(), nullptr, 0, &error);
    ExplicitTrust trust = {TlsX509ListCreate(&error)};
    TlsX509ListAppendPem(trust.root, s_Root.data(), s_Root.size(), &error);
    if (!TlsErrorStateIsOK(&error))
    {
        state.SkipWithError("the certificates do not parse");
        return;
    }
    const TlsProtocolRange range = {0, 2};
    bool failed = false;
    for (auto _ : state)
    {
        Queue toServer, toClient;
        End client = {&toClient, &toServer};
        End server = {&toServer, &toClient};
        const TlsCallbacks clientCallbacks = {&End::Read, &End::Write, &client};
        const TlsCallbacks serverCallbacks = {&End::Read, &End::Write, &server};
        TlsErrorState made = TlsErrorStateCreate();
        TlsContext* clientContext = TlsContextCreateClient(range, &clientCallbacks, "localhost", 9, &made);
        TlsContext* serverContext = TlsContextCreateServer(range, &serverCallbacks, TlsX509ListGetRef(chain, &made), TlsKeyGetRef(key, &made), &made);
        TlsContextSetVerifyCallback(clientContext, &VerifyAgainstRoot, &trust, &made);
        bool clientDone = false, serverDone = false;
        uint32_t result = ~0u;
        for (int round = 0; round < 50 && TlsErrorStateIsOK(&made) && !(clientDone && serverDone); ++round)
        {
            TlsErrorState step = TlsErrorStateCreate();
            result = TlsContextProcessHandshake(clientContext, &step);
            clientDone = step.code == kTlsErrorOK;
            failed |= step.code != kTlsErrorOK && step.code != kTlsErrorWouldBlock;
            step = TlsErrorStateCreate();
            TlsContextProcessHandshake(serverContext, &step);
            serverDone = step.code == kTlsErrorOK;
            failed |= step.code != kTlsErrorOK && step.code != kTlsErrorWouldBlock;
        }
        failed |= !clientDone || !serverDone || result != 0;
        TlsContextFree(clientContext);
        TlsContextFree(serverContext);
    }
    if (failed)
        state.SkipWithError("a handshake failed");
    TlsX509ListFree(trust.root);
    TlsKeyFree(key);
    TlsX509ListFree(chain);
}

void BM_MbedTlsHandshake(benchmark::State& state)
{
    mbedtls_x509_crt chain, root;
    mbedtls_pk_context key;
    mbedtls_x509_crt_init(&chain);
    mbedtls_x509_crt_init(&root);
    mbedtls_pk_init(&key);
    if (mbedtls_x509_crt_parse(&chain, reinterpret_cast<const unsigned char*>(s_ServerChain.c_str()), s_ServerChain.size() + 1) != 0 ||
        mbedtls_x509_crt_parse(&root, reinterpret_cast<const unsigned char*>(s_Root.c_str()), s_Root.size() + 1) != 0 ||
        mbedtls_pk_parse_key(&key, reinterpret_cast<const unsigned char*>(s_ServerKey.c_str()), s_ServerKey.size() + 1, nullptr, 0) != 0)
    {
        state.SkipWithError("the certificates do not parse");
        return;
    }
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context random;
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&random);
    bool failed = mbedtls_ctr_drbg_seed(&random, mbedtls_entropy_func, &entropy, nullptr, 0) != 0;
    for (auto _ : state)
    {
        Queue toServer, toClient;
        End client = {&toClient, &toServer};
        End server = {&toServer, &toClient};
        mbedtls_ssl_config config[2];
        mbedtls_ssl_context ssl[2];
        for (int side = 0; side < 2; ++side)
        {
            mbedtls_ssl_config_init(&config[side]);
            mbedtls_ssl_init(&ssl[side]);
            failed |= mbedtls_ssl_config_defaults(&config[side], side == 0 ? MBEDTLS_SSL_IS_CLIENT : MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                          MBEDTLS_SSL_PRESET_DEFAULT) != 0;
            mbedtls_ssl_conf_rng(&config[side], mbedtls_ctr_drbg_random, &random);
            mbedtls_ssl_conf_max_version(&config[side], MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
        }
        mbedtls_ssl_conf_authmode(&config[0], MBEDTLS_SSL_VERIFY_REQUIRED);
        mbedtls_ssl_conf_ca_chain(&config[0], &root, nullptr);
        failed |= mbedtls_ssl_conf_own_cert(&config[1], &chain, &key) != 0;
        failed |= mbedtls_ssl_setup(&ssl[0], &config[0]) != 0 || mbedtls_ssl_setup(&ssl[1], &config[1]) != 0;
        failed |= mbedtls_ssl_set_hostname(&ssl[0], "localhost") != 0;
        mbedtls_ssl_set_bio(&ssl[0], &client, &End::Send, &End::Receive, nullptr);
        mbedtls_ssl_set_bio(&ssl[1], &server, &End::Send, &End::Receive, nullptr);
        bool clientDone = false, serverDone = false;
        for (int round = 0; round < 50 && !failed && !(clientDone && serverDone); ++round)
        {
            for (int side = 0; side < 2; ++side)
            {
                bool& done = side == 0 ? clientDone : serverDone;
                if (done)
                    continue;
                const int result = mbedtls_ssl_handshake(&ssl[side]);
                done = result == 0;
                failed |= result != 0 && result != MBEDTLS_ERR_SSL_WANT_READ && result != MBEDTLS_ERR_SSL_WANT_WRITE;
            }
        }
        failed |= !clientDone || !serverDone || mbedtls_ssl_get_verify_result(&ssl[0]) != 0;
        for (int side = 0; side < 2; ++side)
        {
            mbedtls_ssl_free(&ssl[side]);
            mbedtls_ssl_config_free(&config[side]);
        }
    }
    if (failed)
        state.SkipWithError("a handshake failed");
    mbedtls_ctr_drbg_free(&random);
    mbedtls_entropy_free(&entropy);
    mbedtls_pk_free(&key);
    mbedtls_x509_crt_free(&root);
    mbedtls_x509_crt_free(&chain);
}
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    if (!ReadBundle())
    {
        std::fprintf(stderr, "could not read %s\n", kits::security::kSystemAnchorBundle);
        return 1;
    }
    const std::string certificates = KESTU_TEST_CERTIFICATES_DIR;
    if (ReadText(certificates + "/server.pem", s_ServerChain) && ReadText(certificates + "/server-key.pem", s_ServerKey) &&
        ReadText(certificates + "/root-ca.pem", s_Root))
    {
        benchmark::RegisterBenchmark("BM_ContextHandshake", &BM_ContextHandshake)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_MbedTlsHandshake", &BM_MbedTlsHandshake)->Unit(benchmark::kMicrosecond);
    }
    else
        std::fprintf(stderr, "no test certificates in %s: the handshakes are not measured\n", certificates.c_str());
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_AppendPem_Bundle", "BM_CrtParse_Bundle");
        reporter.PrintRatio("BM_ContextHandshake", "BM_MbedTlsHandshake");
    });
    return Kestu::Bench::FinishBenchmarks();
}
