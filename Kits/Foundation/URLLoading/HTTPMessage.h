// HTTP/1.1 messages of the URL-loading stand-in: the request head it writes, the framing of a
// streamed body in chunks, and an incremental parser of responses. The parser reads untrusted
// bytes: a line longer than the line limit, more header fields than the field limit, a malformed
// status line, field, chunk size or length, or a body length above the length limit stop it with
// an error; every call consumes the bytes it is given and does work bounded by their count.
// Interim answers (1xx other than 101) are skipped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kits::foundation
{
typedef std::vector<std::pair<std::string, std::string>> HTTPFields;

// "<method> <target> HTTP/1.1", the fields, then an empty line.
std::string BuildHTTPRequestHead(const std::string& method, const std::string& target, const HTTPFields& fields);
// One chunk of a chunked body ("<hex size>\r\n<bytes>\r\n"); the last chunk for no bytes.
std::string FrameHTTPChunk(const void* bytes, size_t length);

class HTTPResponseParser
{
public:
    static constexpr size_t kMaxLineLength = 8192;
    static constexpr size_t kMaxFields = 100;
    static constexpr uint64_t kMaxBodyLength = uint64_t(1) << 40;

    class Events
    {
    public:
        virtual ~Events() = default;
        // Once the status line and the fields of the final answer are read.
        virtual void onHead(int status, const HTTPFields& fields) = 0;
        virtual void onBody(const uint8_t* bytes, size_t length) = 0;
    };

    // A response to HEAD has no body whatever its fields say.
    explicit HTTPResponseParser(bool headRequest = false) : m_HeadRequest(headRequest) {}

    // Consumes the bytes; false once the message is malformed (error() says why).
    bool feed(const uint8_t* bytes, size_t length, Events& events);
    // The peer closed the connection: a body that runs to the close ends here. False when the
    // message is incomplete.
    bool finish();

    bool isComplete() const { return m_State == State::Complete; }
    bool hasHead() const { return m_HeadDone; }
    const std::string& error() const { return m_Error; }
    int status() const { return m_Status; }
    // The body's announced length; -1 when chunked or until the close.
    int64_t contentLength() const { return m_Framing == Framing::Length ? int64_t(m_Remaining + m_BodyRead) : -1; }

private:
    enum class State
    {
        StatusLine,
        Fields,
        Body,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        Complete,
        Failed,
    };
    enum class Framing
    {
        None,
        Length,
        Chunked,
        UntilClose,
    };

    bool fail(const char* reason);
    // Takes the next line into m_Line; false while it is not complete.
    bool takeLine(const uint8_t*& bytes, const uint8_t* end);
    bool parseStatusLine();
    bool parseField(HTTPFields& fields);
    bool startBody(Events& events);
    bool parseChunkSize();

    State m_State = State::StatusLine;
    Framing m_Framing = Framing::None;
    bool m_HeadRequest;
    bool m_HeadDone = false;
    bool m_LineDone = false;
    int m_Status = 0;
    size_t m_FieldCount = 0;
    uint64_t m_Remaining = 0;
    uint64_t m_BodyRead = 0;
    std::string m_Line;
    HTTPFields m_Fields;
    std::string m_Error;
};
}
