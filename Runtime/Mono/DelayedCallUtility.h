// Callbacks for an object that run once a given time has passed, optionally again at a fixed
// rate: waiting coroutines, invocations by name, the delayed first call of a script and delayed
// destruction. The player loop runs the manager several times per frame, each pass for the
// calls whose mode shares a bit with the pass's mask. Main thread only.
#pragma once
#include <cstdint>
#include <set>
#include "Runtime/BaseClasses/GameManager.h"

// Returns 1 when the call's cleanup should run after a single call.
typedef int32_t (*DelayedCallback)(Object* object, void* userData);
typedef void (*CleanupUserData)(void* userData);
// Non-zero: the call with that user data matches.
typedef int32_t (*ShouldCancelCall)(void* callUserData, void* matchData);

class DelayedCallManager : public GlobalGameManager
{
    REGISTER_CLASS(DelayedCallManager, GlobalGameManager);

public:
    // Mode bits.
    enum : int32_t
    {
        kRunFixedFrameRate = 1,      // the fixed-rate pass; due time on the fixed clock
        kRunDynamicFrameRate = 2,    // the frame passes; due time on the frame clock
        kRunStartupFrame = 4,        // the start-up frame pass
        kWaitForNextFrame = 8,       // never before the next frame
        kAfterLoadingCompleted = 16, // the pass after a scene load was integrated
        kEndOfFrame = 32,            // the end-of-frame pass
        kRunOnClearAll = 64,         // still runs for a live object when the manager is cleared
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    // Runs ClearAll, then leaves the manager table.
    void CleanupBeforeDestroy() override;

    // One pass over the due calls whose mode shares a bit with mask.
    virtual void Update(int32_t mask);

    void Schedule(DelayedCallback callback, int32_t objectInstanceID, void* userData, CleanupUserData cleanup, int32_t mode, float delay, float repeatRate);
    // Removes every call of that object and callback that matchFunction (when given) accepts,
    // running its cleanup.
    void CancelCallDelayed(int32_t objectInstanceID, DelayedCallback callback, ShouldCancelCall matchFunction, void* matchData);
    void CancelCallDelayed2(int32_t objectInstanceID, DelayedCallback callbackA, DelayedCallback callbackB);
    bool HasDelayedCall(int32_t objectInstanceID, DelayedCallback callback, ShouldCancelCall matchFunction, void* matchData) const;
    // Removes every call in due order; calls with kRunOnClearAll run first when their object is
    // alive. Every cleanup runs once.
    void ClearAll();

    size_t GetCallCount() const { return m_CallObjects.size(); }

private:
    struct Callback
    {
        double time;
        int64_t frame; // earliest frame count, -1 for no limit
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCallback callback;
        CleanupUserData cleanup;
        int32_t objectInstanceID;
        int32_t mode;
        uint32_t timeStamp;
    };
    // Due order, a strict weak ordering for every time: a NaN (which a repeat can still reach,
    // -inf plus +inf) sorts after everything and never comes due, so it holds up nothing.
    static bool IsEarlier(double a, double b);
    struct ByTime
    {
        bool operator()(const Callback& a, const Callback& b) const { return IsEarlier(a.time, b.time); }
    };
    // Equal due times keep their scheduling order (a new record goes after its equals).
    typedef std::multiset<Callback, ByTime> Container;

    template<class Match>
    void Cancel(const Match& match);

    Container m_CallObjects;
    Container::iterator m_NextIterator; // the record the running pass looks at next
    uint32_t m_TimeStamp;
};

// The manager in table slot 8; callers assume it exists.
DelayedCallManager& GetDelayedCallManager();

// Schedules a call: due at the clock the mode chooses (fixed for bit 1, frame for bit 2, the
// earlier of the two for both, the active clock otherwise) plus delay, which may be negative.
// A NaN delay or repeat rate is taken as 0, with a warning.
void CallDelayed(DelayedCallback callback, int32_t objectInstanceID, void* userData, CleanupUserData cleanup, int32_t mode, float delay, float repeatRate = 0.0f);
// Destroys the object after delay seconds (mode 67).
void DestroyObjectDelayed(Object* object, float delay);
