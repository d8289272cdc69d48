#include "kits/enlighten/geo.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace Geo
{
namespace
{
AnsiAllocator s_AnsiAllocator;
std::atomic<IGeoMemoryAllocator*> s_Allocator{&s_AnsiAllocator};

// The live blocks with the name they were allocated under, and the counts by name.
struct AllocationBook
{
    std::mutex mutex;
    std::unordered_map<const void*, std::string> names;
    std::unordered_map<std::string, int64_t> live;
    std::unordered_map<std::string, int64_t> frees;
};

AllocationBook& Book()
{
    static AllocationBook* book = new AllocationBook; // outlives every static that frees
    return *book;
}

bool IsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

struct ErrorSink
{
    std::mutex mutex;
    ErrorHandler handler = nullptr;
    void* userData = nullptr;
};

ErrorSink& Sink()
{
    static ErrorSink* sink = new ErrorSink;
    return *sink;
}
} // namespace

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded < size)
        return nullptr;
    return std::aligned_alloc(alignment, rounded);
}

void AnsiAllocator::Free(void* block, const char*)
{
    std::free(block);
}

void SetMemoryAllocator(IGeoMemoryAllocator* allocator)
{
    s_Allocator.store(allocator != nullptr ? allocator : &s_AnsiAllocator);
}

IGeoMemoryAllocator* GetMemoryAllocator()
{
    return s_Allocator.load();
}

void* Allocate(size_t size, size_t alignment, const char* name)
{
    if (size == 0 || !IsPowerOfTwo(alignment))
        return nullptr;
    const char* key = name != nullptr ? name : "";
    void* block = s_Allocator.load()->Allocate(size, alignment, key);
    if (block == nullptr)
        return nullptr;
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> lock(book.mutex);
    book.names[block] = key;
    ++book.live[key];
    return block;
}

void Free(void* block, const char* name)
{
    if (block == nullptr)
        return;
    const char* key = name != nullptr ? name : "";
    {
        AllocationBook& book = Book();
        std::lock_guard<std::mutex> lock(book.mutex);
        auto it = book.names.find(block);
        if (it != book.names.end())
        {
            --book.live[it->second];
            book.names.erase(it);
        }
        ++book.frees[key];
    }
    s_Allocator.load()->Free(block, key);
}

int64_t GetLiveAllocationCount(const char* name)
{
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> lock(book.mutex);
    auto it = book.live.find(name != nullptr ? name : "");
    return it != book.live.end() ? it->second : 0;
}

int64_t GetLiveAllocationCount()
{
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> lock(book.mutex);
    return int64_t(book.names.size());
}

int64_t GetFreeCount(const char* name)
{
    AllocationBook& book = Book();
    std::lock_guard<std::mutex> lock(book.mutex);
    auto it = book.frees.find(name != nullptr ? name : "");
    return it != book.frees.end() ? it->second : 0;
}

uint64_t GetBytesLeft(const IGeoInputStream& stream)
{
    const uint64_t length = stream.GetLength();
    if (length == IGeoInputStream::kUnknownLength)
        return IGeoInputStream::kUnknownLength;
    const uint64_t position = stream.GetPosition();
    return position < length ? length - position : 0;
}

// ---- memory stream ----

GeoMemoryStream::GeoMemoryStream(const void* bytes, size_t size)
{
    if (size != 0 && Reserve(size))
    {
        std::memcpy(m_Bytes, bytes, size);
        m_Size = size;
    }
    else if (size != 0)
        m_Ok = false;
}

GeoMemoryStream::~GeoMemoryStream()
{
    Free(m_Bytes, "GeoMemoryStream");
}

bool GeoMemoryStream::Reserve(size_t size)
{
    if (size <= m_Capacity)
        return true;
    size_t capacity = m_Capacity < 256 ? 256 : m_Capacity;
    while (capacity < size)
    {
        if (capacity > (~size_t(0)) / 2)
            return false;
        capacity *= 2;
    }
    uint8_t* bytes = static_cast<uint8_t*>(Allocate(capacity, 16, "GeoMemoryStream"));
    if (bytes == nullptr)
        return false;
    if (m_Size != 0)
        std::memcpy(bytes, m_Bytes, m_Size);
    Free(m_Bytes, "GeoMemoryStream");
    m_Bytes = bytes;
    m_Capacity = capacity;
    return true;
}

size_t GeoMemoryStream::Read(void* destination, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > (~size_t(0)) / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const size_t bytes = elementSize * count;
    if (m_Position > m_Size || bytes > m_Size - m_Position)
    {
        m_Ok = false;
        return 0;
    }
    std::memcpy(destination, m_Bytes + m_Position, bytes);
    m_Position += bytes;
    return count;
}

bool GeoMemoryStream::SetPosition(uint64_t position)
{
    m_Position = position;
    return true;
}

size_t GeoMemoryStream::Write(const void* source, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > (~size_t(0)) / elementSize || m_Position > (~size_t(0)) - elementSize * count)
    {
        m_Ok = false;
        return 0;
    }
    const size_t bytes = elementSize * count;
    const size_t end = size_t(m_Position) + bytes;
    if (!Reserve(end))
    {
        m_Ok = false;
        return 0;
    }
    if (m_Position > m_Size)
        std::memset(m_Bytes + m_Size, 0, size_t(m_Position) - m_Size);
    std::memcpy(m_Bytes + m_Position, source, bytes);
    m_Position = end;
    if (end > m_Size)
        m_Size = end;
    return count;
}

// ---- RGBX texture ----

GeoRGBXTexture* GeoRGBXTexture::MakeEmpty()
{
    void* memory = Allocate(sizeof(GeoRGBXTexture), alignof(GeoRGBXTexture), "GeoRGBXTexture");
    return memory != nullptr ? new (memory) GeoRGBXTexture() : nullptr;
}

bool GeoRGBXTexture::Resize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return false;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    uint8_t* texels = nullptr;
    if (bytes != 0)
    {
        if (bytes > size_t(-1))
            return false;
        texels = static_cast<uint8_t*>(Allocate(size_t(bytes), 16, "GeoRGBXTexture texels"));
        if (texels == nullptr)
            return false;
        std::memset(texels, 0, size_t(bytes));
    }
    Free(m_Texels, "GeoRGBXTexture texels");
    m_Texels = texels;
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoInputStream* stream, uint32_t)
{
    if (stream == nullptr)
        return false;
    uint32_t magic = 0;
    int32_t size[2] = {0, 0};
    if (stream->Read(&magic, 4, 1) != 1 || magic != kMagic || stream->Read(size, 4, 2) != 2 || size[0] < 0 || size[1] < 0)
        return false;
    const uint64_t bytes = uint64_t(size[0]) * uint64_t(size[1]) * 4;
    const uint64_t left = GetBytesLeft(*stream);
    if (left != IGeoInputStream::kUnknownLength && bytes > left)
        return false;
    uint8_t* texels = nullptr;
    if (bytes != 0)
    {
        if (bytes > size_t(-1))
            return false;
        texels = static_cast<uint8_t*>(Allocate(size_t(bytes), 16, "GeoRGBXTexture texels"));
        if (texels == nullptr)
            return false;
        if (stream->Read(texels, 1, size_t(bytes)) != size_t(bytes))
        {
            Free(texels, "GeoRGBXTexture texels");
            return false;
        }
    }
    Free(m_Texels, "GeoRGBXTexture texels");
    m_Texels = texels;
    m_Width = size[0];
    m_Height = size[1];
    return true;
}

bool GeoRGBXTexture::Save(IGeoStream* stream) const
{
    if (stream == nullptr)
        return false;
    const uint32_t magic = kMagic;
    const int32_t size[2] = {m_Width, m_Height};
    const size_t bytes = size_t(m_Width) * size_t(m_Height) * 4;
    return stream->Write(&magic, 4, 1) == 1 && stream->Write(size, 4, 2) == 2 && (bytes == 0 || stream->Write(m_Texels, 1, bytes) == bytes);
}

void GeoRGBXTexture::Release()
{
    Free(m_Texels, "GeoRGBXTexture texels");
    this->~GeoRGBXTexture();
    Free(this, "GeoRGBXTexture");
}

// ---- errors ----

void SetErrorHandler(ErrorHandler handler, void* userData)
{
    ErrorSink& sink = Sink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.handler = handler;
    sink.userData = userData;
}

void ReportError(int32_t severity, const char* text)
{
    ErrorSink& sink = Sink();
    ErrorHandler handler;
    void* userData;
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        handler = sink.handler;
        userData = sink.userData;
    }
    if (handler != nullptr)
        handler(severity, text, userData);
    else
        std::fprintf(stderr, "Enlighten (%d): %s\n", severity, text);
}
} // namespace Geo
