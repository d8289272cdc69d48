// Audio clips from a description: an asset {"name", "class": "AudioClip", "audio": {...}} whose
// samples the builder reads or makes, encodes and puts into the resource side file beside the
// assets ("sharedassets0.resource"), the clip's stored "m_Resource" naming the file, the offset
// and the size. The clips are decompressed on load. "audio" holds either
//   "wav"        a WAV file, relative to the description's folder: PCM of 8, 16, 24 or 32 bits
//                or 32-bit float, 1 to 8 channels, 1000 to 192000 samples a second; the clip
//                takes its rate, channels and samples (as floats: -1 to 1 for the integer
//                formats, the value over 128, 32768, 8388608 or 2147483648). Also "encoding".
// or a mono signal the builder synthesises:
//   "encoding"   "pcm" (float samples as WAV bytes; the default) or "vorbis" (Ogg Vorbis at a
//                fixed quality and stream serial number)
//   "frequency"  samples a second, 8000 to 192000 (48000)
//   "seconds"    the length, over 0 and at most 600, at most 28,800,000 samples
//   "signal"     what the samples hold, always the same for the same description:
//     "marker"     an impulse of "amplitude" on the first sample and one of minus half of it on
//                  the first sample of every later beat of "beatSeconds"; silence elsewhere
//     "noise"      a noise burst of "amplitude" for the first "burstSeconds", then silence
//     "effect"     an impulse of "amplitude" on the first sample, then "toneSeconds" of a tone of
//                  "toneHz" starting at "toneAmplitude" and decaying
// Amplitudes lie in [-1, 1].
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"

class AudioClip;
struct StreamingInfo;

// The bytes of one resource side file, each piece starting on a 16-byte boundary.
class ContentResourceFile
{
public:
    explicit ContentResourceFile(std::string name) : m_Name(std::move(name)) {}

    const std::string& Name() const { return m_Name; }
    bool IsEmpty() const { return m_Bytes.empty(); }
    uint64_t Size() const { return m_Bytes.size(); }
    // The offset the piece starts at.
    uint64_t Append(const std::vector<uint8_t>& piece);
    // Appends the piece and names its region in the file; false, with nothing appended, when the
    // region would not fit the stored 32-bit offset and size.
    bool AppendRegion(const std::vector<uint8_t>& piece, StreamingInfo& region);
    // Writes "<folder>/<name>"; false, with an error logged, when it cannot.
    bool Write(const std::string& folder) const;

private:
    std::string m_Name;
    std::vector<uint8_t> m_Bytes;
};

// The described samples, interleaved when the clip has several channels; false with the problems
// reported.
bool ReadClipAudio(const JsonValue& audio, const ContentLocation& at, int32_t& frequency, int32_t& channels, std::vector<float>& samples, bool& vorbis,
    ContentDescription& description);

// Synthesises the asset's audio into the resource file and sets the clip's format, loading and
// resource; false with the problems reported.
bool WriteAudioClipAsset(const DescribedAsset& asset, AudioClip& clip, ContentResourceFile& resource, ContentDescription& description);
