#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Scripting/DelayedCallPasses.h"
#include "Runtime/2D/TrailRenderer.h"
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"

IMPLEMENT_REGISTER_CLASS(DelayedCallManager, 98);

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_CallObjects(), m_NextIterator(m_CallObjects.end()), m_TimeStamp(0)
{
}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

bool DelayedCallManager::IsEarlier(double a, double b)
{
    return a < b || (std::isnan(b) && !std::isnan(a));
}

void DelayedCallManager::Schedule(DelayedCallback callback, int32_t objectInstanceID, void* userData, CleanupUserData cleanup, int32_t mode, float delay, float repeatRate)
{
    if (std::isnan(delay) || std::isnan(repeatRate))
    {
        DebugStringToFile("float.NaN has been passed as the delay or repeat rate of a delayed call; it is taken as 0.", kLogModeScriptingWarning,
            __FILE__, __LINE__, objectInstanceID);
        delay = std::isnan(delay) ? 0.0f : delay;
        repeatRate = std::isnan(repeatRate) ? 0.0f : repeatRate;
    }
    const TimeManager& time = GetTimeManager();
    double base;
    const int32_t clocks = mode & (kRunFixedFrameRate | kRunDynamicFrameRate);
    if (clocks == (kRunFixedFrameRate | kRunDynamicFrameRate))
    {
        const double fixedTime = time.GetFixedTimeHolder().curFrameTime;
        const double frameTime = time.GetDynamicTime().curFrameTime;
        base = fixedTime < frameTime ? fixedTime : frameTime;
    }
    else if (clocks == kRunFixedFrameRate)
        base = time.GetFixedTimeHolder().curFrameTime;
    else if (clocks == kRunDynamicFrameRate)
        base = time.GetDynamicTime().curFrameTime;
    else
        base = time.GetActiveTime().curFrameTime;

    Callback call;
    call.time = base + delay;
    call.frame = (mode & kWaitForNextFrame) != 0 ? int64_t(time.GetFrameCount()) + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectInstanceID = objectInstanceID;
    call.mode = mode;
    call.timeStamp = m_TimeStamp;
    m_CallObjects.insert(call);
}

void DelayedCallManager::Update(int32_t mask)
{
    ManagedTempMemScope scope;
    const TimeManager& time = GetTimeManager();
    const double now = time.GetActiveTime().curFrameTime;
    const int64_t frame = int64_t(time.GetFrameCount());
    ++m_TimeStamp;

    Container::iterator it = m_CallObjects.begin();
    while (it != m_CallObjects.end() && now >= it->time)
    {
        m_NextIterator = it;
        ++m_NextIterator;

        const Callback& record = *it;
        if ((record.mode & mask) == 0 || record.timeStamp == m_TimeStamp || frame < record.frame)
        {
            it = m_NextIterator;
            continue;
        }

        Object* object = InstanceIDMapFind(record.objectInstanceID);
        // The record leaves the set before its callback runs, so the callback may schedule,
        // cancel and test calls freely.
        Callback call = record;
        m_CallObjects.erase(it);
        if (object == nullptr)
        {
            if (call.cleanup != nullptr)
                call.cleanup(call.userData);
        }
        else if (call.repeat)
        {
            Callback next = call;
            next.time += next.repeatRate;
            if ((next.mode & kWaitForNextFrame) != 0)
                next.frame = frame + 1;
            m_CallObjects.insert(next);
            call.callback(object, call.userData);
        }
        else
        {
            const int32_t result = call.callback(object, call.userData);
            if (call.cleanup != nullptr && result == 1)
                call.cleanup(call.userData);
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_CallObjects.end();
}

template<class Match>
void DelayedCallManager::Cancel(const Match& match)
{
    Container::iterator it = m_CallObjects.begin();
    while (it != m_CallObjects.end())
    {
        if (!match(*it))
        {
            ++it;
            continue;
        }
        if (m_NextIterator == it)
            ++m_NextIterator;
        const Callback call = *it;
        it = m_CallObjects.erase(it);
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

void DelayedCallManager::CancelCallDelayed(int32_t objectInstanceID, DelayedCallback callback, ShouldCancelCall matchFunction, void* matchData)
{
    Cancel([&](const Callback& call) {
        return call.objectInstanceID == objectInstanceID && call.callback == callback &&
               (matchFunction == nullptr || matchFunction(call.userData, matchData) != 0);
    });
}

void DelayedCallManager::CancelCallDelayed2(int32_t objectInstanceID, DelayedCallback callbackA, DelayedCallback callbackB)
{
    Cancel([&](const Callback& call) {
        return call.objectInstanceID == objectInstanceID && (call.callback == callbackA || call.callback == callbackB);
    });
}

bool DelayedCallManager::HasDelayedCall(int32_t objectInstanceID, DelayedCallback callback, ShouldCancelCall matchFunction, void* matchData) const
{
    for (const Callback& call : m_CallObjects)
        if (call.objectInstanceID == objectInstanceID && call.callback == callback &&
            (matchFunction == nullptr || matchFunction(call.userData, matchData) != 0))
            return true;
    return false;
}

void DelayedCallManager::ClearAll()
{
    while (!m_CallObjects.empty())
    {
        const Callback call = *m_CallObjects.begin();
        // Removed before the callback runs: a destroyed object cancels its own calls, and this
        // one must not be found (and cleaned up) twice.
        m_CallObjects.erase(m_CallObjects.begin());
        if ((call.mode & kRunOnClearAll) != 0)
        {
            if (Object* object = InstanceIDMapFind(call.objectInstanceID))
                call.callback(object, call.userData);
        }
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
    m_NextIterator = m_CallObjects.end();
}

void RunDelayedCallPass(int32_t mask)
{
    if (Object* manager = GetManagerPtrFromContext(kDelayedCallManager))
        static_cast<DelayedCallManager*>(manager)->Update(mask);
}

DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerByIndex(kDelayedCallManager));
}

void CallDelayed(DelayedCallback callback, int32_t objectInstanceID, void* userData, CleanupUserData cleanup, int32_t mode, float delay, float repeatRate)
{
    GetDelayedCallManager().Schedule(callback, objectInstanceID, userData, cleanup, mode, delay, repeatRate);
}

namespace
{
int32_t DestroyObjectCallback(Object* object, void*)
{
    DestroyObjectHighLevel(object);
    return 0;
}
}

void DestroyObjectDelayed(Object* object, float delay)
{
    CallDelayed(&DestroyObjectCallback, object != nullptr ? object->GetInstanceID() : 0, nullptr, nullptr,
        DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunOnClearAll, delay, 0.0f);
}

namespace
{
// Emptied trails with autodestruct set go through the delayed calls, when there are any.
void RequestTrailDestruction(Object* object, float delay)
{
    if (GetManagerPtrFromContext(kDelayedCallManager) != nullptr)
        DestroyObjectDelayed(object, delay);
}

const bool s_TrailDestroyRequestInstalled = (TrailRenderer::SetDestroyRequest(&RequestTrailDestruction), true);
// Particle systems whose stop action destroys their game object: the same.
const bool s_ParticleDestroyRequestInstalled = (SetParticleDestroyRequest(&RequestTrailDestruction), true);
} // namespace
