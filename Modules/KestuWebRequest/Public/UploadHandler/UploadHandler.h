// Upload handlers: what supplies a web request's body. Counted objects a request holds by
// reference; called from the request's background steps and a transport's thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/NonCopyable.h"

class UploadHandler : public NonCopyable
{
public:
    // Read's answer when the handler holds no data at all.
    static constexpr uint64_t kNoData = 0xFFFFFFFFu;

    UploadHandler();
    virtual ~UploadHandler();

    virtual void OnBeforeManagedWrapperReplaced() {}
    virtual void OnManagedWrapperAttached() {}
    virtual void Rewind() = 0;
    // Copies up to elementSize * count bytes from the read position and advances.
    virtual uint64_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // The unread bytes with length cut to what remains; null and 0 when nothing remains.
    virtual const uint8_t* GetNextChunk(uint64_t& length) = 0;
    virtual void Advance(uint64_t count) = 0;
    virtual uint64_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    // The bytes sent so far.
    virtual uint64_t GetPosition() const = 0;
    virtual float GetProgress() const = 0;
    virtual void OnBytesSent(uint64_t) {}

    void AddRef();
    // At zero the handler is destroyed and freed (label WebRequest).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    void SetManagedWrapper(ScriptingObjectPtr wrapper);

    // Empty: the request's default applies.
    const basic_string& GetContentType() const { return m_ContentType; }
    void SetContentType(const char* contentType) { m_ContentType.assign(contentType); }

protected:
    std::atomic<int32_t> m_RefCount;
    ScriptingGCHandle m_ManagedWrapper;
    basic_string m_ContentType;
};

// Sends a private copy of a fixed block of bytes.
class UploadHandlerRaw : public UploadHandler
{
public:
    UploadHandlerRaw(const void* bytes, size_t length);

    void Rewind() override { m_Position = 0; }
    uint64_t Read(void* destination, size_t elementSize, size_t count) override;
    const uint8_t* GetNextChunk(uint64_t& length) override;
    void Advance(uint64_t count) override { m_Position += count; }
    uint64_t GetRemaining() const override;
    const uint8_t* GetData() const override { return m_Data.empty() ? nullptr : m_Data.data(); }
    uint64_t GetPosition() const override { return m_Position; }
    // 1 without data.
    float GetProgress() const override;

private:
    dynamic_array<uint8_t> m_Data;
    uint64_t m_Position;
};

// A new raw handler holding a copy of the bytes, with one reference (label WebRequest).
UploadHandlerRaw* CreateUploadHandlerRaw(const void* bytes, size_t length);
