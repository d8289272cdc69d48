#include "Kits/Foundation/URLLoading/HTTPMessage.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace kits::foundation
{
namespace
{
bool IsTokenCharacter(unsigned char c)
{
    return c > 0x20 && c < 0x7F && std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

std::string Trimmed(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}
}

std::string BuildHTTPRequestHead(const std::string& method, const std::string& target, const HTTPFields& fields)
{
    std::string head = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& field : fields)
        head += field.first + ": " + field.second + "\r\n";
    head += "\r\n";
    return head;
}

std::string FrameHTTPChunk(const void* bytes, size_t length)
{
    char size[32];
    std::snprintf(size, sizeof(size), "%zx\r\n", length);
    std::string chunk = size;
    if (length == 0)
        return chunk + "\r\n";
    chunk.append(static_cast<const char*>(bytes), length);
    chunk += "\r\n";
    return chunk;
}

bool HTTPResponseParser::fail(const char* reason)
{
    if (m_State != State::Failed)
        m_Error = reason;
    m_State = State::Failed;
    return false;
}

bool HTTPResponseParser::takeLine(const uint8_t*& bytes, const uint8_t* end)
{
    if (m_LineDone)
    {
        m_Line.clear();
        m_LineDone = false;
    }
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(bytes, '\n', size_t(end - bytes)));
    const uint8_t* stop = newline != nullptr ? newline : end;
    if (m_Line.size() + size_t(stop - bytes) > kMaxLineLength)
        return fail("a line of the response is too long");
    m_Line.append(reinterpret_cast<const char*>(bytes), size_t(stop - bytes));
    bytes = newline != nullptr ? newline + 1 : end;
    if (newline == nullptr)
        return false;
    if (!m_Line.empty() && m_Line.back() == '\r')
        m_Line.pop_back();
    m_LineDone = true;
    return true;
}

bool HTTPResponseParser::parseStatusLine()
{
    // HTTP/1.x SP 3DIGIT [SP reason]
    const std::string& line = m_Line;
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[7] < '0' || line[7] > '9' || line[8] != ' ')
        return fail("the status line is malformed");
    int status = 0;
    for (size_t i = 9; i < 12; ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            return fail("the status code is malformed");
        status = status * 10 + (line[i] - '0');
    }
    if (status < 100 || (line.size() > 12 && line[12] != ' '))
        return fail("the status code is malformed");
    m_Status = status;
    return true;
}

bool HTTPResponseParser::parseField(HTTPFields& fields)
{
    if (++m_FieldCount > kMaxFields)
        return fail("the response has too many header fields");
    const std::string& line = m_Line;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return fail("a header field is malformed");
    for (size_t i = 0; i < colon; ++i)
    {
        if (!IsTokenCharacter(static_cast<unsigned char>(line[i])))
            return fail("a header field name is malformed");
    }
    for (size_t i = colon + 1; i < line.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return fail("a header field value holds a control character");
    }
    fields.emplace_back(line.substr(0, colon), Trimmed(line, colon + 1, line.size()));
    return true;
}

bool HTTPResponseParser::startBody(Events& events)
{
    m_HeadDone = true;
    bool chunked = false;
    bool hasLength = false;
    uint64_t length = 0;
    for (const auto& field : m_Fields)
    {
        if (strcasecmp(field.first.c_str(), "Transfer-Encoding") == 0)
        {
            // The last coding decides; only "chunked" is understood.
            const size_t comma = field.second.rfind(',');
            const std::string last = Trimmed(field.second, comma == std::string::npos ? 0 : comma + 1, field.second.size());
            if (strcasecmp(last.c_str(), "chunked") != 0)
                return fail("the response uses a transfer coding other than chunked");
            chunked = true;
        }
        else if (strcasecmp(field.first.c_str(), "Content-Length") == 0)
        {
            const std::string& value = field.second;
            if (value.empty() || value.size() > 13)
                return fail("the content length is malformed or too large");
            uint64_t parsed = 0;
            for (const char c : value)
            {
                if (c < '0' || c > '9')
                    return fail("the content length is malformed or too large");
                parsed = parsed * 10 + uint64_t(c - '0');
            }
            if (parsed > kMaxBodyLength || (hasLength && parsed != length))
                return fail("the content length is malformed or too large");
            hasLength = true;
            length = parsed;
        }
    }
    events.onHead(m_Status, m_Fields);
    if (m_HeadRequest || m_Status == 204 || m_Status == 304 || m_Status < 200)
    {
        m_State = State::Complete;
        return true;
    }
    if (chunked)
    {
        m_Framing = Framing::Chunked;
        m_State = State::ChunkSize;
    }
    else if (hasLength)
    {
        m_Framing = Framing::Length;
        m_Remaining = length;
        m_State = length == 0 ? State::Complete : State::Body;
    }
    else
    {
        m_Framing = Framing::UntilClose;
        m_State = State::Body;
    }
    return true;
}

bool HTTPResponseParser::parseChunkSize()
{
    const size_t end = std::min(m_Line.find(';'), m_Line.size());
    const std::string digits = Trimmed(m_Line, 0, end);
    if (digits.empty() || digits.size() > 11)
        return fail("a chunk size is malformed or too large");
    uint64_t size = 0;
    for (const char c : digits)
    {
        const int value = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
        if (value < 0)
            return fail("a chunk size is malformed or too large");
        size = size * 16 + uint64_t(value);
    }
    if (size > kMaxBodyLength - m_BodyRead)
        return fail("the chunked body is too large");
    m_Remaining = size;
    m_State = size == 0 ? State::Trailers : State::ChunkData;
    return true;
}

bool HTTPResponseParser::feed(const uint8_t* bytes, size_t length, Events& events)
{
    const uint8_t* end = bytes + length;
    while (bytes < end)
    {
        switch (m_State)
        {
            case State::Failed:
                return false;
            case State::Complete:
                // Whatever follows the message is not read (every request closes its connection).
                return true;
            case State::StatusLine:
                if (!takeLine(bytes, end))
                    return m_State != State::Failed;
                if (m_Line.empty())
                    continue;
                if (!parseStatusLine())
                    return false;
                m_Fields.clear();
                m_FieldCount = 0;
                m_State = State::Fields;
                break;
            case State::Fields:
                if (!takeLine(bytes, end))
                    return m_State != State::Failed;
                if (!m_Line.empty())
                {
                    if (m_Line[0] == ' ' || m_Line[0] == '\t')
                        return fail("a header field is folded over lines");
                    if (!parseField(m_Fields))
                        return false;
                }
                else if (m_Status >= 100 && m_Status < 200 && m_Status != 101)
                    m_State = State::StatusLine;
                else if (!startBody(events))
                    return false;
                break;
            case State::Body:
            case State::ChunkData:
            {
                size_t count = size_t(end - bytes);
                if (m_Framing != Framing::UntilClose)
                    count = size_t(std::min<uint64_t>(count, m_Remaining));
                else if (count > kMaxBodyLength - m_BodyRead)
                    return fail("the body is too large");
                events.onBody(bytes, count);
                bytes += count;
                m_BodyRead += count;
                if (m_Framing == Framing::UntilClose)
                    break;
                m_Remaining -= count;
                if (m_Remaining == 0)
                    m_State = m_State == State::Body ? State::Complete : State::ChunkDataEnd;
                break;
            }
            case State::ChunkDataEnd:
                if (!takeLine(bytes, end))
                    return m_State != State::Failed;
                if (!m_Line.empty())
                    return fail("a chunk does not end where its size says");
                m_State = State::ChunkSize;
                break;
            case State::ChunkSize:
                if (!takeLine(bytes, end))
                    return m_State != State::Failed;
                if (!parseChunkSize())
                    return false;
                break;
            case State::Trailers:
            {
                if (!takeLine(bytes, end))
                    return m_State != State::Failed;
                if (m_Line.empty())
                {
                    m_State = State::Complete;
                    break;
                }
                HTTPFields trailers;
                if (!parseField(trailers))
                    return false;
                break;
            }
        }
    }
    return m_State != State::Failed;
}

bool HTTPResponseParser::finish()
{
    if (m_State == State::Body && m_Framing == Framing::UntilClose)
        m_State = State::Complete;
    if (m_State == State::Complete)
        return true;
    return fail("the connection closed before the end of the response");
}
}
