#include "Modules/Video/VideoDataProvider.h"
#include <algorithm>
#include <cstring>
#include "Modules/KestuWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/KestuWebRequest/Public/KestuWebRequest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

// ---- File provider

VideoDataFileProvider::VideoDataFileProvider()
    : m_File(nullptr)
    , m_Path(MemLabelIdentifier::Video)
    , m_Size(0)
    , m_Offset(0)
{
}

VideoDataFileProvider::~VideoDataFileProvider()
{
    CloseFile();
}

void VideoDataFileProvider::CloseFile()
{
    if (m_File == nullptr)
        return;
    m_File->Close();
    KESTU_DELETE(m_File, MemLabelIdentifier::Video);
    m_File = nullptr;
}

bool VideoDataFileProvider::Init(const char* path, uint64_t offset, uint64_t size)
{
    CloseFile();
    m_Size = 0;
    if (path == nullptr)
        return false;
    File* file = KESTU_NEW(File, MemLabelIdentifier::Video);
    if (!file->Open(path, kFileRead))
    {
        KESTU_DELETE(file, MemLabelIdentifier::Video);
        return false;
    }
    m_File = file;
    const uint64_t length = m_File->GetFileLength();
    const uint64_t start = std::min(offset, length);
    const uint64_t remaining = length - start;
    m_Size = size != 0 && size <= remaining ? size : remaining;
    m_Offset = start;
    m_Path.assign(path);
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t count, void* dst)
{
    if (m_File == nullptr)
        return 0;
    const uint64_t position = GetPosition();
    const uint64_t available = position < m_Size ? m_Size - position : 0;
    return m_File->ReadFromPosition(dst, size_t(std::min(available, count)));
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t count, void* dst)
{
    if (m_File == nullptr || position >= m_Size)
        return 0;
    return m_File->Read(m_Offset + position, dst, size_t(std::min(m_Size - position, count)));
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (m_File == nullptr)
        return false;
    m_File->Read(m_Offset + std::min(position, m_Size), nullptr, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    return m_File != nullptr ? m_File->GetPosition() - m_Offset : 0;
}

// ---- Memory provider

VideoDataMemProvider::VideoDataMemProvider()
    : m_Data(MemLabelIdentifier::Video)
    , m_Position(0)
{
}

bool VideoDataMemProvider::Init(const char* path, uint64_t offset, uint64_t size)
{
    m_Data.clear();
    m_Position = 0;
    if (path == nullptr)
        return false;
    File file;
    if (!file.Open(path, kFileRead))
        return false;
    const uint64_t length = file.GetFileLength();
    const uint64_t start = std::min(offset, length);
    if (start == length)
    {
        file.Close();
        return true;
    }
    const uint64_t count = size != 0 && size <= length - start ? size : length - start;
    m_Data.resize_uninitialized(size_t(count), true);
    const bool complete = file.Read(start, m_Data.data(), size_t(count)) == count;
    file.Close();
    if (!complete)
        m_Data.free_storage();
    return complete;
}

uint64_t VideoDataMemProvider::Read(uint64_t count, void* dst)
{
    const uint64_t read = ReadAt(m_Position, count, dst);
    m_Position += read;
    return read;
}

uint64_t VideoDataMemProvider::ReadAt(uint64_t position, uint64_t count, void* dst)
{
    if (position > m_Data.size() || m_Data.empty())
        return 0;
    const uint64_t copied = std::min<uint64_t>(count, m_Data.size() - position);
    if (copied != 0)
        std::memcpy(dst, m_Data.data() + position, size_t(copied));
    return copied;
}

bool VideoDataMemProvider::Seek(uint64_t position)
{
    m_Position = std::min<uint64_t>(position, m_Data.size());
    return true;
}

// ---- Web provider

bool VideoDataWebProvider::Init(const char* url, uint64_t offset, uint64_t size)
{
    m_Data.clear();
    m_Position = 0;
    if (url == nullptr)
        return false;
    KestuWebRequest* request = CreateKestuWebRequest();
    DownloadHandlerBuffer* handler = CreateDownloadHandlerBuffer();
    request->SetDownloadHandler(handler);
    if (request->GetState() == KestuWebRequest::kStateCreated)
        request->SetUrl(url);
    request->Begin();
    // Engine shutdown aborts a running request, so the wait ends.
    while (!request->IsDone())
        Thread::Sleep(0.001);
    const uint64_t length = handler->GetDataSize();
    const uint64_t start = std::min(offset, length);
    const uint64_t count = size != 0 ? std::min(size, length - start) : length - start;
    if (count != 0)
    {
        m_Data.resize_uninitialized(size_t(count), true);
        std::memcpy(m_Data.data(), handler->GetData() + start, size_t(count));
    }
    else
        m_Data.free_storage();
    handler->Release();
    request->Release();
    return !m_Data.empty();
}

// ---- Paths

basic_string VideoUrlToPath(const char* url)
{
    if (url == nullptr)
        return basic_string(MemLabelIdentifier::Video);
    if (BeginsWithCaseInsensitive(url, "file://"))
        return PathToAbsolute(url + 7);
    if (HasURLScheme(url))
        return basic_string(url, MemLabelIdentifier::Video);
    return PathToAbsolute(url);
}

VideoDataProvider* CreateVideoDataProvider(const basic_string& path)
{
    if (HasURLScheme(path.c_str()))
        return KESTU_NEW(VideoDataWebProvider, MemLabelIdentifier::Video);
    return KESTU_NEW(VideoDataFileProvider, MemLabelIdentifier::Video);
}
