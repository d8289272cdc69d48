// Web requests against plain anchors:
//   BM_FileGet_Chain      a file:// GET of 1 MiB through the request's step chain (background
//                         jobs, the local-file transport, a buffer download handler)
//   BM_FileGet_Fread      fopen/fread of the same file in the transport's 32 KiB reads into a
//                         buffer reserved to the file's length (the anchor)
//   BM_Header_Set         SetRequestHeader of a 64-byte value (name and value validation, the
//                         forbidden-name test, replacing the stored value)
//   BM_Header_ByteLoop    one pass over the same name and value bytes testing each for printable
//                         ASCII (the anchor)
//   BM_LoopbackGet_Chain  an http GET of 1 MiB from a server on 127.0.0.1 through the request's
//                         chain, the URL-loading transport, the shell's connection delegate and
//                         the URL-loading stand-in
//   BM_LoopbackGet_Socket the same GET from the same server as a blocking POSIX-socket loop:
//                         connect, send the request, read into a buffer reserved to the length
//                         until the server closes (the anchor)
// The file sits in the page cache. After the run one line per pair: "ratio engine / anchor = x"
// (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include "Kits/Foundation/NSLog.h"
#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LoopbackHttpServer.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
constexpr size_t kFileSize = 1 << 20;
constexpr size_t kReadSize = 32768;
const char kHeaderName[] = "X-Custom-Header";
const char kHeaderValue[] = "text/plain; charset=utf-8; q=0.9, application/json; version=12345";
std::string s_Path;
loopback::Server* s_Server = nullptr;

bool MakeFile(const TemporaryFolder& folder)
{
    if (folder.Path().empty())
        return false;
    s_Path = folder / "body.bin";
    FILE* file = std::fopen(s_Path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::vector<char> bytes(kFileSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 7);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void BM_FileGet_Chain(benchmark::State& state)
{
    const std::string url = "file://" + s_Path;
    for (auto _ : state)
    {
        KestuWebRequest* request = CreateKestuWebRequest();
        request->SetUrl(url.c_str());
        DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
        request->SetDownloadHandler(download);
        request->Begin();
        while (!request->IsDone())
            std::this_thread::yield();
        if (download->GetDataSize() != kFileSize)
            state.SkipWithError("short body");
        download->Release();
        request->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_FileGet_Fread(benchmark::State& state)
{
    std::vector<char> chunk(kReadSize);
    for (auto _ : state)
    {
        FILE* file = std::fopen(s_Path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long length = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::vector<char> body;
        body.reserve(size_t(length));
        size_t read = 0;
        while ((read = std::fread(chunk.data(), 1, chunk.size(), file)) != 0)
            body.insert(body.end(), chunk.data(), chunk.data() + read);
        std::fclose(file);
        if (body.size() != kFileSize)
            state.SkipWithError("short body");
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_Header_Set(benchmark::State& state)
{
    KestuWebRequest* request = CreateKestuWebRequest();
    for (auto _ : state)
        benchmark::DoNotOptimize(request->SetRequestHeader(kHeaderName, kHeaderValue, true));
    request->Release();
}

void BM_Header_ByteLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        bool valid = true;
        for (const char* text : {kHeaderName, kHeaderValue})
        {
            benchmark::DoNotOptimize(text);
            for (const char* c = text; *c != 0; ++c)
                valid &= static_cast<unsigned char>(*c) >= 0x20 && static_cast<unsigned char>(*c) < 0x7F;
        }
        benchmark::DoNotOptimize(valid);
    }
}

void BM_LoopbackGet_Chain(benchmark::State& state)
{
    const std::string url = s_Server->Url("/body.bin");
    for (auto _ : state)
    {
        KestuWebRequest* request = CreateKestuWebRequest();
        request->SetUrl(url.c_str());
        DownloadHandlerBuffer* download = CreateDownloadHandlerBuffer();
        request->SetDownloadHandler(download);
        request->Begin();
        while (!request->IsDone())
            std::this_thread::yield();
        if (download->GetDataSize() != kFileSize || request->GetError() != kWebErrorOK)
            state.SkipWithError("short body");
        download->Release();
        request->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_LoopbackGet_Socket(benchmark::State& state)
{
    const std::string head = "GET /body.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::vector<char> chunk(65536);
    for (auto _ : state)
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(s_Server->Port());
        const int noDelay = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::send(socket, head.data(), head.size(), MSG_NOSIGNAL) != ssize_t(head.size()))
            state.SkipWithError("no connection");
        std::vector<char> received;
        received.reserve(kFileSize + 4096);
        ssize_t count;
        while ((count = ::recv(socket, chunk.data(), chunk.size(), 0)) > 0)
            received.insert(received.end(), chunk.data(), chunk.data() + count);
        ::close(socket);
        if (received.size() < kFileSize)
            state.SkipWithError("short body");
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

BENCHMARK(BM_FileGet_Chain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileGet_Fread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Header_Set);
BENCHMARK(BM_Header_ByteLoop);
BENCHMARK(BM_LoopbackGet_Chain)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoopbackGet_Socket)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    const TemporaryFolder folder("kestu-bench-web");
    if (!MakeFile(folder))
    {
        std::fprintf(stderr, "could not create the benchmark file\n");
        return 1;
    }
    RuntimeInitialize();
    InitializeJobSystem();
    KestuWebRequestManager::Get()->Initialize();
    // The shell's warning about plain http, once per request, stays out of the report.
    NSLogSetCaptureHook([](const char*) {});
    std::string body(kFileSize, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + 7);
    loopback::Server server([&body](const loopback::Request&, loopback::Connection& connection) { connection.Reply(200, body); });
    s_Server = &server;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_FileGet_Chain", "BM_FileGet_Fread");
        reporter.PrintRatio("BM_Header_Set", "BM_Header_ByteLoop");
        reporter.PrintRatio("BM_LoopbackGet_Chain", "BM_LoopbackGet_Socket");
    });
    s_Server = nullptr;
    KestuWebRequestManager::Get()->Shutdown();
    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
