// A download as its readers see it: the bytes received so far, behind a lock, with the total size
// once the response says it, progress, and failure. Downloads are counted objects: a reader that
// keeps one adds a reference and drops it when done. Any thread; the received bytes only under
// the lock.
#pragma once
#include <cstddef>
#include <cstdint>

class IWWWStream
{
public:
    virtual ~IWWWStream() {}

    virtual void Retain() = 0;
    virtual void Release() = 0;
    virtual bool HasError() const = 0;
    virtual bool IsDone() const = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    // Valid under the lock.
    virtual const uint8_t* GetPartialData() const = 0;
    virtual size_t GetPartialSize() const = 0;
    // 0 to 1.
    virtual float GetProgress() const = 0;
    virtual bool IsSizeKnown() const = 0;
    virtual size_t GetSize() const = 0;
    virtual bool HasHeaders() const = 0;
    // The object's own address written as "0x%p": the name the audio kit opens it by.
    virtual const char* GetName() const = 0;
};
