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
