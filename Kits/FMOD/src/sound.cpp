// Sounds: opened through the caller's file callbacks (or from memory), decoded to float samples
// at open, WAV or raw PCM.
#include <algorithm>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
// Sounds are at most 2^30 frames, so 32.32 positions never overflow.
constexpr int64_t kMaxFrames = int64_t(1) << 30;

struct FileAccess
{
    FMOD_FILE_OPENCALLBACK open;
    FMOD_FILE_CLOSECALLBACK close;
    FMOD_FILE_READCALLBACK read;
    FMOD_FILE_SEEKCALLBACK seek;
};

FMOD_RESULT StdOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    const bool sized = fseeko(file, 0, SEEK_END) == 0;
    const off_t size = sized ? ftello(file) : -1;
    if (size < 0 || uint64_t(size) > 0xFFFFFFFFu || fseeko(file, 0, SEEK_SET) != 0)
    {
        fclose(file);
        return FMOD_ERR_FILE_BAD;
    }
    *filesize = unsigned(size);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT StdClose(void* handle, void*)
{
    return handle != nullptr && fclose(static_cast<FILE*>(handle)) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT StdRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    *bytesread = unsigned(fread(buffer, 1, sizebytes, static_cast<FILE*>(handle)));
    if (*bytesread < sizebytes)
        return ferror(static_cast<FILE*>(handle)) ? FMOD_ERR_FILE_BAD : FMOD_ERR_FILE_EOF;
    return FMOD_OK;
}
FMOD_RESULT StdSeek(void* handle, unsigned int pos, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return fseeko(static_cast<FILE*>(handle), off_t(pos), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// Reads the file's window (fileoffset, length) whole; the caller frees the bytes.
FMOD_RESULT ReadWindow(const FileAccess& access, const char* name, const FMOD_CREATESOUNDEXINFO* exinfo, uint8_t*& bytes, size_t& size)
{
    void* handle = nullptr;
    void* user = exinfo != nullptr ? exinfo->userdata : nullptr;
    unsigned int fileSize = 0;
    FMOD_RESULT result = access.open(name, 0, &fileSize, &handle, &user);
    if (result != FMOD_OK)
        return result;
    const unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    unsigned int want = offset <= fileSize ? fileSize - offset : 0;
    if (exinfo != nullptr && exinfo->length != 0)
        want = std::min(want, exinfo->length);
    if (offset > fileSize)
        result = FMOD_ERR_FILE_EOF;
    else if (want == 0)
        result = FMOD_ERR_FORMAT;
    else if (offset != 0)
        result = access.seek != nullptr ? access.seek(handle, offset, user) : FMOD_ERR_FILE_COULDNOTSEEK;
    if (result == FMOD_OK)
    {
        bytes = static_cast<uint8_t*>(Allocate(want, FMOD_MEMORY_NORMAL));
        if (bytes == nullptr)
            result = FMOD_ERR_MEMORY;
    }
    size_t got = 0;
    while (result == FMOD_OK && got < want)
    {
        unsigned int read = 0;
        const unsigned int rest = unsigned(want - got);
        const FMOD_RESULT status = access.read(handle, bytes + got, rest, &read, user);
        got += std::min(read, rest); // a callback that claims more than asked is not believed
        if (status == FMOD_ERR_FILE_EOF || read == 0)
            break; // a file shorter than it said is cut there
        if (status != FMOD_OK)
            result = status;
    }
    if (access.close != nullptr)
        access.close(handle, user);
    if (result == FMOD_OK && got == 0)
        result = FMOD_ERR_FILE_EOF;
    if (result != FMOD_OK)
    {
        Free(bytes, FMOD_MEMORY_NORMAL);
        bytes = nullptr;
        return result;
    }
    size = got;
    return FMOD_OK;
}

FMOD_RESULT Decode(SoundImpl& sound, const uint8_t* data, FMOD_SOUND_FORMAT format, int channels, uint64_t frames)
{
    if (frames == 0 || int64_t(frames) >= kMaxFrames)
        return FMOD_ERR_FORMAT;
    const size_t samples = size_t(frames) * size_t(channels);
    sound.data = static_cast<float*>(Allocate(samples * sizeof(float), FMOD_MEMORY_SAMPLEDATA));
    if (sound.data == nullptr)
        return FMOD_ERR_MEMORY;
    DecodeSamples(data, format, samples, sound.data);
    sound.frames = int64_t(frames);
    sound.loopEnd = sound.frames;
    sound.channels = channels;
    sound.format = format;
    sound.bits = BytesPerSample(format) * 8;
    return FMOD_OK;
}

FMOD_RESULT Open(SoundImpl& sound, const uint8_t* bytes, size_t size, bool raw, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    sound.rawBytes = unsigned(std::min<size_t>(size, 0xFFFFFFFFu));
    if (raw)
    {
        if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 8 || exinfo->defaultfrequency < 1000 || exinfo->defaultfrequency > 192000 ||
            BytesPerSample(exinfo->format) == 0)
            return FMOD_ERR_INVALID_PARAM;
        sound.type = FMOD_SOUND_TYPE_RAW;
        sound.rate = exinfo->defaultfrequency;
        return Decode(sound, bytes, exinfo->format, exinfo->numchannels, size / (size_t(exinfo->numchannels) * size_t(BytesPerSample(exinfo->format))));
    }
    WavLayout layout;
    const FMOD_RESULT result = ParseWav(bytes, size, layout);
    if (result != FMOD_OK)
        return result;
    sound.type = FMOD_SOUND_TYPE_WAV;
    sound.rate = layout.rate;
    sound.rawBytes = unsigned(layout.dataBytes);
    return Decode(sound, layout.data, layout.format, layout.channels, layout.frames);
}

bool ToFrames(const SoundImpl& sound, unsigned int value, FMOD_TIMEUNIT unit, int64_t& frames)
{
    if (unit == FMOD_TIMEUNIT_PCM)
        frames = value;
    else if (unit == FMOD_TIMEUNIT_MS)
        frames = int64_t(std::min<uint64_t>(SaturateToU64(double(value) * double(sound.rate) / 1000.0), uint64_t(kMaxFrames)));
    else
        return false;
    return true;
}

unsigned int FromFrames(const SoundImpl& sound, int64_t frames, FMOD_TIMEUNIT unit)
{
    const uint64_t value = unit == FMOD_TIMEUNIT_MS ? uint64_t(frames) * 1000 / uint64_t(sound.rate) : uint64_t(frames);
    return unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
}
}

void FreeSound(SoundImpl* sound)
{
    Free(sound->data, FMOD_MEMORY_SAMPLEDATA);
    Delete(sound);
    g_LiveSounds.fetch_sub(1);
}
}

namespace FMOD
{
using namespace kits::fmod;

FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    CountCall();
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (name_or_data == nullptr || (exinfo != nullptr && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO))))
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *Impl(this);
    FileAccess access{StdOpen, StdClose, StdRead, StdSeek};
    {
        ApiLock lock(system.api);
        if (!system.initialized)
            return FMOD_ERR_UNINITIALIZED;
        if (system.fileOpen != nullptr)
            access = {system.fileOpen, system.fileClose, system.fileRead, system.fileSeek};
    }
    if (exinfo != nullptr && exinfo->useropen != nullptr)
        access = {exinfo->useropen, exinfo->userclose, exinfo->userread, exinfo->userseek};
    if (access.read == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_SOUND_TYPE suggested = exinfo != nullptr ? exinfo->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
    const bool raw = (mode & FMOD_OPENRAW) != 0 || suggested == FMOD_SOUND_TYPE_RAW;
    if (!raw && suggested != FMOD_SOUND_TYPE_UNKNOWN && suggested != FMOD_SOUND_TYPE_WAV)
        return FMOD_ERR_FORMAT; // banks, Ogg Vorbis, MPEG and tracker modules are not decoded here

    const bool memory = (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name_or_data);
    uint8_t* read = nullptr;
    size_t size = 0;
    if (memory)
    {
        if (exinfo == nullptr || exinfo->length == 0)
            return FMOD_ERR_INVALID_PARAM;
        size = exinfo->length;
    }
    else
    {
        const FMOD_RESULT result = ReadWindow(access, name_or_data, exinfo, read, size);
        if (result != FMOD_OK)
            return result;
        bytes = read;
    }

    SoundImpl* made = New<SoundImpl>();
    FMOD_RESULT result = made != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
    if (made != nullptr)
    {
        g_LiveSounds.fetch_add(1);
        made->system = &system;
        snprintf(made->name, sizeof(made->name), "%s", memory ? "<memory>" : name_or_data);
        made->fileOffset = exinfo != nullptr && !memory ? exinfo->fileoffset : 0;
        made->mode = mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D);
        made->userData = exinfo != nullptr ? exinfo->userdata : nullptr;
        result = Open(*made, bytes, size, raw, exinfo);
    }
    Free(read, FMOD_MEMORY_NORMAL);
    ApiLock lock(system.api);
    if (result == FMOD_OK && !system.initialized)
        result = FMOD_ERR_UNINITIALIZED; // closed meanwhile
    if (result != FMOD_OK)
    {
        if (made != nullptr)
            FreeSound(made);
        return result;
    }
    system.sounds.push_back(made);
    *sound = made;
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT Sound::release()
{
    CountCall();
    SoundImpl* sound = Impl(this);
    SystemImpl& system = *sound->system;
    ApiLock lock(system.api);
    // Its channels stop, reporting their ends.
    for (size_t i = 0; i < system.slots.size(); ++i)
    {
        const ChannelSlot& slot = system.slots[i];
        if (slot.sound == sound && (slot.state == SlotState::Playing || slot.state == SlotState::Ended))
            StopAndReport(system, lock, int(i));
    }
    for (ChannelSlot& slot : system.slots)
    {
        if (slot.sound == sound)
            slot.sound = nullptr; // a channel whose end is being reported elsewhere
    }
    EraseValue(system.sounds, sound);
    FreeAfterBlock(system, lock, sound, system.soundsAfterBlock, FreeSound);
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        return Out(system, sound.system);
    });
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        if (length == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        switch (lengthtype)
        {
        case FMOD_TIMEUNIT_PCM:
        case FMOD_TIMEUNIT_MS: *length = FromFrames(sound, sound.frames, lengthtype); return FMOD_OK;
        case FMOD_TIMEUNIT_PCMBYTES:
            *length = unsigned(std::min<uint64_t>(uint64_t(sound.frames) * uint64_t(sound.channels) * uint64_t(sound.bits / 8), 0xFFFFFFFFu));
            return FMOD_OK;
        case FMOD_TIMEUNIT_RAWBYTES: *length = sound.rawBytes; return FMOD_OK;
        }
        return FMOD_ERR_INVALID_PARAM;
    });
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        if (frequency != nullptr)
            *frequency = float(sound.rate);
        if (volume != nullptr)
            *volume = 1.0f;
        if (pan != nullptr)
            *pan = 0.0f;
        if (priority != nullptr)
            *priority = 128;
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        if (type != nullptr)
            *type = sound.type;
        if (format != nullptr)
            *format = sound.format;
        if (channels != nullptr)
            *channels = sound.channels;
        if (bits != nullptr)
            *bits = sound.bits;
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::getName(char* name, int namelen)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        if (name == nullptr || namelen <= 0)
            return FMOD_ERR_INVALID_PARAM;
        snprintf(name, size_t(namelen), "%s", sound.name);
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    return Locked(this, [&](SystemImpl&, SoundImpl&) {
        return Out(numsubsounds, 0);
    });
}

FMOD_RESULT Sound::getSubSound(int, Sound** subsound)
{
    return Locked(this, [&](SystemImpl&, SoundImpl&) {
        if (subsound != nullptr)
            *subsound = nullptr;
        return FMOD_ERR_INVALID_PARAM; // WAV and raw sounds have no sub-sounds
    });
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving)
{
    return Locked(this, [&](SystemImpl&, SoundImpl&) {
        if (openstate != nullptr)
            *openstate = FMOD_OPENSTATE_READY; // opens finish inside createSound
        if (percentbuffered != nullptr)
            *percentbuffered = 100;
        if (starving != nullptr)
            *starving = false;
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        int64_t start, end;
        if (!ToFrames(sound, loopstart, loopstarttype, start) || !ToFrames(sound, loopend, loopendtype, end) || !(start < end && end <= sound.frames))
            return FMOD_ERR_INVALID_PARAM;
        sound.loopStart = start;
        sound.loopEnd = end;
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        const FMOD_TIMEUNIT units[2] = {loopstarttype, loopendtype};
        for (FMOD_TIMEUNIT unit : units)
        {
            if (unit != FMOD_TIMEUNIT_PCM && unit != FMOD_TIMEUNIT_MS)
                return FMOD_ERR_INVALID_PARAM;
        }
        if (loopstart != nullptr)
            *loopstart = FromFrames(sound, sound.loopStart, loopstarttype);
        if (loopend != nullptr)
            *loopend = FromFrames(sound, sound.loopEnd, loopendtype);
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        sound.userData = userdata;
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        return Out(userdata, sound.userData);
    });
}
}
