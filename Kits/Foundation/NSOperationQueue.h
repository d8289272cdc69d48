// Operation queues. Every queue here is serial: its operations run one at a time, in the order
// they were added. The main queue runs them on the main run loop; any other queue on a thread
// of its own (named after the queue), started by the first operation. A queue that goes away
// still runs what it holds, then its thread ends. An NSException that escapes an operation ends
// the process through the uncaught-exception handler, as on the platform.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "Kits/Foundation/NSString.h"

enum NSQualityOfService : NSInteger
{
    NSQualityOfServiceUserInteractive = 0x21,
    NSQualityOfServiceUserInitiated = 0x19,
    NSQualityOfServiceUtility = 0x11,
    NSQualityOfServiceBackground = 0x09,
    NSQualityOfServiceDefault = -1,
};

class NSOperationQueue : public NSObject
{
    KITS_OBJC_CLASS(NSOperationQueue, NSObject)

public:
    NSOperationQueue();
    ~NSOperationQueue() override;

    kits::Ref<NSString> name() const;
    void setName(const NSString* name);
    NSQualityOfService qualityOfService() const;
    void setQualityOfService(NSQualityOfService quality);
    // Kept for the callers that set it; operations run one at a time whatever it says.
    NSInteger maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(NSInteger count);

    void addOperationWithBlock(std::function<void()> block);
    // The operations added and not finished yet.
    NSUInteger operationCount() const;
    // Never from one of the queue's own operations.
    void waitUntilAllOperationsAreFinished();

    // The queue of the main run loop.
    static NSOperationQueue* mainQueue();
    // The queue whose operation is running on this thread (not the main queue), or null.
    static NSOperationQueue* currentQueue();

    struct State;

private:
    std::shared_ptr<State> m_State;
};
