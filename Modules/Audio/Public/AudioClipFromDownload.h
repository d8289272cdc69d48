// Audio clips whose bytes come from a download (IWWWStream): the type guessed from the URL, the
// download record a clip keeps, and the four kit file callbacks that read the bytes received so
// far. A clip either waits for the finished download or streams while it arrives.
//
// The clip's operations run on the main thread; the file callbacks on whichever kit thread
// opens or streams the sound, touching the download's bytes only under its lock.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>

class AudioClip;
class IWWWStream;

// The download record of a clip set up from a download.
struct AudioClipDownload
{
    FMOD_SOUND_TYPE audioType = FMOD_SOUND_TYPE_UNKNOWN;
    IWWWStream* stream = nullptr; // the clip's reference
    bool isDownloadClip = false;
    bool playWhileDownloading = false;
    bool keepCompressed = false;
};

// A new clip reading the download (audio type 0: from the URL); null, with the clip destroyed,
// when it cannot be set up.
AudioClip* CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int32_t audioType);

// The kit's file callbacks for downloads. The name the kit opens is the download's own
// "0x%p" text; only downloads a sound is being made from are accepted.
FMOD_RESULT StreamFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
FMOD_RESULT StreamFileClose(void* handle, void* userData);
FMOD_RESULT StreamFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
FMOD_RESULT StreamFileSeek(void* handle, unsigned int position, void* userData);

// The real-time clock the open callback's wait for the size is measured on (seconds); null
// restores GetTimeSinceStartup. Tests step it.
typedef double (*DownloadOpenClock)();
void SetDownloadOpenClock(DownloadOpenClock clock);

// While it lives the open callback accepts the download (CreateFMODSoundFromStream holds one
// around the kit's open).
class ScopedOpenableDownload
{
public:
    explicit ScopedOpenableDownload(IWWWStream* stream);
    ~ScopedOpenableDownload();
    ScopedOpenableDownload(const ScopedOpenableDownload&) = delete;
    ScopedOpenableDownload& operator=(const ScopedOpenableDownload&) = delete;

private:
    IWWWStream* m_Stream;
};
