#include "Tools/ContentBuild/AudioClipWriter.h"
#include <kits/fmod/fmod_kit_test.h>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include "Kits/FMOD/tools/WavSignal.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/StreamingInfo.h"

namespace
{
constexpr double kLongestClipSeconds = 600.0;
// The samples are made in memory, as floats and again encoded: a bound on what one clip takes.
constexpr double kMostClipSamples = 600.0 * 48000.0;
// A WAV file is read whole: a bound on its size before it is (10 minutes of 32-bit stereo at
// 48000 a second, with room for other chunks).
constexpr uint64_t kLargestWavFileBytes = 256ull << 20;
constexpr float kVorbisQuality = 0.4f;
constexpr int kVorbisSerial = 1;
// The stored compression formats.
constexpr int32_t kStoredPcm = 0;
constexpr int32_t kStoredVorbis = 1;

class AudioReader : public ContentJsonChecks
{
public:
    explicit AudioReader(ContentDescription& description) : m_Description(description) {}

    bool Read(const JsonValue& audio, const ContentLocation& at, int32_t& frequency, int32_t& channels, std::vector<float>& samples, bool& vorbis)
    {
        if (!Expect(audio, at, audio.IsObject(), "an object of the clip's audio"))
            return false;
        channels = 1;
        if (Member(audio, "wav") != nullptr)
        {
            CheckKeys(audio, at, {"wav", "encoding"});
            vorbis = Encoding(audio, at);
            return ReadWavFile(audio, at, frequency, channels, samples);
        }
        CheckKeys(audio, at,
            {"encoding", "frequency", "seconds", "signal", "amplitude", "beatSeconds", "burstSeconds", "toneHz", "toneAmplitude", "toneSeconds"});
        vorbis = Encoding(audio, at);
        frequency = 48000;
        if (const JsonValue* rate = Member(audio, "frequency"))
        {
            if (rate->IsInt() && rate->GetInt() >= 8000 && rate->GetInt() <= 192000)
                frequency = rate->GetInt();
            else
                Fail(at.Member("frequency"), "the frequency is a whole number of samples a second from 8000 to 192000");
        }
        // The signal first: what it needs follows from it.
        const std::string signal = Member(audio, "signal") != nullptr ? Text(audio, "signal", at) : std::string();
        if (signal != "marker" && signal != "noise" && signal != "effect")
            Fail(at.Member("signal"), "the signal is \"marker\", \"noise\" or \"effect\"");
        const double seconds = Required(audio, "seconds", at, 0.0, kLongestClipSeconds, false);
        const double amplitude = Required(audio, "amplitude", at, -1.0, 1.0, true);
        if (m_Ok && seconds * frequency > kMostClipSamples)
            Fail(at.Member("seconds"), "a clip holds at most 28800000 samples (10 minutes at 48000 a second)");
        else if (m_Ok)
        {
            samples.assign(size_t(std::llround(seconds * frequency)), 0.0f);
            if (samples.empty())
                Fail(at.Member("seconds"), "the clip holds no sample");
        }
        // The signal's own values are checked whatever else is wrong; its samples are made only
        // when nothing is.
        if (signal == "marker")
            return Marker(audio, at, frequency, amplitude, samples);
        if (signal == "noise")
            return Noise(audio, at, frequency, amplitude, samples);
        if (signal == "effect")
            return Effect(audio, at, frequency, amplitude, samples);
        return false;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

    bool Encoding(const JsonValue& audio, const ContentLocation& at)
    {
        const std::string encoding = Member(audio, "encoding") != nullptr ? Text(audio, "encoding", at) : "pcm";
        if (encoding != "pcm" && encoding != "vorbis")
            Fail(at.Member("encoding"), "the encoding is \"pcm\" or \"vorbis\"");
        return encoding == "vorbis";
    }

    // The samples of a WAV file named relative to the description (PCM of 8, 16, 24 or 32 bits or
    // 32-bit float, 1 to 8 channels), read by the audio kit's reader, so that they are the
    // samples the player would read from the file itself.
    bool ReadWavFile(const JsonValue& audio, const ContentLocation& at, int32_t& frequency, int32_t& channels, std::vector<float>& samples)
    {
        const std::string name = Text(audio, "wav", at);
        if (!m_Ok || name.empty())
            return Fail(at.Member("wav"), "the WAV file is named");
        std::string path = name;
        if (name[0] != '/' && at.file != nullptr)
        {
            const size_t slash = at.file->rfind('/');
            path = (slash == std::string::npos ? std::string(".") : at.file->substr(0, slash)) + "/" + name;
        }
        struct stat status;
        if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return Fail(at.Member("wav"), "cannot read the WAV file " + path);
        if (uint64_t(status.st_size) > kLargestWavFileBytes)
            return Fail(at.Member("wav"), "the WAV file " + path + " is larger than 256 MB");
        kits::fmod::WavData wav = kits::fmod::ReadWav(path.c_str());
        if (wav.result != FMOD_OK)
            return Fail(at.Member("wav"), "the WAV file " + path + " cannot be used: " + wav.problem);
        if (double(wav.samples.size()) > kMostClipSamples)
            return Fail(at.Member("wav"), "the WAV file " + path + " holds more than 28800000 samples (10 minutes at 48000 a second)");
        frequency = wav.rate;
        channels = wav.channels;
        samples = std::move(wav.samples);
        return true;
    }

    // A number of the range (lowest excluded unless closed); NaN when missing or out of it.
    double Required(const JsonValue& audio, const char* key, const ContentLocation& at, double lowest, double highest, bool closed)
    {
        const JsonValue* value = Member(audio, key);
        if (value == nullptr)
        {
            Fail(at, std::string("\"") + key + "\" is missing");
            return NAN;
        }
        if (!Expect(*value, at.Member(key), value->IsNumber(), "a number"))
            return NAN;
        const double number = value->GetDouble();
        if (!(closed ? number >= lowest : number > lowest) || !(number <= highest))
        {
            Fail(at.Member(key), std::string(key) + " lies in " + (closed ? "[" : "(") + Format(lowest) + ", " + Format(highest) + "]");
            return NAN;
        }
        return number;
    }

    static std::string Format(double value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", value);
        return text;
    }

    bool Marker(const JsonValue& audio, const ContentLocation& at, int32_t frequency, double amplitude, std::vector<float>& samples)
    {
        const double beat = Required(audio, "beatSeconds", at, 0.0, kLongestClipSeconds, false);
        if (!m_Ok)
            return false;
        samples[0] = float(amplitude);
        for (uint64_t n = 1;; ++n)
        {
            const uint64_t sample = uint64_t(std::llround(double(n) * beat * frequency));
            if (sample == 0 || sample >= samples.size())
                break;
            samples[sample] = float(-amplitude / 2.0);
        }
        return true;
    }

    bool Noise(const JsonValue& audio, const ContentLocation& at, int32_t frequency, double amplitude, std::vector<float>& samples)
    {
        const double burst = Required(audio, "burstSeconds", at, 0.0, kLongestClipSeconds, false);
        if (!m_Ok)
            return false;
        const size_t count = std::min(samples.size(), size_t(std::llround(burst * frequency)));
        // xorshift32 from a fixed seed: the same burst in every build.
        uint32_t state = 0x9E3779B9u;
        for (size_t i = 0; i < count; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            samples[i] = float(amplitude * (double(state) / 2147483647.5 - 1.0));
        }
        return true;
    }

    bool Effect(const JsonValue& audio, const ContentLocation& at, int32_t frequency, double amplitude, std::vector<float>& samples)
    {
        const double hz = Required(audio, "toneHz", at, 0.0, frequency / 2.0, false);
        const double toneAmplitude = Required(audio, "toneAmplitude", at, -1.0, 1.0, true);
        const double toneSeconds = Required(audio, "toneSeconds", at, 0.0, kLongestClipSeconds, false);
        if (!m_Ok)
            return false;
        samples[0] = float(amplitude);
        const size_t count = std::min(samples.size(), size_t(std::llround(toneSeconds * frequency)) + 1);
        const double pi = 3.14159265358979323846;
        for (size_t i = 1; i < count; ++i)
        {
            const double t = double(i) / frequency;
            samples[i] = float(toneAmplitude * std::exp(-5.0 * t / toneSeconds) * std::sin(2.0 * pi * hz * t));
        }
        return true;
    }

    ContentDescription& m_Description;
};
}

uint64_t ContentResourceFile::Append(const std::vector<uint8_t>& piece)
{
    m_Bytes.resize((m_Bytes.size() + 15) & ~size_t(15), 0);
    const uint64_t offset = m_Bytes.size();
    m_Bytes.insert(m_Bytes.end(), piece.begin(), piece.end());
    return offset;
}

bool ContentResourceFile::AppendRegion(const std::vector<uint8_t>& piece, StreamingInfo& region)
{
    // The piece starts on the next 16-byte boundary.
    if (((m_Bytes.size() + 15) & ~uint64_t(15)) + piece.size() > UINT32_MAX)
        return false;
    region.offset = uint32_t(Append(piece));
    region.size = uint32_t(piece.size());
    region.path.assign(m_Name.c_str());
    return true;
}

bool ContentResourceFile::Write(const std::string& folder) const
{
    const std::string path = folder + "/" + m_Name;
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(m_Bytes.data(), 1, m_Bytes.size(), file) == m_Bytes.size();
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written)
        ErrorStringMsg("The content builder could not write '%s'.", path.c_str());
    return written;
}

bool ReadClipAudio(const JsonValue& audio, const ContentLocation& at, int32_t& frequency, int32_t& channels, std::vector<float>& samples, bool& vorbis,
    ContentDescription& description)
{
    AudioReader reader(description);
    return reader.Read(audio, at, frequency, channels, samples, vorbis);
}

bool WriteAudioClipAsset(const DescribedAsset& asset, AudioClip& clip, ContentResourceFile& resource, ContentDescription& description)
{
    const ContentLocation at = asset.at.Member("audio");
    int32_t frequency = 0;
    int32_t channels = 1;
    std::vector<float> samples;
    bool vorbis = false;
    if (asset.audio == nullptr || !ReadClipAudio(*asset.audio, at, frequency, channels, samples, vorbis, description))
        return false;
    const size_t frames = samples.size() / size_t(channels);
    const std::vector<uint8_t> bytes = vorbis ? kits::fmod::tools::EncodeOgg(samples.data(), channels, frequency, frames, kVorbisQuality, kVorbisSerial)
                                              : kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, channels, frequency, samples.data(), frames);
    if (bytes.empty())
    {
        description.AddError(at, "the clip '" + asset.name + "' could not be encoded");
        return false;
    }
    // The sound manager opens a clip's window with 32-bit offsets and sizes.
    if (resource.Size() + 16 + bytes.size() > 0xFFFFFFFFu)
    {
        description.AddError(at, "the clip '" + asset.name + "' would end past 4 GB into '" + resource.Name() + "': the clips are too long together");
        return false;
    }
    StreamedResource stored;
    stored.m_Source.assign(resource.Name().c_str());
    stored.m_Offset = resource.Append(bytes);
    stored.m_Size = bytes.size();
    clip.SetFormat(frequency, channels, float(double(frames) / frequency));
    clip.SetLoading(SampleClip::kDecompressOnLoad, true, false);
    clip.SetCompressionFormat(vorbis ? kStoredVorbis : kStoredPcm);
    clip.SetResource(stored);
    return true;
}
