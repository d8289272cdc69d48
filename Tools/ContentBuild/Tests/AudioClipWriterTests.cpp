#include <gtest/gtest.h>
#include <kits/fmod/fmod.h>
#include <sys/stat.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

namespace
{
// The float samples of a WAV file of the kit's layout (44 header bytes) at offset in bytes.
std::vector<float> WavSamples(const std::string& bytes, uint64_t offset, uint64_t size)
{
    EXPECT_GE(size, 44u);
    EXPECT_EQ(0, std::memcmp(bytes.data() + offset, "RIFF", 4));
    std::vector<float> samples(size_t((size - 44) / 4));
    std::memcpy(samples.data(), bytes.data() + offset + 44, samples.size() * 4);
    return samples;
}

// The frames the audio kit decodes from the resource window.
unsigned DecodedFrames(const std::string& path, const StreamedResource& resource)
{
    FMOD::System* system = nullptr;
    EXPECT_EQ(FMOD_OK, FMOD::System_Create(&system));
    EXPECT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT));
    EXPECT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.fileoffset = unsigned(resource.m_Offset);
    info.length = unsigned(resource.m_Size);
    FMOD::Sound* sound = nullptr;
    unsigned frames = 0;
    EXPECT_EQ(FMOD_OK, system->createSound(path.c_str(), FMOD_CREATESAMPLE, &info, &sound));
    if (sound != nullptr)
    {
        EXPECT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
        sound->release();
    }
    system->release();
    return frames;
}
} // namespace

TEST(AudioClipWriter, GameClipsStoreTheirFormatAndDecodeFromTheResource)
{
    TemporaryFolder folder;
    WriteWholeFile(folder / "scene.json", R"({"scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, KESTU_GAME_CONTENT_DIR "/audio.json", folder / "scene.json", "--out", data}, folder / "log.txt"))
        << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    // Every object of the file is loaded with it: the preload list too goes at the end.
    ASSERT_NE(nullptr, files.LoadObject(data + "/sharedassets0.assets", 1));
    std::map<std::string, AudioClip*> clips;
    for (int64_t id = 2; id <= 23; ++id)
    {
        AudioClip* clip = dynamic_cast<AudioClip*>(files.LoadObject(data + "/sharedassets0.assets", id));
        ASSERT_NE(nullptr, clip) << id;
        clips[clip->GetName()] = clip;
    }
    ASSERT_EQ(1u, clips.count("l1_loop"));
    ASSERT_EQ(1u, clips.count("stinger"));
    const std::string resourcePath = data + "/sharedassets0.resource";
    const std::string resource = ReadWholeFile(resourcePath);

    const AudioClip& loop = *clips["l1_loop"];
    EXPECT_EQ(48000, loop.GetFrequency());
    EXPECT_EQ(1, loop.GetChannelCount());
    EXPECT_EQ(8.0f, loop.GetLengthSeconds());
    EXPECT_EQ(384000u, loop.GetSampleCount());
    EXPECT_EQ(SampleClip::kDecompressOnLoad, loop.GetLoadType());
    EXPECT_EQ(0, loop.GetCompressionFormat());
    EXPECT_STREQ("sharedassets0.resource", loop.GetResource().m_Source.c_str());
    EXPECT_EQ(0u, loop.GetResource().m_Offset % 16);
    EXPECT_EQ(384000u, DecodedFrames(resourcePath, loop.GetResource()));
    // The marker: its amplitude on the first sample, minus half of it on every later beat.
    const std::vector<float> samples = WavSamples(resource, loop.GetResource().m_Offset, loop.GetResource().m_Size);
    ASSERT_EQ(384000u, samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float expected = i == 0 ? 0.30f : i % 24000 == 0 ? -0.15f : 0.0f;
        ASSERT_EQ(expected, samples[i]) << i;
    }

    // The manifest names the same bytes.
    const std::string manifest = ReadWholeFile(data + "/content-manifest.json");
    const std::string entry = "\"l1_loop\": {\n            \"file\": \"sharedassets0.resource\",\n            \"offset\": " +
        std::to_string(loop.GetResource().m_Offset) + ",\n            \"size\": " + std::to_string(loop.GetResource().m_Size) +
        ",\n            \"frequency\": 48000,\n            \"samples\": 384000,\n            \"encoding\": \"pcm\"\n        }";
    EXPECT_NE(std::string::npos, manifest.find(entry)) << manifest;
    EXPECT_NE(std::string::npos, manifest.find("{\n            \"name\": \"S\",\n            \"buildIndex\": 0,\n            \"path\": \"Assets/Scenes/S.scene\"\n        }"))
        << manifest;

    const AudioClip& stinger = *clips["stinger"];
    EXPECT_EQ(1, stinger.GetCompressionFormat());
    EXPECT_EQ(96000u, stinger.GetSampleCount());
    EXPECT_EQ(0, std::memcmp(resource.data() + stinger.GetResource().m_Offset, "OggS", 4));
    EXPECT_EQ(96000u, DecodedFrames(resourcePath, stinger.GetResource()));
}

namespace
{
// A WAV file laid out field by field: the RIFF header, a format chunk (16 bytes, or 40 for the
// extensible form naming the tag as its sub-format), a chunk the reader skips, and the data.
std::string WavFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data, bool extensible = false)
{
    auto u16 = [](std::string& out, uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); };
    auto u32 = [&](std::string& out, uint32_t v) { u16(out, uint16_t(v & 0xFFFF)), u16(out, uint16_t(v >> 16)); };
    std::string format;
    u16(format, extensible ? 0xFFFE : tag);
    u16(format, channels);
    u32(format, rate);
    u32(format, rate * channels * (bits / 8));
    u16(format, uint16_t(channels * (bits / 8)));
    u16(format, bits);
    if (extensible)
    {
        u16(format, 22);
        u16(format, bits);
        u32(format, 0); // channel mask
        u16(format, tag);
        format += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "fmt ";
    u32(body, uint32_t(format.size()));
    body += format;
    body += "LIST";
    u32(body, 3);
    body += std::string("abc\0", 4); // odd size, padded
    body += "data";
    u32(body, uint32_t(data.size()));
    body.append(data.begin(), data.end());
    std::string file = "RIFF";
    u32(file, uint32_t(body.size()));
    return file + body;
}

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float value : values)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    return bytes;
}
} // namespace

// A clip named by a WAV file takes the file's rate, channels and samples, in every sample format
// the player reads.
TEST(AudioClipWriter, WavFilesGiveTheClipTheirSamples)
{
    const struct
    {
        const char* name;
        std::string file;
        int channels;
        int rate;
        std::vector<float> samples;
    } cases[] = {
        {"pcm8", WavFile(1, 1, 8000, 8, {0x00, 0x80, 0xFF}), 1, 8000, {-1.0f, 0.0f, 127.0f / 128.0f}},
        {"pcm16", WavFile(1, 2, 22050, 16, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF}), 2, 22050,
            {-1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f, -1.0f / 32768.0f}},
        {"pcm24", WavFile(1, 1, 44100, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00}), 1, 44100,
            {-1.0f, 8388607.0f / 8388608.0f, 1.0f / 8388608.0f}},
        {"pcm32", WavFile(1, 1, 48000, 32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}), 1, 48000, {-1.0f, 0.5f}},
        {"float", WavFile(3, 2, 96000, 32, FloatBytes({0.25f, -0.5f, 1.0f, 0.125f})), 2, 96000, {0.25f, -0.5f, 1.0f, 0.125f}},
        {"extensible", WavFile(1, 1, 16000, 16, {0x00, 0x40, 0x00, 0xC0}, true), 1, 16000, {0.5f, -0.5f}},
    };
    TemporaryFolder folder;
    std::string assets;
    for (const auto& c : cases)
    {
        WriteWholeFile(folder / (std::string(c.name) + ".wav"), c.file);
        assets += std::string(assets.empty() ? "" : ", ") + R"({"name": ")" + c.name + R"(", "class": "AudioClip", "audio": {"wav": ")" + c.name + R"(.wav"}})";
    }
    WriteWholeFile(folder / "game.json", R"({"assets": [)" + assets + R"(], "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "game.json", "--out", data}, folder / "log.txt")) << ReadWholeFile(folder / "log.txt");

    ControllerFiles files;
    ASSERT_NE(nullptr, files.LoadObject(data + "/sharedassets0.assets", 1));
    const std::string resource = ReadWholeFile(data + "/sharedassets0.resource");
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const auto& c = cases[i];
        const AudioClip* clip = dynamic_cast<AudioClip*>(files.LoadObject(data + "/sharedassets0.assets", int64_t(i) + 2));
        ASSERT_NE(nullptr, clip) << c.name;
        EXPECT_STREQ(c.name, clip->GetName());
        EXPECT_EQ(c.rate, clip->GetFrequency()) << c.name;
        EXPECT_EQ(c.channels, clip->GetChannelCount()) << c.name;
        EXPECT_EQ(c.samples.size() / size_t(c.channels), clip->GetSampleCount()) << c.name;
        EXPECT_EQ(c.samples, WavSamples(resource, clip->GetResource().m_Offset, clip->GetResource().m_Size)) << c.name;
    }
}

// A WAV file the player could not read is refused with its name and what is wrong with it.
TEST(AudioClipWriter, WavFilesThatCannotBeReadAreRefusedWithTheirProblem)
{
    std::string noData = WavFile(1, 1, 8000, 16, {});
    noData.resize(noData.size() - 8); // the data chunk's header goes too
    const std::pair<std::string, const char*> cases[] = {
        {"", "cannot read the WAV file <folder>/missing.wav"},
        {"RIFX" + WavFile(1, 1, 8000, 16, {0, 0}).substr(4), "it does not start with a RIFF WAVE header"},
        {WavFile(2, 1, 8000, 4, {0, 0}), "its samples are compressed (format tag other than PCM 1 or float 3)"},
        {WavFile(1, 1, 8000, 12, {0, 0}), "its PCM samples are not of 8, 16, 24 or 32 bits"},
        {WavFile(3, 1, 8000, 64, {0, 0, 0, 0, 0, 0, 0, 0}), "its float samples are not of 32 bits"},
        {WavFile(1, 9, 8000, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0}), "it has no channel or more than 8"},
        {WavFile(1, 1, 500, 16, {0, 0}), "its rate is outside 1000 to 192000 samples a second"},
        {noData, "it has no data chunk"},
        {WavFile(1, 2, 8000, 16, {0, 0}), "its data chunk holds no whole frame"},
    };
    TemporaryFolder folder;
    std::string assets;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const std::string name = i == 0 ? "missing" : "bad" + std::to_string(i);
        if (i != 0)
            WriteWholeFile(folder / (name + ".wav"), cases[i].first);
        assets += std::string(i == 0 ? "" : ", ") + R"({"name": ")" + name + R"(", "class": "AudioClip", "audio": {"wav": ")" + name + R"(.wav"}})";
    }
    WriteWholeFile(folder / "game.json", R"({"assets": [)" + assets + R"(], "scenes": [{"name": "S"}]})");
    const std::string data = folder / "Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(1, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, folder / "game.json", "--out", data}, folder / "log.txt"));
    const std::string log = ReadWholeFile(folder / "log.txt");
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const std::string where = folder / "game.json" + ": $.assets[" + std::to_string(i) + "].audio.wav: ";
        const std::string expected = i == 0 ? where + "cannot read the WAV file " + folder / "missing.wav"
                                            : where + "the WAV file " + folder / ("bad" + std::to_string(i) + ".wav") + " cannot be used: " + cases[i].second;
        EXPECT_NE(std::string::npos, log.find(expected + "\n")) << expected << "\n" << log;
    }
}
