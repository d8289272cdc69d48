#include "Modules/Audio/Public/AudioClipFromDownload.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioTypes.h"
#include "Modules/KestuWebRequest/Public/IWWWStream.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
const char kDownloadFile[] = "Modules/Audio/Public/AudioClipFromDownload";
constexpr double kOpenTimeoutSeconds = 5.0;

// One kit file open of a download.
struct StreamFileRecord
{
    IWWWStream* stream;
    uint32_t position;
    uint32_t size;
};

// The downloads a sound is being made from: the only pointers the open callback believes.
struct OpenableDownloads
{
    OpenableDownloads() : streams(MemLabelIdentifier::Audio) {}
    ReadWriteSpinLock lock;
    dynamic_array<IWWWStream*> streams;
};

LazyStaticObject s_OpenableDownloads(MemLabelIdentifier::Audio);

OpenableDownloads& GetOpenableDownloads()
{
    if (OpenableDownloads* downloads = s_OpenableDownloads.Get<OpenableDownloads>())
        return *downloads;
    return *s_OpenableDownloads.Create<OpenableDownloads>();
}

bool IsOpenableDownload(const void* pointer)
{
    OpenableDownloads& downloads = GetOpenableDownloads();
    downloads.lock.ReadLock();
    const bool found = std::find(downloads.streams.begin(), downloads.streams.end(), pointer) != downloads.streams.end();
    downloads.lock.ReadUnlock();
    return found;
}

std::atomic<DownloadOpenClock> s_DownloadOpenClock{&GetTimeSinceStartup};

bool IsTrackerType(FMOD_SOUND_TYPE type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M || type == FMOD_SOUND_TYPE_XM;
}
}

void SetDownloadOpenClock(DownloadOpenClock clock)
{
    s_DownloadOpenClock.store(clock != nullptr ? clock : &GetTimeSinceStartup);
}

ScopedOpenableDownload::ScopedOpenableDownload(IWWWStream* stream) : m_Stream(stream)
{
    OpenableDownloads& downloads = GetOpenableDownloads();
    downloads.lock.WriteLock();
    downloads.streams.push_back(stream);
    downloads.lock.WriteUnlock();
}

ScopedOpenableDownload::~ScopedOpenableDownload()
{
    OpenableDownloads& downloads = GetOpenableDownloads();
    downloads.lock.WriteLock();
    dynamic_array<IWWWStream*>::iterator found = std::find(downloads.streams.begin(), downloads.streams.end(), m_Stream);
    if (found != downloads.streams.end())
        downloads.streams.erase(found);
    downloads.lock.WriteUnlock();
}

// ---- The kit's file callbacks

FMOD_RESULT StreamFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void** userData)
{
    void* parsed = nullptr;
    if (name == nullptr || std::sscanf(name, "0x%p", &parsed) != 1 || parsed == nullptr || !IsOpenableDownload(parsed))
    {
        DebugStringToFileFormat(kLogModeError, kDownloadFile, __LINE__, 0, "Error obtaining IWWWStream from formatted string: %s", name != nullptr ? name : "(null)");
        return FMOD_ERR_INVALID_PARAM;
    }
    IWWWStream* stream = static_cast<IWWWStream*>(parsed);
    if (stream->HasError())
        return FMOD_ERR_FILE_EOF;
    const double start = s_DownloadOpenClock.load()();
    while (!stream->IsSizeKnown())
    {
        if (stream->HasError())
            return FMOD_ERR_FILE_EOF;
        if (s_DownloadOpenClock.load()() - start > kOpenTimeoutSeconds)
        {
            DebugStringToFileFormat(kLogModeWarning, kDownloadFile, __LINE__, 0,
                "Playback of audio clip not yet possible; headers are %sdone, %d/? (%.2f%%) bytes downloaded but size is still not known", stream->HasHeaders() ? "" : "not ",
                int(std::min<size_t>(stream->GetPartialSize(), 0x7FFFFFFF)), double(stream->GetProgress()) * 100.0);
            return FMOD_ERR_TIMEOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stream->LockPartialData();
    // The kit addresses files with 32 bits.
    const uint32_t size = uint32_t(std::min<size_t>(stream->GetSize(), 0xFFFFFFFFu));
    stream->UnlockPartialData();
    // The record keeps the download alive while the kit has the file open, whatever happens to
    // the clip meanwhile.
    stream->Retain();
    StreamFileRecord* record = KESTU_NEW(StreamFileRecord, MemLabelIdentifier::Audio, StreamFileRecord{stream, 0, size});
    if (fileSize != nullptr)
        *fileSize = size;
    if (handle != nullptr)
        *handle = stream;
    if (userData != nullptr)
        *userData = record;
    return FMOD_OK;
}

FMOD_RESULT StreamFileClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (StreamFileRecord* record = static_cast<StreamFileRecord*>(userData))
    {
        record->stream->Release();
        KESTU_DELETE(record, MemLabelIdentifier::Audio);
    }
    return FMOD_OK;
}

FMOD_RESULT StreamFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    StreamFileRecord* record = static_cast<StreamFileRecord*>(userData);
    if (handle == nullptr || record == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (record->position >= record->size)
        return FMOD_ERR_FILE_EOF;
    IWWWStream* stream = record->stream;
    stream->LockPartialData();
    const size_t downloaded = stream->GetPartialSize();
    if (downloaded < record->position)
    {
        const bool failed = stream->HasError();
        stream->UnlockPartialData();
        return failed ? FMOD_ERR_FILE_EOF : FMOD_ERR_NOTREADY;
    }
    // Never past the size the download announced, whatever arrived beyond it.
    const size_t count = std::min<size_t>(std::min<size_t>(downloaded, record->size) - std::min<size_t>(downloaded, record->position), size);
    if (count > 0 && buffer != nullptr)
        std::memcpy(buffer, stream->GetPartialData() + record->position, count);
    stream->UnlockPartialData();
    record->position += uint32_t(count);
    if (bytesRead != nullptr)
        *bytesRead = unsigned(count);
    return FMOD_OK;
}

FMOD_RESULT StreamFileSeek(void* handle, unsigned int position, void* userData)
{
    StreamFileRecord* record = static_cast<StreamFileRecord*>(userData);
    if (handle == nullptr || record == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    IWWWStream* stream = record->stream;
    stream->LockPartialData();
    const size_t downloaded = stream->GetPartialSize();
    FMOD_RESULT result = FMOD_OK;
    if (downloaded < record->size)
        result = FMOD_ERR_FILE_COULDNOTSEEK;
    else if (position > downloaded)
        result = FMOD_ERR_FILE_EOF;
    else
        record->position = position;
    stream->UnlockPartialData();
    return result;
}

// ---- The sound

SoundHandle::Instance* AudioManager::CreateFMODSoundFromStream(IWWWStream* stream, FMOD_SOUND_TYPE audioType, int32_t channels, int32_t frequency, bool playWhileDownloading,
    bool keepCompressed, SampleClip* clip)
{
    if (m_FMODSystem == nullptr || stream == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = int(sizeof(exinfo));
    exinfo.format = FMOD_SOUND_FORMAT_NONE;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = audioType;
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = frequency;
    exinfo.useropen = &StreamFileOpen;
    exinfo.userclose = &StreamFileClose;
    exinfo.userread = &StreamFileRead;
    exinfo.userseek = &StreamFileSeek;
    FMOD_MODE mode = audioType == FMOD_SOUND_TYPE_MPEG ? FMOD_MODE(FMOD_MPEGSEARCH | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF)
                                                        : FMOD_MODE(FMOD_IGNORETAGS | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF);
    if (playWhileDownloading)
        mode |= FMOD_CREATESTREAM;
    else if (keepCompressed)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else
        mode |= FMOD_CREATESAMPLE;
    if (audioType == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;

    ScopedOpenableDownload openable(stream);
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateSoundInstance(&instance, stream->GetName(), mode, clip, 0, 0, &exinfo);
    if (result != FMOD_OK)
    {
        m_LastErrorString.assign(FMODErrorText(result));
        m_LastError = result;
        return nullptr;
    }
    return instance;
}

// ---- The clip

bool AudioClip::InitStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int32_t audioType)
{
    if (m_Download == nullptr)
        m_Download = KESTU_NEW(AudioClipDownload, MemLabelIdentifier::Audio);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE(audioType);
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
        type = GetAudioTypeFromPath(url);
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
    {
        DebugStringToFileFormat(kLogModeError, kDownloadFile, __LINE__, GetInstanceID(), "Unable to determine the audio type from the URL (%s). Please specify the type.",
            url != nullptr ? url : "");
        return false;
    }
    if (playWhileDownloading && IsTrackerType(type))
    {
        DebugStringToFileFormat(kLogModeError, kDownloadFile, __LINE__, GetInstanceID(),
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.");
        return false;
    }
    if (stream == nullptr)
        return false;
    stream->Retain();
    ReleaseDownloadStream();
    m_Download->audioType = type;
    m_Download->stream = stream;
    m_Download->isDownloadClip = true;
    m_Download->playWhileDownloading = playWhileDownloading;
    m_Download->keepCompressed = keepCompressed;
    ReloadSound();
    return true;
}

SoundHandle AudioClip::CreateDownloadSound()
{
    IWWWStream* stream = m_Download != nullptr ? m_Download->stream : nullptr;
    if (stream == nullptr || (!m_Download->playWhileDownloading && !stream->IsDone()))
        return SoundHandle();
    AudioManager* audio = GetAudioManagerPtr();
    SoundManager* sounds = GetSoundManager();
    if (audio == nullptr || sounds == nullptr)
        return SoundHandle();
    SoundHandle::Instance* instance =
        audio->CreateFMODSoundFromStream(stream, m_Download->audioType, m_Channels, m_Frequency, m_Download->playWhileDownloading, m_Download->keepCompressed, this);
    if (instance == nullptr)
        return SoundHandle();
    return sounds->GetHandleFromFMODSound(instance, 0, this);
}

void AudioClip::ReleaseDownloadStream()
{
    if (m_Download == nullptr || m_Download->stream == nullptr)
        return;
    m_Download->stream->Release();
    m_Download->stream = nullptr;
}

void AudioClip::FreeDownload()
{
    ReleaseDownloadStream();
    KESTU_DELETE(m_Download, MemLabelIdentifier::Audio);
    m_Download = nullptr;
}

float AudioClip::GetLengthSeconds() const
{
    if (m_Download == nullptr || !IsAudioRunning())
        return SampleClip::GetLengthSeconds();
    return m_Sound.IsValid() ? m_Sound->GetLengthMS() / 1000.0f : 0.0f;
}

uint32_t AudioClip::GetSampleCount() const
{
    if (m_Download == nullptr || !IsAudioRunning())
        return SampleClip::GetSampleCount();
    return m_Sound.IsValid() ? m_Sound->GetLengthPCM() : 0;
}

int32_t AudioClip::GetFrequency() const
{
    if (m_Download == nullptr || !IsAudioRunning())
        return SampleClip::GetFrequency();
    return m_Sound.IsValid() ? int32_t(m_Sound->GetFrequency()) : m_Frequency;
}

AudioClip* CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int32_t audioType)
{
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    if (!clip->InitStream(stream, url, playWhileDownloading, keepCompressed, audioType))
    {
        DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}
