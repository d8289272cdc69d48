#include "Runtime/Testing/LoopbackHttpServer.h"
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback
{
namespace
{
constexpr int kWaitMs = 10000;
constexpr size_t kMaxHeadBytes = 65536;

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

struct Server::Shared
{
    mutable std::mutex mutex;
    std::vector<Request> requests;
    std::vector<int> open;
    // The connections' threads; finished ones are joined as new connections come.
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers;
    std::atomic<bool> stopping{false};
    size_t connections = 0;
};

std::string Request::Field(const std::string& name) const
{
    for (const auto& field : fields)
    {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0)
            return field.second;
    }
    return "<none>";
}

bool Connection::Reply(int status, const std::vector<std::pair<std::string, std::string>>& fields, const std::string& body)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    for (const auto& field : fields)
        head += field.first + ": " + field.second + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return Send(head + body);
}

namespace
{
int SocketSend(void* context, const unsigned char* bytes, size_t length)
{
    const ssize_t sent = ::send(*static_cast<int*>(context), bytes, length, MSG_NOSIGNAL);
    if (sent >= 0)
        return int(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? MBEDTLS_ERR_SSL_WANT_WRITE : MBEDTLS_ERR_SSL_INTERNAL_ERROR;
}

int SocketReceive(void* context, unsigned char* bytes, size_t length)
{
    const ssize_t received = ::recv(*static_cast<int*>(context), bytes, length, 0);
    if (received >= 0)
        return int(received);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? MBEDTLS_ERR_SSL_WANT_READ : MBEDTLS_ERR_SSL_INTERNAL_ERROR;
}

// One accepted connection, plain or TLS, on a non-blocking socket.
class ServedConnection : public Connection
{
public:
    ServedConnection(int socket, Server::Shared& shared) : m_Socket(socket), m_Shared(shared)
    {
        mbedtls_ssl_init(&m_Ssl);
        mbedtls_ssl_config_init(&m_Config);
        mbedtls_ctr_drbg_init(&m_Random);
        mbedtls_entropy_init(&m_Entropy);
        mbedtls_x509_crt_init(&m_Certificate);
        mbedtls_pk_init(&m_Key);
    }
    ~ServedConnection() override
    {
        mbedtls_ssl_free(&m_Ssl);
        mbedtls_ssl_config_free(&m_Config);
        mbedtls_ctr_drbg_free(&m_Random);
        mbedtls_entropy_free(&m_Entropy);
        mbedtls_x509_crt_free(&m_Certificate);
        mbedtls_pk_free(&m_Key);
    }

    bool StartTls(const std::string& certificatePem, const std::string& keyPem)
    {
        m_Tls = true;
        if (mbedtls_x509_crt_parse(&m_Certificate, reinterpret_cast<const unsigned char*>(certificatePem.c_str()), certificatePem.size() + 1) != 0 ||
            mbedtls_pk_parse_key(&m_Key, reinterpret_cast<const unsigned char*>(keyPem.c_str()), keyPem.size() + 1, nullptr, 0) != 0 ||
            mbedtls_ctr_drbg_seed(&m_Random, mbedtls_entropy_func, &m_Entropy, nullptr, 0) != 0 ||
            mbedtls_ssl_config_defaults(&m_Config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0)
            return false;
        mbedtls_ssl_conf_rng(&m_Config, mbedtls_ctr_drbg_random, &m_Random);
        if (mbedtls_ssl_conf_own_cert(&m_Config, &m_Certificate, &m_Key) != 0 || mbedtls_ssl_setup(&m_Ssl, &m_Config) != 0)
            return false;
        mbedtls_ssl_set_bio(&m_Ssl, &m_Socket, &SocketSend, &SocketReceive, nullptr);
        const double deadline = NowMs() + kWaitMs;
        for (;;)
        {
            const int result = mbedtls_ssl_handshake(&m_Ssl);
            if (result == 0)
                return true;
            if ((result != MBEDTLS_ERR_SSL_WANT_READ && result != MBEDTLS_ERR_SSL_WANT_WRITE) ||
                !Wait(result == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT, deadline))
                return false;
        }
    }

    // The bytes read, 0 at the client's end, -1 on a failure or a wait past the deadline.
    ptrdiff_t Read(void* buffer, size_t capacity, double deadline)
    {
        for (;;)
        {
            short events = POLLIN;
            if (m_Tls)
            {
                const int result = mbedtls_ssl_read(&m_Ssl, static_cast<unsigned char*>(buffer), capacity);
                if (result > 0)
                    return result;
                if (result == 0 || result == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
                    return 0;
                if (result != MBEDTLS_ERR_SSL_WANT_READ && result != MBEDTLS_ERR_SSL_WANT_WRITE)
                    return -1;
                events = result == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT;
            }
            else
            {
                const ssize_t received = ::recv(m_Socket, buffer, capacity, 0);
                if (received >= 0)
                    return received;
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return -1;
            }
            if (!Wait(events, deadline))
                return -1;
        }
    }

    bool Send(const std::string& bytes) override
    {
        const double deadline = NowMs() + kWaitMs;
        size_t done = 0;
        while (done < bytes.size())
        {
            const unsigned char* next = reinterpret_cast<const unsigned char*>(bytes.data()) + done;
            const size_t left = bytes.size() - done;
            short events = POLLOUT;
            if (m_Tls)
            {
                const int result = mbedtls_ssl_write(&m_Ssl, next, left);
                if (result > 0)
                {
                    done += size_t(result);
                    continue;
                }
                if (result != MBEDTLS_ERR_SSL_WANT_READ && result != MBEDTLS_ERR_SSL_WANT_WRITE)
                    return false;
                events = result == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT;
            }
            else
            {
                const ssize_t sent = ::send(m_Socket, next, left, MSG_NOSIGNAL);
                if (sent > 0)
                {
                    done += size_t(sent);
                    continue;
                }
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
            }
            if (!Wait(events, deadline))
                return false;
        }
        return true;
    }

    bool WaitForClose() override
    {
        const double deadline = NowMs() + kWaitMs;
        char scratch[4096];
        ptrdiff_t read;
        while ((read = Read(scratch, sizeof(scratch), deadline)) > 0)
        {
        }
        return read == 0;
    }

    void Close()
    {
        if (m_Tls)
            mbedtls_ssl_close_notify(&m_Ssl);
    }

    // The request, or false when the client sent none it could finish.
    bool ReadRequest(Request& request)
    {
        const double deadline = NowMs() + kWaitMs;
        size_t headEnd;
        while ((headEnd = m_Buffered.find("\r\n\r\n")) == std::string::npos)
        {
            if (m_Buffered.size() > kMaxHeadBytes || !Fill(deadline))
                return false;
        }
        const std::string head = m_Buffered.substr(0, headEnd);
        m_Buffered.erase(0, headEnd + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos)
            return false;
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        while (lineEnd != std::string::npos)
        {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                return false;
            size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ')
                ++valueStart;
            request.fields.emplace_back(line.substr(0, colon), line.substr(valueStart));
        }
        if (request.Field("Transfer-Encoding").find("chunked") != std::string::npos)
        {
            request.chunked = true;
            for (;;)
            {
                std::string line;
                if (!ReadLine(line, deadline))
                    return false;
                const size_t size = std::strtoul(line.c_str(), nullptr, 16);
                if (size == 0)
                    break;
                if (!ReadBytes(size + 2, deadline))
                    return false;
                request.body += m_Buffered.substr(0, size);
                request.chunkSizes.push_back(size);
                m_Buffered.erase(0, size + 2);
            }
            std::string trailer;
            do
            {
                if (!ReadLine(trailer, deadline))
                    return false;
            } while (!trailer.empty());
            return true;
        }
        const std::string length = request.Field("Content-Length");
        if (length != "<none>")
        {
            const size_t size = std::strtoul(length.c_str(), nullptr, 10);
            if (!ReadBytes(size, deadline))
                return false;
            request.body = m_Buffered.substr(0, size);
            m_Buffered.erase(0, size);
        }
        return true;
    }

private:
    bool Wait(short events, double deadline)
    {
        for (;;)
        {
            if (m_Shared.stopping.load())
                return false;
            const double remaining = deadline - NowMs();
            if (remaining <= 0.0)
                return false;
            pollfd entry = {m_Socket, events, 0};
            const int ready = ::poll(&entry, 1, int(std::min(remaining, 100.0)) + 1);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }
    bool Fill(double deadline)
    {
        char chunk[16384];
        const ptrdiff_t count = Read(chunk, sizeof(chunk), deadline);
        if (count <= 0)
            return false;
        m_Buffered.append(chunk, size_t(count));
        return true;
    }
    bool ReadBytes(size_t count, double deadline)
    {
        while (m_Buffered.size() < count)
        {
            if (!Fill(deadline))
                return false;
        }
        return true;
    }
    bool ReadLine(std::string& line, double deadline)
    {
        size_t end;
        while ((end = m_Buffered.find("\r\n")) == std::string::npos)
        {
            if (m_Buffered.size() > kMaxHeadBytes || !Fill(deadline))
                return false;
        }
        line = m_Buffered.substr(0, end);
        m_Buffered.erase(0, end + 2);
        return true;
    }

    int m_Socket;
    Server::Shared& m_Shared;
    bool m_Tls = false;
    std::string m_Buffered;
    mbedtls_ssl_context m_Ssl;
    mbedtls_ssl_config m_Config;
    mbedtls_ctr_drbg_context m_Random;
    mbedtls_entropy_context m_Entropy;
    mbedtls_x509_crt m_Certificate;
    mbedtls_pk_context m_Key;
};
}

Server::Server(Handler handler) : m_Handler(std::move(handler)), m_Shared(std::make_shared<Shared>())
{
    Start();
}

Server::Server(Handler handler, std::string certificatePem, std::string keyPem)
    : m_Handler(std::move(handler))
    , m_CertificatePem(std::move(certificatePem))
    , m_KeyPem(std::move(keyPem))
    , m_Tls(true)
    , m_Shared(std::make_shared<Shared>())
{
    Start();
}

void Server::Start()
{
    m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (m_Listener < 0 || ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_Listener, 64) != 0 ||
        ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::pipe2(m_Wake, O_CLOEXEC) != 0)
        return;
    m_Port = ntohs(address.sin_port);
    m_AcceptThread = std::thread(&Server::AcceptLoop, this);
}

Server::~Server()
{
    m_Shared->stopping.store(true);
    if (m_Wake[1] >= 0)
    {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_Wake[1], &wake, 1);
    }
    if (m_AcceptThread.joinable())
        m_AcceptThread.join();
    std::vector<Shared::Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        for (const int socket : m_Shared->open)
            ::shutdown(socket, SHUT_RDWR);
        workers = std::move(m_Shared->workers);
    }
    for (Shared::Worker& worker : workers)
        worker.thread.join();
    for (const int descriptor : {m_Listener, m_Wake[0], m_Wake[1]})
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

void Server::AcceptLoop()
{
    for (;;)
    {
        pollfd entries[2] = {{m_Listener, POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0 && errno != EINTR)
            return;
        if (entries[1].revents != 0 || m_Shared->stopping.load())
            return;
        if ((entries[0].revents & POLLIN) == 0)
            continue;
        const int socket = ::accept4(m_Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::vector<Shared::Worker> finished;
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        for (size_t i = 0; i < m_Shared->workers.size();)
        {
            if (m_Shared->workers[i].done->load())
            {
                finished.push_back(std::move(m_Shared->workers[i]));
                m_Shared->workers[i] = std::move(m_Shared->workers.back());
                m_Shared->workers.pop_back();
            }
            else
                ++i;
        }
        for (Shared::Worker& worker : finished)
            worker.thread.join();
        m_Shared->open.push_back(socket);
        ++m_Shared->connections;
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, socket, done, shared = m_Shared] {
            {
                ServedConnection connection(socket, *shared);
                Request request;
                if ((!m_Tls || connection.StartTls(m_CertificatePem, m_KeyPem)) && connection.ReadRequest(request))
                {
                    {
                        std::lock_guard<std::mutex> requestsLock(shared->mutex);
                        shared->requests.push_back(request);
                    }
                    m_Handler(request, connection);
                    connection.Close();
                }
            }
            std::lock_guard<std::mutex> openLock(shared->mutex);
            std::erase(shared->open, socket);
            ::close(socket);
            done->store(true);
        });
        m_Shared->workers.push_back(Shared::Worker{std::move(thread), done});
    }
}

std::string Server::Url(const std::string& path) const
{
    return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<Request> Server::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    return m_Shared->requests;
}

size_t Server::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    return m_Shared->connections;
}

uint16_t ClosedPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    uint16_t port = 0;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket);
    return port;
}
}
