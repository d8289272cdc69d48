// The TLS module against Mbed TLS itself:
//   BM_AppendPem_Bundle   TlsX509ListAppendPem of the system's CA bundle into a new list (block
//                         search, Base64 decoding into one scratch buffer, a DER parse a block)
//   BM_CrtParse_Bundle    mbedtls_x509_crt_parse of the same text into a new chain (the anchor)
// The bundle is read once. After the run one line per pair: "ratio engine / anchor = x" (above
// 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <mbedtls/x509_crt.h>
#include <cstdio>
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
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintRatio("BM_AppendPem_Bundle", "BM_CrtParse_Bundle"); });
    return Kestu::Bench::FinishBenchmarks();
}
