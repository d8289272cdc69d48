// Sounds: WAV, raw PCM and Ogg Vorbis, opened through the caller's file callbacks (the system's,
// or the sound's own) or from memory; decoded whole at open (samples), kept encoded and decoded
// by each channel (compressed Ogg samples), or decoded while they play (streams); banks of
// sub-sounds; non-blocking opens.
#include <algorithm>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
// Stream buffers: at least enough for a block at the fastest pitch of a stream, at most 4M frames.
constexpr int64_t kMaxStreamFrames = int64_t(1) << 22;

bool IsWav(const uint8_t* head, size_t headBytes)
{
    return headBytes >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
}
bool IsOgg(const uint8_t* head, size_t headBytes)
{
    return headBytes >= 4 && memcmp(head, "OggS", 4) == 0;
}

// Sound types that exist but that the kit does not decode; the engine tells them apart itself.
bool Refused(FMOD_SOUND_TYPE type)
{
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_FSB && type != FMOD_SOUND_TYPE_OGGVORBIS && type != FMOD_SOUND_TYPE_RAW && type != FMOD_SOUND_TYPE_WAV;
}

char* CopyText(const char* text)
{
    const size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(Allocate(length, FMOD_MEMORY_NORMAL));
    if (copy != nullptr)
        memcpy(copy, text, length);
    return copy;
}

int64_t StreamCapacity(const OpenRequest& request, const AudioFormat& format)
{
    const int64_t size = request.streamBuffer;
    int64_t frames = size;
    switch (request.streamUnit)
    {
    case FMOD_TIMEUNIT_MS: frames = size * format.rate / 1000; break;
    case FMOD_TIMEUNIT_PCMBYTES: frames = size / (format.channels * std::max(format.bits / 8, 1)); break;
    case FMOD_TIMEUNIT_RAWBYTES: frames = size / (format.channels * 2); break; // about 16-bit frames
    default: break;
    }
    return std::clamp<int64_t>(frames, 16 * int64_t(request.block) + 2, kMaxStreamFrames);
}

// The sound keeps the bytes it reads after the open: its own copy, unless they outlive it.
FMOD_RESULT KeepBytes(SoundImpl& sound, OpenRequest& request)
{
    sound.byteCount = request.memoryBytes;
    if (request.ownsMemory)
    {
        sound.ownBytes = const_cast<uint8_t*>(request.memory); // the copy of a non-blocking open moves over
        request.ownsMemory = false;
        request.memoryOutlives = true;
    }
    else if (!request.memoryOutlives && (request.mode & FMOD_OPENMEMORY_POINT) == 0)
    {
        sound.ownBytes = static_cast<uint8_t*>(Allocate(request.memoryBytes, FMOD_MEMORY_SAMPLEDATA));
        if (sound.ownBytes == nullptr)
            return FMOD_ERR_MEMORY;
        memcpy(sound.ownBytes, request.memory, request.memoryBytes);
        request.memory = sound.ownBytes; // a bank's sub-sounds read the copy
        request.memoryOutlives = true;
    }
    sound.bytes = sound.ownBytes != nullptr ? sound.ownBytes : request.memory;
    return FMOD_OK;
}

// A compressed file sample keeps the whole window.
FMOD_RESULT ReadWhole(SoundImpl& sound, ByteSource*& source, const uint8_t* head, size_t headBytes)
{
    const uint64_t size = source->Size();
    if (size > 0xFFFFFFFFu)
        return FMOD_ERR_FORMAT;
    sound.ownBytes = static_cast<uint8_t*>(Allocate(size_t(size), FMOD_MEMORY_SAMPLEDATA));
    if (sound.ownBytes == nullptr)
        return FMOD_ERR_MEMORY;
    memcpy(sound.ownBytes, head, headBytes);
    const FMOD_RESULT result = source->ReadAll(sound.ownBytes + headBytes, size_t(size) - headBytes);
    if (result != FMOD_OK)
        return result;
    sound.bytes = sound.ownBytes;
    sound.byteCount = size_t(size);
    Delete(source);
    source = NewMemorySource(sound.bytes, sound.byteCount);
    if (source == nullptr)
        return FMOD_ERR_MEMORY;
    source->Seek(headBytes);
    return FMOD_OK;
}

// Decodes every frame. The length an Ogg Vorbis file claims is not trusted for the allocation:
// the buffer grows with what really decodes.
FMOD_RESULT DecodeWhole(Decoder& decoder, SoundImpl& sound)
{
    const int channels = decoder.format.channels;
    const bool exact = decoder.format.type != FMOD_SOUND_TYPE_OGGVORBIS && decoder.format.frames > 0;
    int64_t capacity = exact ? decoder.format.frames : std::clamp<int64_t>(decoder.format.frames, 4096, int64_t(1) << 20);
    float* data = nullptr;
    int64_t frames = 0;
    FMOD_RESULT result = FMOD_OK;
    for (;;)
    {
        if (data == nullptr || frames == capacity)
        {
            const int64_t grown = data == nullptr ? capacity : std::min(capacity * 2, kMaxFrames);
            if (data != nullptr && grown == capacity)
            {
                result = FMOD_ERR_FORMAT; // longer than a sound may be
                break;
            }
            float* made = static_cast<float*>(Allocate(size_t(grown) * size_t(channels) * sizeof(float), FMOD_MEMORY_SAMPLEDATA));
            if (made == nullptr)
            {
                result = FMOD_ERR_MEMORY;
                break;
            }
            if (frames > 0)
                memcpy(made, data, size_t(frames) * size_t(channels) * sizeof(float));
            Free(data, FMOD_MEMORY_SAMPLEDATA);
            data = made;
            capacity = grown;
        }
        int64_t got = 0;
        result = decoder.Read(data + frames * channels, capacity - frames, got);
        frames += got;
        if (result != FMOD_OK || got == 0)
            break;
    }
    if (result == FMOD_OK && frames == 0)
        result = FMOD_ERR_FORMAT;
    if (result != FMOD_OK)
    {
        Free(data, FMOD_MEMORY_SAMPLEDATA);
        return result;
    }
    sound.data = data;
    sound.frames = frames;
    return FMOD_OK;
}

// Frees what an open made, for a failed open.
void ClearAudio(SoundImpl& sound)
{
    Free(sound.data, FMOD_MEMORY_SAMPLEDATA);
    Free(sound.ownBytes, FMOD_MEMORY_SAMPLEDATA);
    FreeStream(sound.stream);
    sound.data = nullptr;
    sound.ownBytes = nullptr;
    sound.bytes = nullptr;
    sound.byteCount = 0;
    sound.stream = nullptr;
    sound.entries.clear();
    sound.kind = SoundKind::Sample;
}

FMOD_RESULT OpenAudio(SoundImpl& sound, OpenRequest& request)
{
    const FMOD_MODE mode = request.mode;
    const bool raw = (mode & FMOD_OPENRAW) != 0 || request.suggested == FMOD_SOUND_TYPE_RAW;
    const bool stream = (mode & FMOD_CREATESTREAM) != 0;
    const bool compressed = !stream && (mode & FMOD_CREATECOMPRESSEDSAMPLE) != 0;
    uint8_t head[12];
    size_t headBytes = 0;
    ByteSource* source = nullptr;
    FMOD_RESULT result = FMOD_OK;
    if (request.memory != nullptr)
    {
        headBytes = raw ? 0 : std::min(sizeof(head), request.memoryBytes);
        memcpy(head, request.memory, headBytes);
        const bool keeps = stream || IsBank(head, headBytes) || (compressed && IsOgg(head, headBytes));
        if (keeps && (result = KeepBytes(sound, request)) != FMOD_OK)
            return result;
        source = NewMemorySource(keeps ? sound.bytes : request.memory, request.memoryBytes);
        if (source == nullptr)
            return FMOD_ERR_MEMORY;
        source->Seek(headBytes);
    }
    else
    {
        result = OpenFileSource(request.access, request.path, request.offset, request.length, request.userData, source);
        if (result != FMOD_OK)
            return result;
        source->WaitForData(true);
        if (!raw)
        {
            result = source->Read(head, sizeof(head), headBytes);
            if (result == FMOD_ERR_FILE_EOF)
                result = FMOD_OK;
        }
        if (result == FMOD_OK && compressed && IsOgg(head, headBytes))
            result = ReadWhole(sound, source, head, headBytes);
        if (result != FMOD_OK)
        {
            Delete(source);
            return result;
        }
    }
    // A bank's entry holds what its codec names, never another bank.
    if (request.bankEntry && !raw && !(request.suggested == FMOD_SOUND_TYPE_WAV ? IsWav(head, headBytes) : IsOgg(head, headBytes)))
    {
        Delete(source);
        return FMOD_ERR_FORMAT;
    }
    // What the data is, from its first bytes. Tracker modules, MPEG and anything else are refused
    // with FMOD_ERR_FORMAT, and so is the bank type suggested for data that is no bank (the engine
    // then tries again without it).
    if (!raw && IsBank(head, headBytes))
    {
        result = ReadBank(*source, head, headBytes, sound.entries);
        sound.kind = SoundKind::Bank;
        sound.type = FMOD_SOUND_TYPE_FSB;
        sound.rawBytes = unsigned(std::min<uint64_t>(source->Size(), 0xFFFFFFFFu));
        Delete(source);
        return result;
    }
    const bool wav = IsWav(head, headBytes), ogg = IsOgg(head, headBytes);
    if (!raw && (request.suggested == FMOD_SOUND_TYPE_FSB || (!wav && !ogg)))
    {
        Delete(source);
        return FMOD_ERR_FORMAT;
    }
    const FMOD_MEMORY_TYPE bufferType = stream ? FMOD_MEMORY_STREAM_FILE : FMOD_MEMORY_NORMAL;
    ByteSource* bytes = source; // the decoder owns it from here
    Decoder* decoder = nullptr;
    if (raw)
        result = OpenRawDecoder(source, request.rawFormat, request.rawChannels, request.rawRate, bufferType, decoder);
    else if (wav)
        result = OpenWavDecoder(source, head, headBytes, bufferType, decoder);
    else
        result = OpenOggDecoder(source, head, headBytes, decoder);
    if (result != FMOD_OK)
        return result;
    const AudioFormat& format = decoder->format;
    sound.type = format.type;
    sound.format = format.format;
    sound.channels = format.channels;
    sound.rate = format.rate;
    sound.bits = format.bits;
    sound.rawBytes = unsigned(std::min<uint64_t>(format.rawBytes, 0xFFFFFFFFu));
    if (stream)
    {
        sound.kind = SoundKind::Stream;
        sound.frames = format.frames;
        bytes->WaitForData(false); // from now on missing bytes starve the stream instead
        sound.stream = NewStream(decoder, StreamCapacity(request, format));
        if (sound.stream == nullptr)
            return FMOD_ERR_MEMORY;
        FillStream(*sound.stream);
    }
    else if (ogg && compressed)
    {
        sound.kind = SoundKind::Compressed;
        sound.frames = format.frames; // from memory an Ogg Vorbis file always knows its length
        Delete(decoder);
        if (sound.frames <= 0)
            return FMOD_ERR_FORMAT;
    }
    else
    {
        result = DecodeWhole(*decoder, sound);
        Delete(decoder);
        if (result != FMOD_OK)
            return result;
    }
    sound.loopStart = 0;
    sound.loopEnd = std::max<int64_t>(sound.frames, 0);
    return FMOD_OK;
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
    if (frames < 0)
        return 0xFFFFFFFFu; // a stream of unknown length
    const uint64_t value = unit == FMOD_TIMEUNIT_MS ? uint64_t(frames) * 1000 / uint64_t(sound.rate) : uint64_t(frames);
    return unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
}

SoundImpl* NewSound(SystemImpl& system, OpenRequest* request, const char* name)
{
    SoundImpl* sound = New<SoundImpl>();
    if (sound == nullptr)
    {
        FreeRequest(request);
        return nullptr;
    }
    g_LiveSounds.fetch_add(1);
    sound->system = &system;
    sound->request = request;
    snprintf(sound->name, sizeof(sound->name), "%s", name);
    sound->fileOffset = unsigned(request->memory == nullptr ? request->offset : 0);
    sound->mode = request->mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D);
    sound->userData = request->userData;
    return sound;
}

// The request has done its work unless the sound is a bank, whose sub-sounds still need it.
void DropRequest(SoundImpl& sound)
{
    if (sound.kind == SoundKind::Bank && sound.openResult == FMOD_OK)
        return;
    FreeRequest(sound.request);
    sound.request = nullptr;
}
}

void FreeRequest(OpenRequest* request)
{
    if (request == nullptr)
        return;
    Free(request->path, FMOD_MEMORY_NORMAL);
    if (request->ownsMemory)
        Free(const_cast<uint8_t*>(request->memory), FMOD_MEMORY_SAMPLEDATA);
    Delete(request);
}

void FreeSound(SoundImpl* sound)
{
    ClearAudio(*sound);
    FreeRequest(sound->request);
    Delete(sound);
    g_LiveSounds.fetch_sub(1);
}

FMOD_RESULT OpenSound(SoundImpl& sound, OpenRequest& request)
{
    const FMOD_RESULT result = OpenAudio(sound, request);
    if (result != FMOD_OK)
        ClearAudio(sound);
    return result;
}

void FinishOpen(SystemImpl& system, SoundImpl& sound, FMOD_RESULT result)
{
    sound.opening = false;
    sound.openResult = result;
    sound.openState = result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
    DropRequest(sound);
    system.openDone.notify_all();
    if (result == FMOD_OK && sound.kind == SoundKind::Stream)
        EnsureWorkers(system);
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
    OpenRequest request;
    request.access = StandardFileAccess();
    {
        ApiLock lock(system.api);
        if (!system.initialized)
            return FMOD_ERR_UNINITIALIZED;
        if (system.fileOpen != nullptr)
            request.access = {system.fileOpen, system.fileClose, system.fileRead, system.fileSeek};
        request.streamBuffer = system.streamBufferSize;
        request.streamUnit = system.streamBufferUnit;
        request.block = system.block;
    }
    if (exinfo != nullptr && exinfo->useropen != nullptr)
        request.access = {exinfo->useropen, exinfo->userclose, exinfo->userread, exinfo->userseek};
    if (request.access.read == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    request.mode = mode;
    request.suggested = exinfo != nullptr ? exinfo->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
    request.userData = exinfo != nullptr ? exinfo->userdata : nullptr;
    if (Refused(request.suggested))
        return FMOD_ERR_FORMAT; // MPEG and tracker modules are not decoded here
    if ((mode & FMOD_OPENRAW) != 0 || request.suggested == FMOD_SOUND_TYPE_RAW)
    {
        if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 8 || exinfo->defaultfrequency < 1000 || exinfo->defaultfrequency > 192000 ||
            BytesPerSample(exinfo->format) == 0)
            return FMOD_ERR_INVALID_PARAM;
        request.rawFormat = exinfo->format;
        request.rawChannels = exinfo->numchannels;
        request.rawRate = exinfo->defaultfrequency;
    }
    const bool memory = (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
    const bool nonBlocking = (mode & FMOD_NONBLOCKING) != 0;
    if (memory)
    {
        if (exinfo == nullptr || exinfo->length == 0)
            return FMOD_ERR_INVALID_PARAM;
        request.memory = reinterpret_cast<const uint8_t*>(name_or_data);
        request.memoryBytes = exinfo->length;
        request.memoryOutlives = (mode & FMOD_OPENMEMORY_POINT) != 0;
    }
    else if (exinfo != nullptr)
    {
        request.offset = exinfo->fileoffset;
        request.length = exinfo->length;
    }

    OpenRequest* kept = New<OpenRequest>(request);
    if (kept == nullptr)
        return FMOD_ERR_MEMORY;
    if (!memory)
        kept->path = CopyText(name_or_data);
    else if (nonBlocking && !kept->memoryOutlives)
    {
        // The caller's bytes are gone once createSound returns: the opener reads a copy.
        uint8_t* copy = static_cast<uint8_t*>(Allocate(kept->memoryBytes, FMOD_MEMORY_SAMPLEDATA));
        if (copy != nullptr)
            memcpy(copy, kept->memory, kept->memoryBytes);
        kept->memory = copy;
        kept->ownsMemory = true;
    }
    if ((!memory && kept->path == nullptr) || (memory && kept->memory == nullptr))
    {
        FreeRequest(kept);
        return FMOD_ERR_MEMORY;
    }
    SoundImpl* made = NewSound(system, kept, memory ? "<memory>" : name_or_data);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    if (nonBlocking)
    {
        made->openState = FMOD_OPENSTATE_LOADING;
        ApiLock lock(system.api);
        if (!system.initialized)
        {
            lock.unlock();
            FreeSound(made);
            return FMOD_ERR_UNINITIALIZED;
        }
        system.sounds.push_back(made);
        system.pendingOpens.push_back(made);
        EnsureWorkers(system);
        *sound = made;
        return FMOD_OK;
    }
    FMOD_RESULT result = OpenSound(*made, *made->request);
    made->openResult = result;
    DropRequest(*made);
    ApiLock lock(system.api);
    if (result == FMOD_OK && !system.initialized)
        result = FMOD_ERR_UNINITIALIZED; // closed meanwhile
    if (result != FMOD_OK)
    {
        lock.unlock();
        FreeSound(made);
        return result;
    }
    system.sounds.push_back(made);
    if (made->kind == SoundKind::Stream)
        EnsureWorkers(system);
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
    // An open still queued is dropped; one running is waited for.
    EraseValue(system.pendingOpens, sound);
    system.openDone.wait(lock, [&] { return !sound->opening; });
    if (sound->parent != nullptr)
        EraseValue(sound->parent->subSounds, sound);
    // A bank's sub-sounds go with it.
    Vector<SoundImpl*> gone;
    gone.push_back(sound);
    for (SoundImpl* sub : sound->subSounds)
        gone.push_back(sub);
    for (SoundImpl* released : gone)
    {
        // Its channels stop, reporting their ends.
        for (size_t i = 0; i < system.slots.size(); ++i)
        {
            const ChannelSlot& slot = system.slots[i];
            if (slot.sound == released && (slot.state == SlotState::Playing || slot.state == SlotState::Ended))
                StopAndReport(system, lock, int(i));
        }
        for (ChannelSlot& slot : system.slots)
        {
            if (slot.sound == released)
                slot.sound = nullptr; // a channel whose end is being reported elsewhere
        }
        EraseValue(system.sounds, released);
    }
    WaitForStreamPass(system, lock);
    if (!WaitForBlock(system, lock))
    {
        for (SoundImpl* released : gone)
            system.soundsAfterBlock.push_back(released);
        return FMOD_OK;
    }
    lock.unlock();
    for (SoundImpl* released : gone)
        FreeSound(released);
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
        const FMOD_RESULT opened = SoundOpened(sound);
        if (opened != FMOD_OK)
            return opened;
        switch (lengthtype)
        {
        case FMOD_TIMEUNIT_PCM:
        case FMOD_TIMEUNIT_MS: *length = FromFrames(sound, sound.frames, lengthtype); return FMOD_OK;
        case FMOD_TIMEUNIT_PCMBYTES:
            *length = sound.frames < 0 ? 0xFFFFFFFFu : unsigned(std::min<uint64_t>(uint64_t(sound.frames) * uint64_t(sound.channels) * uint64_t(sound.bits / 8), 0xFFFFFFFFu));
            return FMOD_OK;
        case FMOD_TIMEUNIT_RAWBYTES: *length = sound.rawBytes; return FMOD_OK;
        }
        return FMOD_ERR_INVALID_PARAM;
    });
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        const FMOD_RESULT opened = SoundOpened(sound);
        if (opened != FMOD_OK)
            return opened;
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
        const FMOD_RESULT opened = SoundOpened(sound);
        if (opened != FMOD_OK)
            return opened;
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
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        const FMOD_RESULT opened = SoundOpened(sound);
        if (opened != FMOD_OK)
            return opened;
        return Out(numsubsounds, int(sound.entries.size()));
    });
}

FMOD_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    CountCall();
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    SoundImpl& bank = *Impl(this);
    SystemImpl& system = *bank.system;
    OpenRequest* request = nullptr;
    {
        ApiLock lock(system.api);
        const FMOD_RESULT opened = SoundOpened(bank);
        if (opened != FMOD_OK)
            return opened;
        if (index < 0 || size_t(index) >= bank.entries.size() || bank.request == nullptr)
            return FMOD_ERR_INVALID_PARAM; // sounds that are no bank have no sub-sounds
        for (SoundImpl* sub : bank.subSounds)
        {
            if (sub->subIndex == index)
            {
                *subsound = sub;
                return FMOD_OK;
            }
        }
        // The entry's window of the bank's file (or memory), opened with the bank's mode.
        const BankEntry& entry = bank.entries[size_t(index)];
        request = New<OpenRequest>(*bank.request);
        if (request == nullptr)
            return FMOD_ERR_MEMORY;
        request->path = bank.request->path != nullptr ? CopyText(bank.request->path) : nullptr;
        request->ownsMemory = false;
        if (bank.request->memory != nullptr)
        {
            request->memory = bank.request->memory + entry.offset;
            request->memoryBytes = size_t(entry.size);
            request->memoryOutlives = true; // the bank keeps them
        }
        else
        {
            request->offset = bank.request->offset + entry.offset;
            request->length = entry.size;
        }
        request->mode &= ~FMOD_NONBLOCKING;
        request->suggested = entry.codec;
        request->bankEntry = true;
    }
    if (request->memory == nullptr && request->path == nullptr)
    {
        FreeRequest(request);
        return FMOD_ERR_MEMORY;
    }
    SoundImpl* made = NewSound(system, request, bank.name);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    FMOD_RESULT result = OpenSound(*made, *request);
    made->openResult = result;
    DropRequest(*made);
    made->subIndex = index;
    ApiLock lock(system.api);
    const bool live = system.initialized && std::find(system.sounds.begin(), system.sounds.end(), &bank) != system.sounds.end();
    SoundImpl* first = nullptr; // another thread may have opened it meanwhile
    for (SoundImpl* sub : live ? bank.subSounds : Vector<SoundImpl*>())
        first = sub->subIndex == index ? sub : first;
    if (result != FMOD_OK || !live || first != nullptr)
    {
        lock.unlock();
        FreeSound(made);
        *subsound = first;
        return first != nullptr ? FMOD_OK : result != FMOD_OK ? result : FMOD_ERR_INVALID_HANDLE;
    }
    made->parent = &bank;
    bank.subSounds.push_back(made);
    system.sounds.push_back(made);
    if (made->kind == SoundKind::Stream)
        EnsureWorkers(system);
    *subsound = made;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        if (openstate != nullptr)
            *openstate = sound.openState;
        unsigned int percent = sound.openState == FMOD_OPENSTATE_READY ? 100 : 0;
        bool hungry = false;
        if (sound.stream != nullptr && sound.openState == FMOD_OPENSTATE_READY)
        {
            std::lock_guard<std::mutex> stream(sound.stream->mutex);
            const FrameQueue& queue = sound.stream->queue;
            percent = unsigned(queue.capacity > 0 ? queue.count * 100 / queue.capacity : 0);
            hungry = sound.stream->starving;
        }
        if (percentbuffered != nullptr)
            *percentbuffered = percent;
        if (starving != nullptr)
            *starving = hungry;
        return FMOD_OK;
    });
}

FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    return Locked(this, [&](SystemImpl&, SoundImpl& sound) {
        const FMOD_RESULT opened = SoundOpened(sound);
        if (opened != FMOD_OK)
            return opened;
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
        const FMOD_RESULT opened = SoundOpened(sound);
        if (opened != FMOD_OK)
            return opened;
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
