// The GI kit's stream over an open engine file: reads and writes at the stream's own position
// through one 4096-byte block buffer. A read that lies inside one block is served from the buffer
// (the block is read first when it is not the buffered one); a read that crosses a block
// boundary or is larger goes straight to the file, in chunks of at most 512 MiB, and sets the
// direct-transfer flag. Writes gather in the buffer and go out when a write leaves it; nothing
// flushes the buffer on destruction (the GI only reads).
//
// A failed transfer clears the ok flag for good; the stream never logs. One thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <kits/enlighten/geo.h>

class FileAccessor;

class KestuGeoStream : public Geo::IGeoStream
{
public:
    static constexpr uint64_t kBufferSize = 4096;
    static constexpr uint64_t kMaxDirectChunk = uint64_t(1) << 29;

    // Over an opened accessor, which it does not own.
    explicit KestuGeoStream(FileAccessor& file);
    ~KestuGeoStream() override {}

    // count on success; 0 when elementSize x count is 0, overflows or cannot be read whole.
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    // The file's length, so readers can tell what is left.
    uint64_t GetLength() const override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override;
    bool GetDirectTransferFlag() const override { return m_DirectTransfer; }
    bool IsOk() const override { return m_Ok; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;

private:
    // Writes the pending bytes; false (ok cleared) unless all of them went out.
    bool Flush();

    FileAccessor* m_File;
    bool m_Ok;
    bool m_DirectTransfer;
    uint64_t m_Position;
    uint64_t m_BufferStart;
    uint64_t m_BufferLength;
    uint8_t m_Buffer[kBufferSize];
};
