// Format detection and the sample bank: the engine's retry without the bank type, banks of WAV
// and Ogg Vorbis sub-sounds, formats the kit refuses, and damaged headers, which must never make
// the kit allocate what they claim.
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Kits/FMOD/Tests/FmodKitTestSupport.h"

namespace
{
using namespace kits::fmod::fmodtest;

std::vector<uint8_t> DcWav(float level, size_t frames)
{
    const std::vector<float> samples = SignalOf(Signal::Kind::Constant, level, 1, 48000, frames);
    return kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, samples.data(), frames);
}

FMOD_RESULT OpenMemory(FMOD::System* system, const std::vector<uint8_t>& bytes, FMOD_SOUND_TYPE suggested, FMOD::Sound** sound, FMOD_MODE mode = FMOD_DEFAULT)
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes.size());
    info.suggestedsoundtype = suggested;
    return system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &info, sound);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}
void Put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value)
{
    Put32(bytes, at, uint32_t(value));
    Put32(bytes, at + 4, uint32_t(value >> 32));
}

// The largest single allocation the kit asks for.
struct Allocations
{
    std::atomic<unsigned int> largest{0};
} g_Allocations;

void* CountedAlloc(unsigned int size, FMOD_MEMORY_TYPE)
{
    unsigned int seen = g_Allocations.largest.load();
    while (size > seen && !g_Allocations.largest.compare_exchange_weak(seen, size))
    {
    }
    return malloc(size);
}
void* CountedRealloc(void* pointer, unsigned int size, FMOD_MEMORY_TYPE)
{
    return realloc(pointer, size);
}
void CountedFree(void* pointer, FMOD_MEMORY_TYPE)
{
    free(pointer);
}

FMOD_RESULT FailingRead(void*, void*, unsigned int, unsigned int* read, void*)
{
    *read = 0;
    return FMOD_ERR_FILE_BAD;
}
FMOD_RESULT AnyOpen(const char*, int, unsigned int* size, void** handle, void**)
{
    *size = 4096;
    *handle = &g_Allocations;
    return FMOD_OK;
}
}

TEST(FmodKit, FormatAndBankRetryWithoutBankType)
{
    // The engine suggests the bank type for every resource and tries again without it on 25.
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    const std::vector<uint8_t> wav = DcWav(0.5f, 100);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(FMOD_ERR_FORMAT, OpenMemory(kit.system, wav, FMOD_SOUND_TYPE_FSB, &sound));
    EXPECT_EQ(nullptr, sound);
    ASSERT_EQ(FMOD_OK, OpenMemory(kit.system, wav, FMOD_SOUND_TYPE_UNKNOWN, &sound));
    int subSounds = -1;
    EXPECT_EQ(FMOD_OK, sound->getNumSubSounds(&subSounds));
    EXPECT_EQ(0, subSounds);
    FMOD::Sound* sub = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, sound->getSubSound(0, &sub));

    // Data the kit does not decode: tracker modules, ID3-tagged and bare MPEG, and those types
    // suggested.
    const char* refused[] = {"IMPM\x01\x02\x03\x04\x05\x06\x07\x08", "ID3\x03\x00\x00\x00\x00\x00\x00\x00\x00", "\xFF\xFB\x90\x64\x00\x00\x00\x00\x00\x00\x00\x00"};
    for (const char* head : refused)
    {
        std::vector<uint8_t> bytes(head, head + 12);
        bytes.resize(400, 0);
        EXPECT_EQ(FMOD_ERR_FORMAT, OpenMemory(kit.system, bytes, FMOD_SOUND_TYPE_UNKNOWN, &sound)) << head;
    }
    for (FMOD_SOUND_TYPE type : {FMOD_SOUND_TYPE_IT, FMOD_SOUND_TYPE_MOD, FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_TYPE_S3M, FMOD_SOUND_TYPE_XM})
        EXPECT_EQ(FMOD_ERR_FORMAT, OpenMemory(kit.system, wav, type, &sound)) << type;
}

TEST(FmodKit, FormatAndBankSubSounds)
{
    // A bank of two WAV files and an Ogg Vorbis file, in a file window and from memory.
    const std::vector<float> ramp = SignalOf(Signal::Kind::Ramp, 0, 2, 48000, 3000);
    const std::vector<uint8_t> ogg = kits::fmod::tools::EncodeOgg(ramp.data(), 2, 48000, 3000);
    const std::vector<uint8_t> bank = kits::fmod::EncodeBank({DcWav(0.25f, 2000), DcWav(0.5f, 1500), ogg});
    ASSERT_FALSE(bank.empty());
    const std::string path = TempPath("sounds.resS");
    {
        std::ofstream file(path, std::ios::binary);
        file << std::string(333, 'x');
        file.write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
    }
    for (bool memory : {false, true})
    {
        SCOPED_TRACE(memory ? "memory" : "file window");
        Kit kit;
        FMOD::Sound* sound = nullptr;
        if (memory)
            ASSERT_EQ(FMOD_OK, OpenMemory(kit.system, bank, FMOD_SOUND_TYPE_FSB, &sound));
        else
        {
            FMOD_CREATESOUNDEXINFO info{};
            info.cbsize = sizeof(info);
            info.fileoffset = 333;
            info.length = unsigned(bank.size());
            info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
            ASSERT_EQ(FMOD_OK, kit.system->createSound(path.c_str(), FMOD_LOOP_OFF, &info, &sound));
        }
        int count = 0;
        EXPECT_EQ(FMOD_OK, sound->getNumSubSounds(&count));
        EXPECT_EQ(3, count);
        FMOD::Sound* second = nullptr;
        ASSERT_EQ(FMOD_OK, sound->getSubSound(1, &second));
        FMOD::Sound* again = nullptr;
        EXPECT_EQ(FMOD_OK, sound->getSubSound(1, &again));
        EXPECT_EQ(second, again); // opened once
        FMOD::Sound* third = nullptr;
        ASSERT_EQ(FMOD_OK, sound->getSubSound(2, &third));
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        unsigned int frames = 0;
        EXPECT_EQ(FMOD_OK, third->getFormat(&type, nullptr, nullptr, nullptr));
        EXPECT_EQ(FMOD_OK, third->getLength(&frames, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(FMOD_SOUND_TYPE_OGGVORBIS, type);
        EXPECT_EQ(3000u, frames);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, sound->getSubSound(3, &again));
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel)); // the bank itself has no audio

        kit.Play(second);
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 2));
        EXPECT_EQ(FMOD_OK, sound->release()); // its sub-sounds go with it
        EXPECT_EQ(0, kits::fmod::GetCounters().sounds);
        const WavData mix = kit.Mix();
        const float centre = 0.5f * float(std::cos(M_PI / 4.0));
        EXPECT_NEAR(centre, mix.samples[0], 1e-6);
        EXPECT_NEAR(centre, mix.samples[2 * 1499], 1e-6);
        EXPECT_EQ(0.0f, mix.samples[2 * 1500]);
    }
    unlink(path.c_str());
}

TEST(FmodKit, FormatAndBankEntryNotItsCodec)
{
    // An entry whose bytes are not what its codec names (a bank inside the bank, or WAV bytes
    // named Ogg Vorbis) is refused when its sub-sound is asked for; the bank's other entries open.
    const std::vector<uint8_t> inner = kits::fmod::EncodeBank({DcWav(0.5f, 10)});
    std::vector<uint8_t> outer = kits::fmod::EncodeBank({DcWav(0.25f, 10), DcWav(0.5f, 10)});
    ASSERT_FALSE(inner.empty());
    Put32(outer, 12 + 24, FMOD_SOUND_TYPE_OGGVORBIS); // entry 1: WAV bytes named Ogg Vorbis
    outer.insert(outer.end(), inner.begin(), inner.end());
    Put64(outer, 12 + 8, outer.size() - inner.size()); // entry 0: the inner bank
    Put64(outer, 12 + 16, inner.size());
    Kit kit;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, OpenMemory(kit.system, outer, FMOD_SOUND_TYPE_FSB, &sound));
    FMOD::Sound* sub = nullptr;
    EXPECT_EQ(FMOD_ERR_FORMAT, sound->getSubSound(0, &sub));
    EXPECT_EQ(nullptr, sub);
    EXPECT_EQ(FMOD_ERR_FORMAT, sound->getSubSound(1, &sub));
    // The same bytes named WAV open.
    Put32(outer, 12 + 24, FMOD_SOUND_TYPE_WAV);
    ASSERT_EQ(FMOD_OK, sound->release());
    ASSERT_EQ(FMOD_OK, OpenMemory(kit.system, outer, FMOD_SOUND_TYPE_FSB, &sound));
    EXPECT_EQ(FMOD_OK, sound->getSubSound(1, &sub));
    EXPECT_NE(nullptr, sub);
}

TEST(FmodKit, FormatAndBankDamagedHeaders)
{
    // Cut and garbled headers answer 25 (or the file's own failure, 19); what they claim is never
    // allocated: the largest allocation stays within the input and the kit's fixed objects.
    const std::vector<uint8_t> good = kits::fmod::EncodeBank({DcWav(0.5f, 10), DcWav(0.25f, 10)});
    auto bank = [&](const std::function<void(std::vector<uint8_t>&)>& damage) {
        std::vector<uint8_t> bytes = good;
        damage(bytes);
        return bytes;
    };
    const std::vector<float> sine = SignalOf(Signal::Kind::Sine, 440, 1, 48000, 4000);
    const std::vector<uint8_t> ogg = kits::fmod::tools::EncodeOgg(sine.data(), 1, 48000, 4000);
    std::vector<uint8_t> riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    std::vector<uint8_t> hugeFormat = riffOnly;
    hugeFormat.insert(hugeFormat.end(), {'f', 'm', 't', ' ', 0xF0, 0xFF, 0xFF, 0xFF, 1, 0, 1, 0});
    std::vector<uint8_t> hugeData = riffOnly;
    hugeData.insert(hugeData.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});
    std::vector<uint8_t> oggGarbage = {'O', 'g', 'g', 'S'};
    oggGarbage.resize(64, 0x5A);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        FMOD_MODE mode = FMOD_DEFAULT;
    };
    const Case cases[] = {
        {"bank magic alone", {'K', 'S', 'B', '1'}},
        {"bank of no entries", bank([](auto& b) { Put32(b, 8, 0); })},
        {"bank of 5000 entries", bank([](auto& b) { Put32(b, 8, 5000); })},
        {"bank whose table would be 96 GB", bank([](auto& b) { Put32(b, 8, 0xFFFFFFFF); })},
        {"bank of another version", bank([](auto& b) { Put32(b, 4, 2); })},
        {"entry beyond the bank", bank([](auto& b) { Put64(b, 12 + 8, b.size() + 1); })},
        {"entry size wrapping around", bank([](auto& b) { Put64(b, 12 + 16, ~uint64_t(0) - 10); })},
        {"entry of an MPEG codec", bank([](auto& b) { Put32(b, 12, 13); })},
        {"RIFF with nothing after WAVE", riffOnly},
        {"format chunk of 4 GB", hugeFormat},
        {"data of 2 GB before any format", hugeData},
        {"Ogg magic then garbage", oggGarbage},
        {"Ogg file cut after 100 bytes", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 100)},
        {"Ogg file of no frames, streamed", kits::fmod::tools::EncodeOgg(sine.data(), 1, 48000, 0), FMOD_CREATESTREAM},
        {"WAV file of no frames, streamed", DcWav(0.5f, 0), FMOD_CREATESTREAM},
    };
    g_Allocations.largest = 0;
    ASSERT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0, CountedAlloc, CountedRealloc, CountedFree, FMOD_MEMORY_ALL));
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        constexpr unsigned int kFixedObjects = 4096; // sounds, decoders and requests
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            g_Allocations.largest = 0;
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(FMOD_ERR_FORMAT, OpenMemory(kit.system, c.bytes, FMOD_SOUND_TYPE_UNKNOWN, &sound, c.mode));
            EXPECT_EQ(nullptr, sound);
            EXPECT_LE(g_Allocations.largest.load(), unsigned(c.bytes.size()) + kFixedObjects);
        }
        // A file whose reads fail answers the file's own result.
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.useropen = AnyOpen;
        info.userread = FailingRead;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_ERR_FILE_BAD, kit.system->createSound("broken", FMOD_DEFAULT, &info, &sound));
        EXPECT_EQ(0, kits::fmod::GetCounters().sounds);
    }
    ASSERT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0));
}
