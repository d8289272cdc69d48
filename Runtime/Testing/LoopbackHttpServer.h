// An HTTP/1.1 server on 127.0.0.1 for the tests of URL loading and web requests: plain, or TLS
// over Mbed TLS with a given certificate and key. It listens on an ephemeral port from
// construction until destruction, reads one request per connection (a body of either framing,
// chunks decoded) and hands it to the test's handler on the connection's own thread. Every wait
// of the server is bounded (10 s), and destruction ends every open connection, so a test never
// hangs on it. Nothing but 127.0.0.1 is ever listened on.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace loopback
{
struct Request
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    // The body came in chunks of these sizes (the last, empty one not counted).
    bool chunked = false;
    std::vector<size_t> chunkSizes;

    // The value of the first field of that name (any case); "<none>" when absent.
    std::string Field(const std::string& name) const;
};

// The connection a handler answers on.
class Connection
{
public:
    virtual ~Connection() = default;
    // The bytes as they are; false once the client is gone.
    virtual bool Send(const std::string& bytes) = 0;
    // Until the client closes the connection or the server stops (at most 10 s); true when the
    // client closed it.
    virtual bool WaitForClose() = 0;

    // A complete answer with a "Content-Length" field.
    bool Reply(int status, const std::vector<std::pair<std::string, std::string>>& fields, const std::string& body);
    bool Reply(int status, const std::string& body = std::string()) { return Reply(status, {}, body); }
};

typedef std::function<void(const Request&, Connection&)> Handler;

class Server
{
public:
    // Plain HTTP.
    explicit Server(Handler handler);
    // HTTPS with the certificate chain and key (PEM texts).
    Server(Handler handler, std::string certificatePem, std::string keyPem);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string Url(const std::string& path) const;
    // The requests read so far, in arrival order.
    std::vector<Request> Requests() const;
    size_t ConnectionCount() const;

    struct Shared;

private:
    void Start();
    void AcceptLoop();

    Handler m_Handler;
    std::string m_CertificatePem;
    std::string m_KeyPem;
    bool m_Tls = false;
    int m_Listener = -1;
    int m_Wake[2] = {-1, -1};
    uint16_t m_Port = 0;
    std::shared_ptr<Shared> m_Shared;
    std::thread m_AcceptThread;
};

// A port of 127.0.0.1 that nothing listens on (bound, then closed again).
uint16_t ClosedPort();
}
