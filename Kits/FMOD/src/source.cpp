// The bytes of a sound: from memory, or from a window of a file read through the caller's file
// callbacks (or stdio). Reads never believe a callback that claims more than was asked; a download
// that has not brought its bytes yet answers FMOD_ERR_NOTREADY, which an open waits out for a while.
#include <time.h>
#include <algorithm>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
// How long an open waits for bytes a download has not brought yet; the same bound as the
// download's own open.
constexpr int64_t kOpenWaitNanoseconds = 5000000000;

FMOD_RESULT StdOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    const bool sized = fseeko(file, 0, SEEK_END) == 0;
    const off_t size = sized ? ftello(file) : -1;
    if (size < 0 || uint64_t(size) > 0xFFFFFFFFu || fseeko(file, 0, SEEK_SET) != 0)
    {
        fclose(file);
        return FMOD_ERR_FILE_BAD;
    }
    *filesize = unsigned(size);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT StdClose(void* handle, void*)
{
    return handle != nullptr && fclose(static_cast<FILE*>(handle)) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT StdRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    *bytesread = unsigned(fread(buffer, 1, sizebytes, static_cast<FILE*>(handle)));
    if (*bytesread < sizebytes)
        return ferror(static_cast<FILE*>(handle)) ? FMOD_ERR_FILE_BAD : FMOD_ERR_FILE_EOF;
    return FMOD_OK;
}
FMOD_RESULT StdSeek(void* handle, unsigned int pos, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return fseeko(static_cast<FILE*>(handle), off_t(pos), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

int64_t MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class FileSource final : public ByteSource
{
public:
    FileSource(const FileAccess& access, void* handle, void* user, uint64_t base, uint64_t size)
        : m_Access(access)
        , m_Handle(handle)
        , m_User(user)
        , m_Base(base)
        , m_Size(size)
    {
    }
    ~FileSource() override
    {
        if (m_Access.close != nullptr)
            m_Access.close(m_Handle, m_User);
    }

    FMOD_RESULT Read(void* buffer, size_t size, size_t& got) override
    {
        got = 0;
        if (m_Position >= m_Size)
            return size == 0 ? FMOD_OK : FMOD_ERR_FILE_EOF;
        const size_t want = size_t(std::min<uint64_t>(size, m_Size - m_Position));
        if (m_FilePosition != m_Base + m_Position)
        {
            const FMOD_RESULT result = SeekFile(m_Base + m_Position);
            if (result != FMOD_OK)
                return result;
        }
        int64_t deadline = 0;
        while (got < want)
        {
            const unsigned int rest = unsigned(std::min<size_t>(want - got, 0x40000000u));
            unsigned int read = 0;
            const FMOD_RESULT result = m_Access.read(m_Handle, static_cast<uint8_t*>(buffer) + got, rest, &read, m_User);
            read = std::min(read, rest); // a callback that claims more than asked is not believed
            got += read;
            m_Position += read;
            m_FilePosition += read;
            if (read > 0)
                deadline = 0;
            // Nothing read and no failure inside the file's size: a download whose bytes have not
            // come yet.
            const FMOD_RESULT status = result == FMOD_OK && read == 0 ? FMOD_ERR_NOTREADY : result;
            if (status == FMOD_OK)
                continue;
            if (status == FMOD_ERR_NOTREADY && m_Waiting)
            {
                const int64_t now = MonotonicNow();
                if (deadline == 0)
                    deadline = now + kOpenWaitNanoseconds;
                else if (now > deadline)
                    return FMOD_ERR_TIMEOUT;
                const timespec pause{0, 1000000};
                nanosleep(&pause, nullptr);
                continue;
            }
            return status;
        }
        return size > want ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }

    FMOD_RESULT Seek(uint64_t position) override
    {
        if (position > m_Size)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        if (m_Base + position != m_FilePosition)
        {
            const FMOD_RESULT result = SeekFile(m_Base + position);
            if (result != FMOD_OK)
                return result;
        }
        m_Position = position;
        return FMOD_OK;
    }

    bool Seekable() override { return SeekFile(m_FilePosition) == FMOD_OK; }
    uint64_t Size() const override { return m_Size; }
    uint64_t Tell() const override { return m_Position; }
    void WaitForData(bool wait) override { m_Waiting = wait; }

private:
    FMOD_RESULT SeekFile(uint64_t position)
    {
        if (m_Access.seek == nullptr || position > 0xFFFFFFFFu)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        const FMOD_RESULT result = m_Access.seek(m_Handle, unsigned(position), m_User);
        if (result == FMOD_OK)
            m_FilePosition = position;
        return result;
    }

    FileAccess m_Access;
    void* m_Handle;
    void* m_User;
    uint64_t m_Base;
    uint64_t m_Size;
    uint64_t m_Position = 0;
    uint64_t m_FilePosition = 0; // where the file is after the open
    bool m_Waiting = false;
};
}

FileAccess StandardFileAccess()
{
    return FileAccess{StdOpen, StdClose, StdRead, StdSeek};
}

FMOD_RESULT MemorySource::Read(void* buffer, size_t size, size_t& got)
{
    got = size_t(std::min<uint64_t>(size, m_Size - m_Position));
    if (got > 0)
        memcpy(buffer, m_Bytes + m_Position, got);
    m_Position += got;
    return got < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT MemorySource::Seek(uint64_t position)
{
    if (position > m_Size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    m_Position = position;
    return FMOD_OK;
}

FMOD_RESULT ByteSource::ReadAll(void* buffer, size_t size)
{
    size_t got = 0;
    const FMOD_RESULT result = Read(buffer, size, got);
    if (got == size)
        return FMOD_OK;
    return result == FMOD_OK || result == FMOD_ERR_FILE_EOF ? FMOD_ERR_FORMAT : result;
}

FMOD_RESULT ByteSource::Skip(uint64_t bytes)
{
    const uint64_t target = Tell() + bytes;
    if (target > Size())
        return FMOD_ERR_FORMAT;
    if (bytes == 0 || Seek(target) == FMOD_OK)
        return FMOD_OK;
    uint8_t discard[512];
    while (Tell() < target)
    {
        const FMOD_RESULT result = ReadAll(discard, size_t(std::min<uint64_t>(sizeof(discard), target - Tell())));
        if (result != FMOD_OK)
            return result;
    }
    return FMOD_OK;
}

ByteSource* NewMemorySource(const uint8_t* bytes, size_t size)
{
    return New<MemorySource>(bytes, size);
}

FMOD_RESULT OpenFileSource(const FileAccess& access, const char* name, uint64_t offset, uint64_t length, void* userdata, ByteSource*& source)
{
    source = nullptr;
    void* handle = nullptr;
    void* user = userdata;
    unsigned int fileSize = 0;
    const FMOD_RESULT result = access.open(name, 0, &fileSize, &handle, &user);
    if (result != FMOD_OK)
        return result;
    uint64_t size = offset <= fileSize ? fileSize - offset : 0;
    if (length != 0)
        size = std::min(size, length);
    FMOD_RESULT failure = offset > fileSize ? FMOD_ERR_FILE_EOF : size == 0 ? FMOD_ERR_FORMAT : FMOD_OK;
    if (failure == FMOD_OK)
    {
        source = New<FileSource>(access, handle, user, offset, size);
        if (source == nullptr)
            failure = FMOD_ERR_MEMORY;
    }
    if (failure != FMOD_OK && access.close != nullptr)
        access.close(handle, user);
    return failure;
}
}
