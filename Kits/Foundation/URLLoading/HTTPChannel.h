// The byte channel under a URL connection: a TCP connection to the first address of the host
// that answers (names go through the resolver, which a test may replace), with TLS over Mbed TLS
// for https. The TLS layer checks no certificate itself: the connection hands the server's chain
// to the trust evaluation. Every wait is bounded by the timeout it is given (an idle timeout);
// shutdown, from any thread, ends every wait at once. One thread uses a channel, apart from
// shutdown.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Kits/Foundation/NSObject.h"

namespace kits::foundation
{
// The addresses of a host name as numeric text (IPv4 or IPv6); none when the name is unknown.
typedef std::vector<std::string> (*Resolver)(const std::string& host);
// Every later connection resolves its host through the function; null restores the system's.
void SetResolver(Resolver resolver);
std::vector<std::string> ResolveHost(const std::string& host);

class HTTPChannel
{
public:
    HTTPChannel();
    ~HTTPChannel();
    HTTPChannel(const HTTPChannel&) = delete;
    HTTPChannel& operator=(const HTTPChannel&) = delete;

    // 0, or NSURLErrorCannotFindHost, NSURLErrorCannotConnectToHost or NSURLErrorTimedOut.
    NSInteger connect(const std::string& host, uint16_t port, double timeout);
    // 0, or NSURLErrorSecureConnectionFailed or NSURLErrorTimedOut.
    NSInteger startTLS(const std::string& serverName, double timeout);
    // After startTLS: the server's certificates as DER, leaf first.
    std::vector<std::vector<uint8_t>> peerCertificates() const;
    // 0, or NSURLErrorNetworkConnectionLost, NSURLErrorTimedOut or NSURLErrorSecureConnectionFailed.
    NSInteger send(const void* bytes, size_t length, double timeout);
    // The bytes read (above 0), 0 at the peer's end, or one of the (negative) error codes of send.
    ptrdiff_t receive(void* buffer, size_t capacity, double timeout);
    // Whether a receive would find bytes (or the end) without waiting.
    bool readable();
    void shutdown();

    struct Tls;

private:
    enum class Wait
    {
        Ready,
        TimedOut,
        Failed,
    };
    Wait waitFor(short events, double deadline);
    void setSocket(int socket);

    // Changed under the mutex, which shutdown takes too, so that it never touches a closed one.
    std::mutex m_SocketMutex;
    int m_Socket = -1;
    std::atomic<bool> m_Shutdown{false};
    std::unique_ptr<Tls> m_Tls;
};
}
