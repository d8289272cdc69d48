#include "Kits/Foundation/NSStream.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

KITS_OBJC_IMPLEMENT_CLASS(NSStream, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSInputStream, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSOutputStream, nullptr)

namespace
{
// The buffer between the ends: a ring of fixed capacity.
struct BoundBuffer
{
    explicit BoundBuffer(size_t capacity) : bytes(capacity) {}

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> bytes;
    size_t start = 0;
    size_t count = 0;
    NSStreamStatus readStatus = NSStreamStatusNotOpen;
    NSStreamStatus writeStatus = NSStreamStatusNotOpen;
};

class BoundInputStream : public NSInputStream
{
public:
    explicit BoundInputStream(std::shared_ptr<BoundBuffer> buffer) : m_Buffer(std::move(buffer)) {}
    ~BoundInputStream() override { close(); }

    void open() override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        if (m_Buffer->readStatus == NSStreamStatusNotOpen)
            m_Buffer->readStatus = NSStreamStatusOpen;
    }
    void close() override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        m_Buffer->readStatus = NSStreamStatusClosed;
        m_Buffer->changed.notify_all();
    }
    NSStreamStatus streamStatus() const override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        if (m_Buffer->readStatus == NSStreamStatusOpen && m_Buffer->count == 0 && m_Buffer->writeStatus == NSStreamStatusClosed)
            return NSStreamStatusAtEnd;
        return m_Buffer->readStatus;
    }
    NSInteger read(uint8_t* buffer, NSUInteger maxLength) override
    {
        std::unique_lock<std::mutex> lock(m_Buffer->mutex);
        BoundBuffer& ring = *m_Buffer;
        if (ring.readStatus != NSStreamStatusOpen || buffer == nullptr)
            return -1;
        ring.changed.wait(lock, [&] { return ring.count != 0 || ring.writeStatus == NSStreamStatusClosed || ring.readStatus != NSStreamStatusOpen; });
        if (ring.readStatus != NSStreamStatusOpen)
            return -1;
        const size_t taken = std::min<size_t>(maxLength, ring.count);
        for (size_t i = 0; i < taken; ++i)
            buffer[i] = ring.bytes[(ring.start + i) % ring.bytes.size()];
        ring.start = (ring.start + taken) % ring.bytes.size();
        ring.count -= taken;
        ring.changed.notify_all();
        return NSInteger(taken);
    }
    bool hasBytesAvailable() const override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        return m_Buffer->count != 0;
    }
    bool waitForBytes(double seconds) override
    {
        std::unique_lock<std::mutex> lock(m_Buffer->mutex);
        BoundBuffer& ring = *m_Buffer;
        return ring.changed.wait_for(lock, std::chrono::duration<double>(std::max(seconds, 0.0)),
            [&] { return ring.count != 0 || ring.writeStatus == NSStreamStatusClosed || ring.readStatus != NSStreamStatusOpen; });
    }

private:
    std::shared_ptr<BoundBuffer> m_Buffer;
};

class BoundOutputStream : public NSOutputStream
{
public:
    explicit BoundOutputStream(std::shared_ptr<BoundBuffer> buffer) : m_Buffer(std::move(buffer)) {}
    ~BoundOutputStream() override { close(); }

    void open() override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        if (m_Buffer->writeStatus == NSStreamStatusNotOpen)
            m_Buffer->writeStatus = NSStreamStatusOpen;
    }
    void close() override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        m_Buffer->writeStatus = NSStreamStatusClosed;
        m_Buffer->changed.notify_all();
    }
    NSStreamStatus streamStatus() const override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        return m_Buffer->writeStatus;
    }
    NSInteger write(const uint8_t* buffer, NSUInteger length) override
    {
        std::unique_lock<std::mutex> lock(m_Buffer->mutex);
        BoundBuffer& ring = *m_Buffer;
        if (ring.writeStatus != NSStreamStatusOpen || ring.readStatus == NSStreamStatusClosed || (buffer == nullptr && length != 0))
            return -1;
        if (length == 0)
            return 0;
        ring.changed.wait(lock, [&] { return ring.count < ring.bytes.size() || ring.readStatus == NSStreamStatusClosed || ring.writeStatus != NSStreamStatusOpen; });
        if (ring.readStatus == NSStreamStatusClosed || ring.writeStatus != NSStreamStatusOpen)
            return -1;
        const size_t written = std::min<size_t>(length, ring.bytes.size() - ring.count);
        for (size_t i = 0; i < written; ++i)
            ring.bytes[(ring.start + ring.count + i) % ring.bytes.size()] = buffer[i];
        ring.count += written;
        ring.changed.notify_all();
        return NSInteger(written);
    }
    bool hasSpaceAvailable() const override
    {
        std::lock_guard<std::mutex> lock(m_Buffer->mutex);
        return m_Buffer->count < m_Buffer->bytes.size();
    }

private:
    std::shared_ptr<BoundBuffer> m_Buffer;
};
}

void CFStreamCreateBoundPair(CFAllocatorRef, CFReadStreamRef* readStream, CFWriteStreamRef* writeStream, CFIndex bufferSize)
{
    auto buffer = std::make_shared<BoundBuffer>(size_t(std::max<CFIndex>(bufferSize, 1)));
    if (readStream != nullptr)
        *readStream = new BoundInputStream(buffer);
    if (writeStream != nullptr)
        *writeStream = new BoundOutputStream(buffer);
}
