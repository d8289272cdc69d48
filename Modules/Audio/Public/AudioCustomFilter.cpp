#include "Modules/Audio/Public/AudioCustomFilter.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
const char kFilterSourceFile[] = "Modules/Audio/Public/AudioCustomFilter";

// The DSP's user data. It outlives the filter: the kit frees it through the release callback,
// after the last read of the unit has finished.
struct FilterRecord
{
    AudioCustomFilter* filter;
    Mutex mutex;
};

FilterRecord* RecordOf(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK)
        return nullptr;
    return static_cast<FilterRecord*>(userData);
}
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* owner)
    : m_Owner(owner)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP == nullptr)
    {
        FilterRecord* record = KESTU_NEW(FilterRecord, MemLabelIdentifier::Audio);
        record->filter = this;
        FMOD_DSP_DESCRIPTION description;
        std::memset(&description, 0, sizeof(description));
        description.read = &AudioCustomFilter::ReadCallback;
        description.release = &AudioCustomFilter::ReleaseCallback;
        description.userdata = record;
        if (!CheckFMODCall(manager->GetFMODSystem()->createDSP(&description, &m_DSP), kFilterSourceFile, __LINE__,
                "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)"))
        {
            // A unit the kit made and then failed has run the release callback already.
            if (m_DSP == nullptr)
                KESTU_DELETE(record, MemLabelIdentifier::Audio);
            m_DSP = nullptr;
            return;
        }
        m_DSP->setBypass(true);
    }
    manager->GetScriptBuffers();
    m_Domain = IsManagedRuntimeInitialized() ? ScriptingGetDomain() : nullptr;
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP != nullptr)
        return m_DSP;
    Init();
    // A DSP made again (its source left the manager, the kit restarted) follows its behaviour,
    // which only says so when it joins or leaves its managers.
    if (m_DSP != nullptr && m_Owner != nullptr && m_Owner->IsAddedToManager())
        m_DSP->setBypass(false);
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
    {
        m_Domain = nullptr;
        return;
    }
    if (m_SourceUser != nullptr)
        m_SourceUser->Stop(true);
    if (FilterRecord* record = RecordOf(m_DSP))
    {
        MutexLockScope lock(record->mutex);
        record->filter = nullptr;
    }
    CheckFMODCall(m_DSP->release(), kFilterSourceFile, __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
    m_Domain = nullptr;
    m_SourceUser = nullptr;
    m_ListenerUser = nullptr;
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    void* userData = nullptr;
    const FMOD_RESULT result = reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    FilterRecord* record = static_cast<FilterRecord*>(userData);
    if (result != FMOD_OK || record == nullptr)
        return result;
    MutexLockScope recordLock(record->mutex);
    AudioCustomFilter* filter = record->filter;
    // The kit hands a zeroed out buffer: every early return below is a silent block.
    if (filter == nullptr || filter->m_Owner == nullptr || !filter->m_Owner->GetEnabled())
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || filter->m_Domain == nullptr)
        return FMOD_OK;
    AudioScriptBuffers* buffers = manager->GetScriptBuffersIfExists();
    if (buffers == nullptr)
        return FMOD_OK;
    // Attaches the mixer thread once; it stays attached until the thread ends.
    ScriptingThreadScope scope(filter->m_Domain);
    MutexLockScope arrayLock(buffers->GetFilterMutex());
    const int64_t n = int64_t(length) * inChannels;
    ScriptingArrayPtr array = buffers->GetFilterArray(n);
    if (array == nullptr)
        return FMOD_OK;
    float* data = static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
    std::memcpy(data, in, size_t(n) * sizeof(float));
    MonoBehaviour* owner = filter->m_Owner;
    ScriptingObjectPtr instance = owner->GetInstance();
    const MonoScriptCache* cache = owner->GetScriptCache();
    ScriptingMethodPtr method = cache != nullptr ? cache->GetMethod(kSlotOnAudioFilterRead) : nullptr;
    if (instance != nullptr && method != nullptr)
    {
        ScriptingInvocation invocation(instance, method);
        invocation.Arguments().AddArray(array);
        invocation.Arguments().AddInt(inChannels);
        invocation.SetLogInstanceID(owner->GetInstanceID());
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception == nullptr)
            std::memcpy(out, data, size_t(n) * sizeof(float));
    }
    buffers->RestoreFilterArray(array);
    return FMOD_OK;
}

FMOD_RESULT AudioCustomFilter::ReleaseCallback(FMOD_DSP_STATE* state)
{
    void* userData = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    if (FilterRecord* record = static_cast<FilterRecord*>(userData))
        KESTU_DELETE(record, MemLabelIdentifier::Audio);
    return FMOD_OK;
}

// ---- AudioScriptBuffers.

void AudioScriptBuffers::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr || !IsManagedRuntimeInitialized())
        return;
    MutexLockScope filterLock(m_FilterMutex);
    MutexLockScope readerLock(m_PCMReaderMutex);
    unsigned int bufferLength = 0;
    int buffers = 0, outputChannels = 0, maxInputChannels = 0;
    FMOD::System* system = manager->GetFMODSystem();
    system->getDSPBufferSize(&bufferLength, &buffers);
    system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr);
    ScriptingClassPtr single = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Single");
    m_PCMReaderArray.Release();
    m_FilterArray.Release();
    m_PCMReaderArray.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(ScriptingArrayNew(single, sizeof(float), kPCMReaderLength)));
    m_FilterCapacity = std::max<int64_t>(kMinFilterCapacity, int64_t(bufferLength) * std::max(outputChannels, maxInputChannels));
    m_FilterArray.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(ScriptingArrayNew(single, sizeof(float), m_FilterCapacity)));
}

void AudioScriptBuffers::Release()
{
    MutexLockScope filterLock(m_FilterMutex);
    MutexLockScope readerLock(m_PCMReaderMutex);
    m_PCMReaderArray.Release();
    m_FilterArray.Release();
    m_FilterCapacity = 0;
}

ScriptingArrayPtr AudioScriptBuffers::GetFilterArray(int64_t n)
{
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(m_FilterArray.Resolve());
    if (array == nullptr || n < 0 || n > m_FilterCapacity)
        return nullptr;
    if (ScriptingArrayLengthNoNullCheck(array) != n)
        ScriptingArrayOverwriteLength(array, n);
    return array;
}

void AudioScriptBuffers::RestoreFilterArray(ScriptingArrayPtr array)
{
    if (array != nullptr && ScriptingArrayLengthNoNullCheck(array) != m_FilterCapacity)
        ScriptingArrayOverwriteLength(array, m_FilterCapacity);
}
