// Download handlers: what receives a web request's response body and metadata. Counted objects
// a request holds by reference, so their creator may release its own reference at any time.
// Called from the request's background steps, from a transport's thread and, for completion
// that asks for it, from the main thread; one handler serves one request at a time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Modules/KestuWebRequest/Public/WebRequestErrorCode.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/NonCopyable.h"

class HeaderHelper;

class DownloadHandler : public NonCopyable
{
public:
    DownloadHandler();
    // Releases the managed wrapper handle (through the two hooks) and the content type.
    virtual ~DownloadHandler();

    virtual void OnBeforeManagedWrapperReplaced() {}
    virtual void OnManagedWrapperAttached() {}
    // The bytes taken; fewer than given makes the transfer stop.
    virtual size_t ReceiveData(const void* bytes, size_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void OnPreCompletion() {}
    virtual void CompleteContent() = 0;
    virtual bool CompletionNeedsMainThread() const { return false; }
    virtual const uint8_t* GetData() const = 0;
    virtual size_t GetDataCapacity() const = 0;
    virtual size_t GetDataSize() const = 0;
    virtual float GetProgress() const = 0;
    // Remembers the start time.
    virtual WebRequestErrorCode OnStart();
    virtual void OnAbort();
    // Takes "Content-Type" and "Content-Length" from the response headers.
    virtual void OnResponseHeaders(const HeaderHelper& headers);
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual WebRequestErrorCode GetErrorCode() const { return kWebErrorOK; }
    virtual bool IsBusy() const { return false; }
    // Seconds left at the rate received so far; 0 when nothing is left.
    virtual double EstimateRemainingSeconds() const;

    void AddRef();
    // At zero the handler is destroyed and freed (label WebRequest).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Drops the current weak handle and, for a wrapper, takes a weak handle to it.
    void SetManagedWrapper(ScriptingObjectPtr wrapper);

    // The transport sets this just before the response-headers notice.
    void SetHeadersReceived() { m_HeadersReceived.store(true, std::memory_order_release); }
    bool HasHeadersReceived() const { return m_HeadersReceived.load(std::memory_order_acquire); }
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire) != 0; }
    bool IsContentLengthKnown() const { return m_ContentLengthKnown.load(std::memory_order_acquire) != 0; }
    uint64_t GetContentLength() const { return m_ContentLength; }
    const basic_string& GetContentType() const { return m_ContentType; }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_acquire); }
    double GetStartTime() const { return m_StartTime; }

protected:
    ScriptingGCHandle m_ManagedWrapper;
    std::atomic<bool> m_HeadersReceived;
    std::atomic<bool> m_Done;
    std::atomic<uint64_t> m_ContentLengthKnown;
    std::atomic<uint64_t> m_Aborted;
    std::atomic<int32_t> m_RefCount;
    // Kept by the concrete handler; atomic so that progress may be read while data arrives.
    std::atomic<uint64_t> m_ReceivedBytes;
    uint64_t m_ContentLength;
    double m_StartTime;
    basic_string m_ContentType;
};

// Keeps the whole body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // At most this much is reserved up front for an announced length: the length comes from
    // the response, and the body grows past the reservation as data really arrives.
    static constexpr uint64_t kMaxReservedBytes = 16u << 20;

    DownloadHandlerBuffer();

    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    const uint8_t* GetData() const override { return m_Body.data(); }
    size_t GetDataCapacity() const override { return m_Body.capacity(); }
    size_t GetDataSize() const override { return m_Body.size(); }
    // 1 once done; else the bytes received over the announced length (ReceiveContentLength, else
    // the response's "Content-Length"), at most 1; 0 while no length is known.
    float GetProgress() const override;

private:
    dynamic_array<uint8_t> m_Body;
    std::atomic<uint64_t> m_AnnouncedLength;
};

// A new buffer handler with one reference (label WebRequest).
DownloadHandlerBuffer* CreateDownloadHandlerBuffer();
