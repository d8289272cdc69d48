// Non-blocking opens (on the opener thread of a real-time output, in System::update of the
// others) and a sound's own file callbacks: a download that arrives while its stream plays, a seek
// the download refuses, an open that times out.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include "Kits/FMOD/Tests/FmodKitTestSupport.h"

namespace
{
using namespace kits::fmod::fmodtest;

FMOD_OPENSTATE OpenState(FMOD::Sound* sound)
{
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    EXPECT_EQ(FMOD_OK, sound->getOpenState(&state, nullptr, nullptr));
    return state;
}

// Waits (at most 5 s) for the sound to leave its loading state.
FMOD_OPENSTATE Settled(FMOD::Sound* sound)
{
    for (int i = 0; i < 5000 && OpenState(sound) == FMOD_OPENSTATE_LOADING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return OpenState(sound);
}

// An open callback the test holds back: it says when it has begun and waits for the go, or
// sleeps a while, then opens the file.
struct HeldOpen
{
    std::atomic<bool> entered{false};
    std::atomic<bool> go{false};
    std::atomic<bool> finished{false};
    std::atomic<int> sleepMilliseconds{0};

    void Reset(bool released, int sleep)
    {
        entered = false;
        finished = false;
        go = released;
        sleepMilliseconds = sleep;
    }
} g_Held;

FMOD_RESULT HeldOpenFile(const char* name, int, unsigned int* size, void** handle, void**)
{
    g_Held.entered = true;
    for (int i = 0; i < 5000 && !g_Held.go; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(g_Held.sleepMilliseconds));
    g_Held.finished = true;
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    fseek(file, 0, SEEK_END);
    *size = unsigned(ftell(file));
    fseek(file, 0, SEEK_SET);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT CloseFile(void* handle, void*)
{
    return fclose(static_cast<FILE*>(handle)) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT ReadFile(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    *read = unsigned(fread(buffer, 1, size, static_cast<FILE*>(handle)));
    return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT SeekFile(void* handle, unsigned int position, void*)
{
    return fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_CREATESOUNDEXINFO HeldInfo()
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.useropen = HeldOpenFile;
    info.userclose = CloseFile;
    info.userread = ReadFile;
    info.userseek = SeekFile;
    return info;
}

// A download as the engine's download callbacks see it: the whole size is known, the bytes come
// in over time, reads past them are not ready yet, seeks wait for the whole file.
struct Download
{
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    size_t downloaded = 0;
    size_t position = 0;
    int seeks = 0;
    std::atomic<bool> hold{false};   // reads wait while set (the producer stays busy)
    std::atomic<bool> holding{false}; // a read is waiting
};

FMOD_RESULT DownloadOpen(const char*, int, unsigned int* size, void** handle, void** user)
{
    Download& download = *static_cast<Download*>(*user);
    *size = unsigned(download.bytes.size());
    *handle = &download;
    return FMOD_OK;
}
FMOD_RESULT DownloadClose(void*, void*)
{
    return FMOD_OK;
}
FMOD_RESULT DownloadRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    Download& download = *static_cast<Download*>(handle);
    for (int i = 0; i < 5000 && download.hold; ++i)
    {
        download.holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    download.holding = false;
    std::lock_guard<std::mutex> lock(download.mutex);
    *read = 0;
    if (download.position >= download.bytes.size())
        return FMOD_ERR_FILE_EOF;
    if (download.downloaded < download.position)
        return FMOD_ERR_NOTREADY;
    *read = unsigned(std::min<size_t>(download.downloaded - download.position, size));
    memcpy(buffer, download.bytes.data() + download.position, *read);
    download.position += *read;
    return FMOD_OK;
}
FMOD_RESULT DownloadSeek(void* handle, unsigned int position, void*)
{
    Download& download = *static_cast<Download*>(handle);
    std::lock_guard<std::mutex> lock(download.mutex);
    ++download.seeks;
    if (download.downloaded < download.bytes.size())
        return FMOD_ERR_FILE_COULDNOTSEEK;
    download.position = position;
    return FMOD_OK;
}

// Creation info that reads the sound through the download's own callbacks.
FMOD_CREATESOUNDEXINFO DownloadInfo(Download& download)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.useropen = DownloadOpen;
    info.userclose = DownloadClose;
    info.userread = DownloadRead;
    info.userseek = DownloadSeek;
    info.userdata = &download;
    return info;
}

FMOD_RESULT TimedOutOpen(const char*, int, unsigned int*, void**, void**)
{
    return FMOD_ERR_TIMEOUT;
}
}

TEST(FmodKit, NonBlockingAndUserFilesOpenStates)
{
    const std::vector<float> dc = SignalOf(Signal::Kind::Constant, 0.5, 1, 48000, 4800);
    const std::string path = TempPath("dc.wav");
    ASSERT_EQ(FMOD_OK, kits::fmod::WriteWav(path.c_str(), FMOD_SOUND_FORMAT_PCM16, 1, 48000, dc.data(), dc.size()));

    // Non-real-time: loading until the next update, which opens it; a missing file fails there.
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        FMOD::Sound* sound = nullptr;
        FMOD::Sound* missing = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(path.c_str(), FMOD_NONBLOCKING, nullptr, &sound));
        ASSERT_EQ(FMOD_OK, kit.system->createSound((path + ".missing").c_str(), FMOD_NONBLOCKING, nullptr, &missing));
        EXPECT_EQ(FMOD_OPENSTATE_LOADING, OpenState(sound));
        unsigned int frames = 0;
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_ERR_NOTREADY, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(FMOD_ERR_NOTREADY, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        ASSERT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(FMOD_OPENSTATE_READY, OpenState(sound));
        EXPECT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(4800u, frames);
        EXPECT_EQ(FMOD_OPENSTATE_ERROR, OpenState(missing));
        EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, missing->getLength(&frames, FMOD_TIMEUNIT_PCM));
        // One released before its open ran is never opened.
        g_Held.Reset(true, 0);
        FMOD_CREATESOUNDEXINFO info = HeldInfo();
        FMOD::Sound* dropped = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(path.c_str(), FMOD_NONBLOCKING, &info, &dropped));
        EXPECT_EQ(FMOD_OK, dropped->release());
        EXPECT_EQ(FMOD_OK, kit.system->update());
        EXPECT_FALSE(g_Held.entered);
    }

    // Real time: the opener thread opens it while the caller goes on.
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND);
        g_Held.Reset(false, 0);
        FMOD_CREATESOUNDEXINFO info = HeldInfo();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(path.c_str(), FMOD_NONBLOCKING, &info, &sound));
        for (int i = 0; i < 5000 && !g_Held.entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(g_Held.entered);
        EXPECT_EQ(FMOD_OPENSTATE_LOADING, OpenState(sound));
        g_Held.go = true;
        EXPECT_EQ(FMOD_OPENSTATE_READY, Settled(sound));
        FMOD::Sound* missing = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound((path + ".missing").c_str(), FMOD_NONBLOCKING, nullptr, &missing));
        EXPECT_EQ(FMOD_OPENSTATE_ERROR, Settled(missing));

        // Releasing a sound while the opener works on it waits for the open to end.
        g_Held.Reset(true, 100);
        ASSERT_EQ(FMOD_OK, kit.system->createSound(path.c_str(), FMOD_NONBLOCKING, &info, &sound));
        for (int i = 0; i < 5000 && !g_Held.entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t before = kits::fmod::GetCounters().sounds;
        EXPECT_EQ(FMOD_OK, sound->release());
        EXPECT_TRUE(g_Held.finished);
        EXPECT_EQ(before - 1, kits::fmod::GetCounters().sounds);
    }
    unlink(path.c_str());
}

TEST(FmodKit, NonBlockingAndUserFilesDownloadStream)
{
    // A stream read through a download's callbacks: silence while the bytes are not there, the
    // channel kept, and the sound goes on where it stopped once they come.
    std::vector<float> source(6000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(i + 1) / 8192.0f;
    Download download;
    download.bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, source.data(), source.size());
    const size_t header = download.bytes.size() - source.size() * 4;
    download.downloaded = header + 1500 * 4;

    Kit kit;
    FMOD_CREATESOUNDEXINFO info = DownloadInfo(download);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound("0x1234", FMOD_CREATESTREAM | FMOD_LOOP_OFF, &info, &sound));
    FMOD::Channel* channel = kit.Play(sound);
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 3));
    bool playing = false, starving = false;
    EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
    EXPECT_TRUE(playing);
    EXPECT_EQ(FMOD_OK, sound->getOpenState(nullptr, nullptr, &starving));
    EXPECT_TRUE(starving);
    EXPECT_EQ(1500u, Position(channel));
    // Seeking a download that is not complete fails with the download's answer.
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, channel->setPosition(100, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(1500u, Position(channel));
    {
        std::lock_guard<std::mutex> lock(download.mutex);
        download.downloaded = download.bytes.size();
    }
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 6));
    const WavData mix = kit.Mix();
    ASSERT_EQ(9u * 1024u, mix.Frames());
    // The splice: frames 0-1499 at once, silence to the end of block 2, then frame 1500 on.
    const float centre = float(std::cos(M_PI / 4.0));
    for (size_t f = 0; f < mix.Frames(); ++f)
    {
        float expected = 0.0f;
        if (f < 1500)
            expected = source[f];
        else if (f >= 3072 && f - 3072 + 1500 < source.size())
            expected = source[f - 3072 + 1500];
        ASSERT_EQ(expected * centre, mix.samples[2 * f]) << f;
    }
}

TEST(FmodKit, NonBlockingAndUserFilesSeeksAndTimeOut)
{
    // Once the download is complete the stream seeks; an open callback that times out fails the
    // open with its result.
    std::vector<float> source(3000, 0.25f);
    Download download;
    download.bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, source.data(), source.size());
    download.downloaded = download.bytes.size();
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    FMOD_CREATESOUNDEXINFO info = DownloadInfo(download);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound("0x1234", FMOD_CREATESTREAM, &info, &sound));
    FMOD::Channel* channel = kit.Play(sound, true);
    EXPECT_EQ(FMOD_OK, channel->setPosition(2000, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(2000u, Position(channel));
    EXPECT_GT(download.seeks, 0);
    FMOD::Channel* second = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &second)); // one channel a stream

    info.useropen = TimedOutOpen;
    FMOD::Sound* late = nullptr;
    EXPECT_EQ(FMOD_ERR_TIMEOUT, kit.system->createSound("0x5678", FMOD_CREATESTREAM, &info, &late));
    EXPECT_EQ(nullptr, late);
}

TEST(FmodKit, NonBlockingAndUserFilesRealTimeStream)
{
    // On a real-time output the "FMOD stream" thread decodes ahead; a seek while it is decoding
    // answers 54, and the engine asks again later.
    std::vector<float> source(200000, 0.25f);
    Download download;
    download.bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, source.data(), source.size());
    download.downloaded = download.bytes.size();
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND);
    FMOD_CREATESOUNDEXINFO info = DownloadInfo(download);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound("0x1234", FMOD_CREATESTREAM, &info, &sound));
    FMOD::Channel* channel = kit.Play(sound);
    download.hold = true;
    for (int i = 0; i < 5000 && !download.holding; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(download.holding);
    EXPECT_EQ(FMOD_ERR_NOTREADY, channel->setPosition(100000, FMOD_TIMEUNIT_PCM));
    download.hold = false;
    FMOD_RESULT result = FMOD_ERR_NOTREADY;
    for (int i = 0; i < 5000 && result == FMOD_ERR_NOTREADY; ++i)
    {
        result = channel->setPosition(100000, FMOD_TIMEUNIT_PCM);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(FMOD_OK, result);
    // It plays on from there.
    const unsigned int from = Position(channel);
    EXPECT_GE(from, 100000u);
    for (int i = 0; i < 2000 && Position(channel) < from + 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(Position(channel), from + 4096);
    bool playing = false;
    EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
    EXPECT_TRUE(playing);
}

TEST(FmodKit, NonBlockingAndUserFilesOpenWaitsForBytes)
{
    // A blocking open of a download whose bytes have not all come waits for them (up to 5 s), then
    // opens the whole sound.
    std::vector<float> source(4000, 0.5f);
    Download download;
    download.bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, source.data(), source.size());
    download.downloaded = 20;
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    FMOD_CREATESOUNDEXINFO info = DownloadInfo(download);
    std::thread arrival([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(download.mutex);
        download.downloaded = download.bytes.size();
    });
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = kit.system->createSound("0x1234", FMOD_CREATESAMPLE, &info, &sound);
    arrival.join();
    ASSERT_EQ(FMOD_OK, result);
    unsigned int frames = 0;
    EXPECT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(4000u, frames);
}
