// Decoding: WAV files laid out by hand in every sample format, raw PCM, Ogg Vorbis as a sample, a
// compressed sample and a stream (all three against libvorbisfile's own decode), and a resource
// window inside a larger file.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#include <cmath>
#include <cstring>
#include "Kits/FMOD/Tests/FmodKitTestSupport.h"

namespace
{
using namespace kits::fmod::fmodtest;

std::string U16(uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}
std::string U32(uint32_t v)
{
    return U16(uint16_t(v)) + U16(uint16_t(v >> 16));
}
std::string Chunk(const char* id, const std::string& body)
{
    return std::string(id, 4) + U32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// Values every sample format holds exactly.
const float kValues[] = {0.5f, -0.25f, 0.125f, -0.5f, 0.75f, -0.125f, 0.25f};

// A WAV file by hand: an odd-sized LIST chunk first, then the format (extensible or plain), then
// frames of kValues in turn.
std::string HandWav(FMOD_SOUND_FORMAT format, int channels, int frames, bool extensible)
{
    const int bytes = format == FMOD_SOUND_FORMAT_PCM8 ? 1 : format == FMOD_SOUND_FORMAT_PCM16 ? 2 : format == FMOD_SOUND_FORMAT_PCM24 ? 3 : 4;
    const uint16_t tag = format == FMOD_SOUND_FORMAT_PCMFLOAT ? 3 : 1;
    const uint16_t align = uint16_t(channels * bytes);
    std::string fmt = U16(extensible ? 0xFFFE : tag) + U16(uint16_t(channels)) + U32(48000) + U32(48000u * align) + U16(align) + U16(uint16_t(bytes * 8));
    if (extensible)
        fmt += U16(22) + U16(uint16_t(bytes * 8)) + U32(0x3F) + U16(tag) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    std::string data;
    for (int i = 0; i < frames * channels; ++i)
    {
        const float v = kValues[i % 7];
        switch (format)
        {
        case FMOD_SOUND_FORMAT_PCM8: data += char(uint8_t(128 + int(v * 128))); break;
        case FMOD_SOUND_FORMAT_PCM16: data += U16(uint16_t(int16_t(v * 32768))); break;
        case FMOD_SOUND_FORMAT_PCM24: data += U32(uint32_t(int32_t(v * 8388608))).substr(0, 3); break;
        case FMOD_SOUND_FORMAT_PCM32: data += U32(uint32_t(int32_t(double(v) * 2147483648.0))); break;
        default:
        {
            uint32_t bits;
            memcpy(&bits, &v, 4);
            data += U32(bits);
        }
        }
    }
    const std::string chunks = Chunk("LIST", "odd") + Chunk("fmt ", fmt) + Chunk("data", data);
    return "RIFF" + U32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The whole of a sound played once from its start, on a WAVWRITER_NRT system at 48000 Hz with the
// given speaker mode.
WavData Play(const std::function<FMOD::Sound*(Kit&)>& open, int blocks, FMOD_SPEAKERMODE speakers = FMOD_SPEAKERMODE_STEREO)
{
    Kit kit(FMOD_OUTPUTTYPE_WAVWRITER_NRT, 64, [&](FMOD::System* system) { EXPECT_EQ(FMOD_OK, system->setSpeakerMode(speakers)); });
    FMOD::Sound* sound = open(kit);
    if (sound == nullptr)
        return WavData();
    kit.Play(sound);
    EXPECT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, blocks));
    return kit.Mix();
}

// libvorbisfile's own decode of an Ogg Vorbis file, interleaved.
std::vector<float> VorbisDecode(const std::vector<uint8_t>& bytes, int& channels)
{
    struct Cursor
    {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } cursor{&bytes, 0};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* buffer, size_t size, size_t count, void* source) -> size_t {
        Cursor& c = *static_cast<Cursor*>(source);
        const size_t n = std::min(size * count, c.bytes->size() - c.at);
        memcpy(buffer, c.bytes->data() + c.at, n);
        c.at += n;
        return n / size;
    };
    OggVorbis_File file;
    EXPECT_EQ(0, ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks));
    channels = ov_info(&file, -1)->channels;
    std::vector<float> samples;
    float** pcm;
    int link;
    long n;
    while ((n = ov_read_float(&file, &pcm, 4096, &link)) > 0)
    {
        for (long f = 0; f < n; ++f)
        {
            for (int c = 0; c < channels; ++c)
                samples.push_back(pcm[c][f]);
        }
    }
    ov_clear(&file);
    return samples;
}
}

TEST(FmodKit, DecodeWavFormats)
{
    // Every sample format at 1, 2 and 6 channels, extensible at 6, after an odd LIST chunk: the
    // frames come out unchanged (mono centred at constant power).
    for (int format = FMOD_SOUND_FORMAT_PCM8; format <= FMOD_SOUND_FORMAT_PCMFLOAT; ++format)
    {
        for (int channels : {1, 2, 6})
        {
            SCOPED_TRACE("format " + std::to_string(format) + ", " + std::to_string(channels) + " channels");
            const std::string bytes = HandWav(FMOD_SOUND_FORMAT(format), channels, 5, channels == 6);
            const FMOD_SPEAKERMODE speakers = channels == 6 ? FMOD_SPEAKERMODE_5POINT1 : FMOD_SPEAKERMODE_STEREO;
            const WavData mix = Play(
                [&](Kit& kit) {
                    FMOD_CREATESOUNDEXINFO info{};
                    info.cbsize = sizeof(info);
                    info.length = unsigned(bytes.size());
                    FMOD::Sound* sound = nullptr;
                    EXPECT_EQ(FMOD_OK, kit.system->createSound(bytes.data(), FMOD_OPENMEMORY, &info, &sound));
                    FMOD_SOUND_FORMAT read = FMOD_SOUND_FORMAT_NONE;
                    int readChannels = 0;
                    EXPECT_EQ(FMOD_OK, sound->getFormat(nullptr, &read, &readChannels, nullptr));
                    EXPECT_EQ(format, read);
                    EXPECT_EQ(channels, readChannels);
                    return sound;
                },
                1, speakers);
            ASSERT_EQ(channels == 6 ? 6 : 2, mix.channels);
            const float centre = float(std::cos(M_PI / 4.0));
            for (int f = 0; f < 6; ++f)
            {
                for (int c = 0; c < mix.channels; ++c)
                {
                    const int source = channels == 1 ? 0 : c;
                    const float expected = f < 5 ? kValues[(f * channels + source) % 7] * (channels == 1 ? centre : 1.0f) : 0.0f;
                    EXPECT_NEAR(expected, mix.samples[size_t(f * mix.channels + c)], 1e-6) << "frame " << f << " channel " << c;
                }
            }
        }
    }
}

TEST(FmodKit, DecodeRawAndWindow)
{
    // Raw 16-bit stereo through OPENRAW: the layout is the creation info's.
    std::string raw;
    for (int i = 0; i < 8; ++i)
        raw += U16(uint16_t(int16_t(kValues[i % 7] * 32768)));
    const std::string rawPath = WriteFile("raw.pcm", raw);
    const WavData rawMix = Play(
        [&](Kit& kit) {
            FMOD_CREATESOUNDEXINFO info{};
            info.cbsize = sizeof(info);
            info.numchannels = 2;
            info.defaultfrequency = 48000;
            info.format = FMOD_SOUND_FORMAT_PCM16;
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(FMOD_OK, kit.system->createSound(rawPath.c_str(), FMOD_OPENRAW, &info, &sound));
            unsigned int frames = 0;
            EXPECT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
            EXPECT_EQ(4u, frames);
            return sound;
        },
        1);
    ASSERT_EQ(2, rawMix.channels);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i < 8 ? kValues[i % 7] : 0.0f, rawMix.samples[size_t(i)]) << i;
    unlink(rawPath.c_str());

    // Two WAV files one after the other: the window of the second opens the second.
    const std::string first = HandWav(FMOD_SOUND_FORMAT_PCM16, 1, 3, false);
    const std::string second = HandWav(FMOD_SOUND_FORMAT_PCMFLOAT, 2, 7, false);
    const std::string both = WriteFile("both.resS", first + second);
    const WavData windowMix = Play(
        [&](Kit& kit) {
            FMOD_CREATESOUNDEXINFO info{};
            info.cbsize = sizeof(info);
            info.fileoffset = unsigned(first.size());
            info.length = unsigned(second.size());
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(FMOD_OK, kit.system->createSound(both.c_str(), FMOD_DEFAULT, &info, &sound));
            unsigned int frames = 0;
            EXPECT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
            EXPECT_EQ(7u, frames);
            return sound;
        },
        1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i < 14 ? kValues[i % 7] : 0.0f, windowMix.samples[size_t(i)]) << i;
    unlink(both.c_str());
}

TEST(FmodKit, DecodeOggThreeWays)
{
    // A stereo 48000 Hz Ogg Vorbis file from kit_oggenc's encoder: opened as a sample, as a
    // compressed sample and as a stream, the three renders are the same, and they are what
    // libvorbisfile decodes from the file itself.
    Signal sine;
    kits::fmod::tools::ParseSignal("sine:330", sine);
    const std::vector<float> signal = kits::fmod::tools::MakeSignal(sine, 2, 48000, 70000, 0.5);
    const std::vector<uint8_t> ogg = kits::fmod::tools::EncodeOgg(signal.data(), 2, 48000, 70000);
    ASSERT_FALSE(ogg.empty());
    const std::string path = WriteFile("sine.ogg", std::string(ogg.begin(), ogg.end()));
    int channels = 0;
    const std::vector<float> reference = VorbisDecode(ogg, channels);
    ASSERT_EQ(2, channels);
    ASSERT_EQ(70000u, reference.size() / 2);

    std::vector<WavData> mixes;
    for (FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        mixes.push_back(Play(
            [&](Kit& kit) {
                FMOD::Sound* sound = nullptr;
                EXPECT_EQ(FMOD_OK, kit.system->createSound(path.c_str(), mode | FMOD_LOOP_OFF, nullptr, &sound));
                unsigned int frames = 0;
                float frequency = 0.0f;
                FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
                EXPECT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
                EXPECT_EQ(FMOD_OK, sound->getDefaults(&frequency, nullptr, nullptr, nullptr));
                EXPECT_EQ(FMOD_OK, sound->getFormat(&type, nullptr, nullptr, nullptr));
                EXPECT_EQ(70000u, frames); // ov_pcm_total
                EXPECT_EQ(48000.0f, frequency);
                EXPECT_EQ(FMOD_SOUND_TYPE_OGGVORBIS, type);
                return sound;
            },
            70)); // 71680 frames: the sound, then silence
        const WavData& mix = mixes.back();
        ASSERT_EQ(2, mix.channels);
        ASSERT_EQ(70u * 1024u, mix.Frames());
        EXPECT_EQ(0, memcmp(reference.data(), mix.samples.data(), reference.size() * sizeof(float)));
        for (size_t i = reference.size(); i < mix.samples.size(); ++i)
            ASSERT_EQ(0.0f, mix.samples[i]) << i;
    }
    EXPECT_EQ(mixes[0].samples, mixes[1].samples);
    EXPECT_EQ(mixes[0].samples, mixes[2].samples);
    unlink(path.c_str());
}
