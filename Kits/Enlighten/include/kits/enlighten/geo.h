// The GI kit's foundation ("Geo"): its allocator, the releasable base of objects the kit destroys,
// its streams, 128-bit GUIDs, the one texture file it reads itself and its error report.
//
// Every block the kit allocates, and every block the engine hands it, goes through Allocate and
// Free with a name per kind. The kit counts the live blocks of every name, so a test can see that
// a teardown returned everything. Any thread may allocate and free.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Geo
{
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    bool operator==(const GeoGuid& other) const { return A == other.A && B == other.B; }
    bool operator!=(const GeoGuid& other) const { return !(*this == other); }
    bool operator<(const GeoGuid& other) const { return A != other.A ? A < other.A : B < other.B; }
};
static_assert(sizeof(GeoGuid) == 16, "a GUID is 16 bytes");

// What the kit allocates with; the engine installs its own. Alignment is a power of two.
class IGeoMemoryAllocator
{
public:
    virtual ~IGeoMemoryAllocator() = default;
    // Null when the block cannot be had.
    virtual void* Allocate(size_t size, size_t alignment, const char* name) = 0;
    virtual void Free(void* block, const char* name) = 0;
};

// The kit's own allocator (the C library's aligned allocation), used while none is installed.
class AnsiAllocator : public IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* name) override;
    void Free(void* block, const char* name) override;
};

// Installs the allocator (null: the kit's own). Blocks must be freed by the allocator that made
// them: install before the first allocation and remove after the last free.
void SetMemoryAllocator(IGeoMemoryAllocator* allocator);
IGeoMemoryAllocator* GetMemoryAllocator();

// A block of size bytes, counted under name (a text that outlives the block); null for size 0,
// an alignment that is not a power of two, or when the allocator fails.
void* Allocate(size_t size, size_t alignment, const char* name);
// Frees a block of Allocate (null is ignored); name says who frees it and is counted apart.
void Free(void* block, const char* name);

// Test hooks: the blocks allocated under name and not freed yet, over all names, and the frees
// made under a name.
int64_t GetLiveAllocationCount(const char* name);
int64_t GetLiveAllocationCount();
int64_t GetFreeCount(const char* name);

// An object the kit destroys: DestroySelf runs the destructor and frees the object through the
// allocator that made it. Release is the same for callers that own one.
class IGeoReleasable
{
public:
    virtual void DestroySelf() = 0;
    void Release() { DestroySelf(); }

protected:
    virtual ~IGeoReleasable() = default;
};

// A stream of bytes read by element.
class IGeoInputStream
{
public:
    static constexpr uint64_t kUnknownLength = ~uint64_t(0);

    virtual ~IGeoInputStream() = default;
    // Reads count elements of elementSize bytes; the whole count, or 0 when the transfer failed
    // (or asked for nothing).
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // The stream's length in bytes, kUnknownLength when it cannot tell. Readers never size a
    // block past what is left of it.
    virtual uint64_t GetLength() const { return kUnknownLength; }
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    // Whether a read bypassed the stream's buffer.
    virtual bool GetDirectTransferFlag() const = 0;
    // False after any failed transfer.
    virtual bool IsOk() const = 0;
};

class IGeoStream : public IGeoInputStream
{
public:
    // Writes count elements; count, or 0 when the transfer failed.
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
};

// The bytes left from the position to the end; kUnknownLength when the length is unknown.
uint64_t GetBytesLeft(const IGeoInputStream& stream);

// A stream over bytes in memory (kit allocator, "GeoMemoryStream"): reads see what is there,
// writes grow it. For the kit's writers and for tests.
class GeoMemoryStream : public IGeoStream
{
public:
    GeoMemoryStream() = default;
    // A copy of the bytes, positioned at 0.
    GeoMemoryStream(const void* bytes, size_t size);
    ~GeoMemoryStream() override;
    GeoMemoryStream(const GeoMemoryStream&) = delete;
    GeoMemoryStream& operator=(const GeoMemoryStream&) = delete;

    size_t Read(void* destination, size_t elementSize, size_t count) override;
    uint64_t GetLength() const override { return m_Size; }
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override;
    bool GetDirectTransferFlag() const override { return false; }
    bool IsOk() const override { return m_Ok; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;

    const uint8_t* GetBytes() const { return m_Bytes; }
    size_t GetSize() const { return m_Size; }

private:
    bool Reserve(size_t size);

    uint8_t* m_Bytes = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};

// An RGBX texture (8 bits per channel, rows bottom up) as the kit stores it: u32 magic "RGBX"
// (0x58424752), s32 width, s32 height, then width x height x 4 bytes.
class GeoRGBXTexture
{
public:
    static constexpr uint32_t kMagic = 0x58424752;

    // An empty texture (kit allocator, "GeoRGBXTexture").
    static GeoRGBXTexture* MakeEmpty();
    // Reads a texture, replacing the texels; the section mask selects nothing here (-1 reads all).
    // False, texels untouched, for a wrong magic, a negative size, more texels than the stream
    // holds or a short read.
    bool Load(IGeoInputStream* stream, uint32_t sectionMask);
    bool Save(IGeoStream* stream) const;
    // Zeroed texels of that size; false for a negative size.
    bool Resize(int32_t width, int32_t height);
    // Frees the texels and the texture.
    void Release();

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    const uint8_t* Texels() const { return m_Texels; }
    uint8_t* Texels() { return m_Texels; }

private:
    GeoRGBXTexture() = default;
    ~GeoRGBXTexture() = default;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint8_t* m_Texels = nullptr;
};

// The kit's error report. Severity 16 is an error.
constexpr int32_t kSeverityError = 16;
typedef void (*ErrorHandler)(int32_t severity, const char* text, void* userData);
// Installs the handler (null: the kit's own, which prints to the standard error).
void SetErrorHandler(ErrorHandler handler, void* userData);
void ReportError(int32_t severity, const char* text);
} // namespace Geo
