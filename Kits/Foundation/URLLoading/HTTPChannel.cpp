#include "Kits/Foundation/URLLoading/HTTPChannel.h"
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include "Kits/Foundation/NSURLError.h"

namespace kits::foundation
{
namespace
{
std::atomic<Resolver> s_Resolver{nullptr};

std::vector<std::string> SystemResolver(const std::string& host)
{
    std::vector<std::string> addresses;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
    {
        char text[NI_MAXHOST];
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof(text), nullptr, 0, NI_NUMERICHOST) == 0 &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

void SetResolver(Resolver resolver)
{
    s_Resolver.store(resolver);
}

std::vector<std::string> ResolveHost(const std::string& host)
{
    const Resolver resolver = s_Resolver.load();
    return resolver != nullptr ? resolver(host) : SystemResolver(host);
}

struct HTTPChannel::Tls
{
    Tls()
    {
        mbedtls_ssl_init(&ssl);
        mbedtls_ssl_config_init(&config);
        mbedtls_ctr_drbg_init(&random);
        mbedtls_entropy_init(&entropy);
    }
    ~Tls()
    {
        mbedtls_ssl_free(&ssl);
        mbedtls_ssl_config_free(&config);
        mbedtls_ctr_drbg_free(&random);
        mbedtls_entropy_free(&entropy);
    }

    mbedtls_ssl_context ssl;
    mbedtls_ssl_config config;
    mbedtls_ctr_drbg_context random;
    mbedtls_entropy_context entropy;
    int socket = -1;
};

namespace
{
int TlsSend(void* context, const unsigned char* bytes, size_t length)
{
    const ssize_t sent = ::send(*static_cast<int*>(context), bytes, length, MSG_NOSIGNAL);
    if (sent >= 0)
        return int(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? MBEDTLS_ERR_SSL_WANT_WRITE : MBEDTLS_ERR_NET_SEND_FAILED;
}

int TlsReceive(void* context, unsigned char* bytes, size_t length)
{
    const ssize_t received = ::recv(*static_cast<int*>(context), bytes, length, 0);
    if (received >= 0)
        return int(received);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? MBEDTLS_ERR_SSL_WANT_READ : MBEDTLS_ERR_NET_RECV_FAILED;
}
}

HTTPChannel::HTTPChannel() = default;

HTTPChannel::~HTTPChannel()
{
    m_Tls.reset();
    setSocket(-1);
}

void HTTPChannel::setSocket(int socket)
{
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    if (m_Socket >= 0)
        ::close(m_Socket);
    m_Socket = socket;
}

void HTTPChannel::shutdown()
{
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    m_Shutdown.store(true);
    if (m_Socket >= 0)
        ::shutdown(m_Socket, SHUT_RDWR);
}

HTTPChannel::Wait HTTPChannel::waitFor(short events, double deadline)
{
    for (;;)
    {
        if (m_Shutdown.load())
            return Wait::Failed;
        const double remaining = deadline - Now();
        if (remaining <= 0.0)
            return Wait::TimedOut;
        pollfd entry = {m_Socket, events, 0};
        const int ready = ::poll(&entry, 1, int(std::min(remaining * 1000.0 + 1.0, 60000.0)));
        if (ready < 0 && errno != EINTR)
            return Wait::Failed;
        if (ready > 0)
            return m_Shutdown.load() ? Wait::Failed : Wait::Ready;
    }
}

NSInteger HTTPChannel::connect(const std::string& host, uint16_t port, double timeout)
{
    const std::vector<std::string> addresses = ResolveHost(host);
    if (addresses.empty())
        return NSURLErrorCannotFindHost;
    bool timedOut = false;
    const double deadline = Now() + timeout;
    for (const std::string& address : addresses)
    {
        addrinfo hints = {};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0)
            continue;
        const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            freeaddrinfo(found);
            continue;
        }
        setSocket(fd);
        if (m_Shutdown.load())
        {
            freeaddrinfo(found);
            return NSURLErrorCancelled;
        }
        const int connected = ::connect(fd, found->ai_addr, found->ai_addrlen);
        freeaddrinfo(found);
        if (connected != 0 && errno != EINPROGRESS)
            continue;
        if (connected != 0)
        {
            const Wait wait = waitFor(POLLOUT, deadline);
            if (wait == Wait::TimedOut)
            {
                timedOut = true;
                break;
            }
            int error = 0;
            socklen_t size = sizeof(error);
            if (wait != Wait::Ready || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
                continue;
        }
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        return 0;
    }
    setSocket(-1);
    return timedOut ? NSURLErrorTimedOut : NSURLErrorCannotConnectToHost;
}

NSInteger HTTPChannel::startTLS(const std::string& serverName, double timeout)
{
    m_Tls = std::make_unique<Tls>();
    Tls& tls = *m_Tls;
    tls.socket = m_Socket;
    static const char kPersonalisation[] = "kits URL loading";
    if (mbedtls_ctr_drbg_seed(&tls.random, mbedtls_entropy_func, &tls.entropy, reinterpret_cast<const unsigned char*>(kPersonalisation), sizeof(kPersonalisation)) != 0 ||
        mbedtls_ssl_config_defaults(&tls.config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0)
        return NSURLErrorSecureConnectionFailed;
    // Trust is the trust evaluation's decision, made on the chain once the handshake is done.
    mbedtls_ssl_conf_authmode(&tls.config, MBEDTLS_SSL_VERIFY_NONE);
    mbedtls_ssl_conf_min_version(&tls.config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_rng(&tls.config, mbedtls_ctr_drbg_random, &tls.random);
    if (mbedtls_ssl_setup(&tls.ssl, &tls.config) != 0 || mbedtls_ssl_set_hostname(&tls.ssl, serverName.c_str()) != 0)
        return NSURLErrorSecureConnectionFailed;
    mbedtls_ssl_set_bio(&tls.ssl, &tls.socket, &TlsSend, &TlsReceive, nullptr);
    const double deadline = Now() + timeout;
    for (;;)
    {
        const int result = mbedtls_ssl_handshake(&tls.ssl);
        if (result == 0)
            return 0;
        if (result != MBEDTLS_ERR_SSL_WANT_READ && result != MBEDTLS_ERR_SSL_WANT_WRITE)
            return NSURLErrorSecureConnectionFailed;
        const Wait wait = waitFor(result == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT, deadline);
        if (wait == Wait::TimedOut)
            return NSURLErrorTimedOut;
        if (wait == Wait::Failed)
            return NSURLErrorSecureConnectionFailed;
    }
}

std::vector<std::vector<uint8_t>> HTTPChannel::peerCertificates() const
{
    std::vector<std::vector<uint8_t>> certificates;
    if (!m_Tls)
        return certificates;
    for (const mbedtls_x509_crt* node = mbedtls_ssl_get_peer_cert(&m_Tls->ssl); node != nullptr && node->raw.p != nullptr; node = node->next)
        certificates.emplace_back(node->raw.p, node->raw.p + node->raw.len);
    return certificates;
}

NSInteger HTTPChannel::send(const void* bytes, size_t length, double timeout)
{
    const uint8_t* next = static_cast<const uint8_t*>(bytes);
    double deadline = Now() + timeout;
    while (length != 0)
    {
        if (m_Shutdown.load())
            return NSURLErrorNetworkConnectionLost;
        ptrdiff_t sent;
        short waitEvents = POLLOUT;
        if (m_Tls)
        {
            const int result = mbedtls_ssl_write(&m_Tls->ssl, next, length);
            if (result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE)
            {
                sent = 0;
                waitEvents = result == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT;
            }
            else if (result < 0)
                return NSURLErrorNetworkConnectionLost;
            else
                sent = result;
        }
        else
        {
            sent = ::send(m_Socket, next, length, MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return NSURLErrorNetworkConnectionLost;
            sent = std::max<ptrdiff_t>(sent, 0);
        }
        if (sent > 0)
        {
            next += sent;
            length -= size_t(sent);
            deadline = Now() + timeout;
            continue;
        }
        const Wait wait = waitFor(waitEvents, deadline);
        if (wait == Wait::TimedOut)
            return NSURLErrorTimedOut;
        if (wait == Wait::Failed)
            return NSURLErrorNetworkConnectionLost;
    }
    return 0;
}

bool HTTPChannel::readable()
{
    if (m_Tls && mbedtls_ssl_get_bytes_avail(&m_Tls->ssl) != 0)
        return true;
    pollfd entry = {m_Socket, POLLIN, 0};
    return !m_Shutdown.load() && ::poll(&entry, 1, 0) > 0;
}

ptrdiff_t HTTPChannel::receive(void* buffer, size_t capacity, double timeout)
{
    const double deadline = Now() + timeout;
    for (;;)
    {
        if (m_Shutdown.load())
            return NSURLErrorNetworkConnectionLost;
        short waitEvents = POLLIN;
        if (m_Tls)
        {
            const int result = mbedtls_ssl_read(&m_Tls->ssl, static_cast<unsigned char*>(buffer), capacity);
            if (result > 0)
                return result;
            if (result == 0 || result == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
                return 0;
            if (result != MBEDTLS_ERR_SSL_WANT_READ && result != MBEDTLS_ERR_SSL_WANT_WRITE)
                return NSURLErrorNetworkConnectionLost;
            waitEvents = result == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT;
        }
        else
        {
            const ssize_t received = ::recv(m_Socket, buffer, capacity, 0);
            if (received >= 0)
                return received;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return NSURLErrorNetworkConnectionLost;
        }
        const Wait wait = waitFor(waitEvents, deadline);
        if (wait == Wait::TimedOut)
            return NSURLErrorTimedOut;
        if (wait == Wait::Failed)
            return NSURLErrorNetworkConnectionLost;
    }
}
}
