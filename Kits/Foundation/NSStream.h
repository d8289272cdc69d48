// Byte streams: the input and output stream classes and the bound pair of CoreFoundation, whose
// write end feeds its read end through a buffer of fixed size (a streamed request body is written
// into one and read by the connection). Both ends must be opened first.
//   read blocks until bytes are there or the write end closed (0 at the end);
//   write blocks until there is room, then writes what fits (at most the buffer's size); -1 once
//   the read end closed.
// Either end may be used from any thread.
#pragma once
#include <cstdint>
#include "Kits/CoreFoundation/CFBase.h"
#include "Kits/Foundation/NSObject.h"

enum NSStreamStatus : NSUInteger
{
    NSStreamStatusNotOpen = 0,
    NSStreamStatusOpening = 1,
    NSStreamStatusOpen = 2,
    NSStreamStatusReading = 3,
    NSStreamStatusWriting = 4,
    NSStreamStatusAtEnd = 5,
    NSStreamStatusClosed = 6,
    NSStreamStatusError = 7,
};

class NSStream : public NSObject
{
    KITS_OBJC_CLASS(NSStream, NSObject)

public:
    virtual void open() {}
    virtual void close() {}
    virtual NSStreamStatus streamStatus() const { return NSStreamStatusNotOpen; }
};

class NSInputStream : public NSStream
{
    KITS_OBJC_CLASS(NSInputStream, NSStream)

public:
    // The bytes read; 0 at the end, -1 on an error (an unopened or closed stream).
    virtual NSInteger read(uint8_t* buffer, NSUInteger maxLength) { return -1; }
    virtual bool hasBytesAvailable() const { return false; }
    // The kits' reader waits at most this long for bytes (or the end) before it reads; false
    // when none came. Streams that never block answer true at once.
    virtual bool waitForBytes(double seconds) { return true; }
};

class NSOutputStream : public NSStream
{
    KITS_OBJC_CLASS(NSOutputStream, NSStream)

public:
    // The bytes written; -1 on an error (an unopened or closed stream, or the reader gone).
    virtual NSInteger write(const uint8_t* buffer, NSUInteger length) { return -1; }
    virtual bool hasSpaceAvailable() const { return false; }
};

typedef NSInputStream* CFReadStreamRef;
typedef NSOutputStream* CFWriteStreamRef;

// The two ends of a pair bound through a buffer of bufferSize bytes (at least 1); each end belongs
// to the caller (CFRelease).
void CFStreamCreateBoundPair(CFAllocatorRef allocator, CFReadStreamRef* readStream, CFWriteStreamRef* writeStream, CFIndex bufferSize);
