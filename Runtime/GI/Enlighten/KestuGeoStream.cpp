#include "Runtime/GI/Enlighten/KestuGeoStream.h"
#include <algorithm>
#include <cstring>
#include "Runtime/File/FileEntryData.h"

namespace
{
// The byte count of count elements, false when it does not fit.
bool GeoStreamByteCount(size_t elementSize, size_t count, uint64_t& bytes)
{
    return !__builtin_mul_overflow(uint64_t(elementSize), uint64_t(count), &bytes);
}
} // namespace

KestuGeoStream::KestuGeoStream(FileAccessor& file)
    : m_File(&file)
    , m_Ok(true)
    , m_DirectTransfer(false)
    , m_Position(0)
    , m_BufferStart(0)
    , m_BufferLength(0)
{
}

uint64_t KestuGeoStream::GetLength() const
{
    return m_File->GetFileLength();
}

bool KestuGeoStream::SetPosition(uint64_t position)
{
    m_Position = position;
    return true;
}

size_t KestuGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    uint64_t bytes = 0;
    if (!GeoStreamByteCount(elementSize, count, bytes) || m_Position > ~uint64_t(0) - bytes)
    {
        m_Ok = false;
        return 0;
    }
    if (bytes == 0)
        return 0;
    const auto inBuffer = [&] { return m_Position >= m_BufferStart && m_Position + bytes <= m_BufferStart + m_BufferLength; };
    if (!inBuffer())
    {
        const uint64_t block = m_Position & ~(kBufferSize - 1);
        if (m_Position + bytes <= block + kBufferSize)
        {
            uint64_t read = 0;
            if (!m_File->ReadAt(block, kBufferSize, m_Buffer, &read))
            {
                m_BufferLength = 0;
                m_Ok = false;
                return 0;
            }
            m_BufferStart = block;
            m_BufferLength = read;
        }
    }
    if (inBuffer())
    {
        std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), size_t(bytes));
        m_Position += bytes;
        return count;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint64_t left = bytes; left != 0;)
    {
        uint64_t read = 0;
        m_File->ReadAt(m_Position, std::min(left, kMaxDirectChunk), out, &read);
        if (read == 0)
        {
            m_Ok = false;
            return 0;
        }
        read = std::min(read, left);
        m_Position += read;
        out += read;
        left -= read;
    }
    m_DirectTransfer = true;
    return count;
}

bool KestuGeoStream::Flush()
{
    if (m_BufferLength == 0)
        return true;
    uint64_t written = 0;
    if (!m_File->WriteAt(m_BufferStart, m_BufferLength, m_Buffer, &written) || written != m_BufferLength)
    {
        m_Ok = false;
        return false;
    }
    m_BufferLength = 0;
    return true;
}

size_t KestuGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    uint64_t bytes = 0;
    if (!GeoStreamByteCount(elementSize, count, bytes) || m_Position > ~uint64_t(0) - bytes - kBufferSize)
    {
        m_Ok = false;
        return 0;
    }
    if (m_Position < m_BufferStart || m_Position > m_BufferStart + m_BufferLength || m_Position + bytes > m_BufferStart + kBufferSize)
    {
        if (!Flush())
            return 0;
        m_BufferStart = m_Position;
    }
    if (m_Position + bytes <= m_BufferStart + kBufferSize && m_Position <= m_BufferStart + m_BufferLength)
    {
        std::memcpy(m_Buffer + (m_Position - m_BufferStart), source, size_t(bytes));
        m_BufferLength = std::max(m_BufferLength, m_Position + bytes - m_BufferStart);
        m_Position += bytes;
        return count;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint64_t left = bytes; left != 0;)
    {
        uint64_t written = 0;
        m_File->WriteAt(m_Position, std::min(left, kMaxDirectChunk), in, &written);
        if (written == 0)
        {
            m_Ok = false;
            return 0;
        }
        written = std::min(written, left);
        m_Position += written;
        in += written;
        left -= written;
    }
    return count;
}
