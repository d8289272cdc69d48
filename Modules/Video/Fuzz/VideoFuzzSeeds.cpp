// Writes the seed corpora of the WebM media and Vorbis header fuzz targets with the video tests'
// clip writer: a plain clip, one with an alpha stream, one with Vorbis audio, one without frame
// rate, a VP9 one; and the Vorbis codec private data of the audio clip.
// Usage: <WebM corpus folder> <Vorbis headers corpus folder>
#include <cstdio>
#include <string>
#include <vector>
#include "Modules/Video/Tests/WebMTestWriter.h"

namespace
{
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <webm corpus> <vorbis headers corpus>\n", argv[0]);
        return 1;
    }
    WebMTestClip plain;
    plain.width = 16, plain.height = 16, plain.frames = 6, plain.keyInterval = 3;
    WebMTestClip alpha = plain;
    alpha.alpha = true;
    WebMTestClip audio = plain;
    audio.audioCodec = "A_VORBIS";
    WebMTestClip noRate = plain;
    noRate.defaultDuration = false;
    WebMTestClip vp9 = plain;
    vp9.videoCodec = "V_VP9";
    const std::string webm = argv[1];
    const WebMTestOutput withAudio = WriteWebMTestClip(audio);
    bool ok = WriteFile(webm + "/plain.webm", WriteWebMTestClip(plain).bytes) && WriteFile(webm + "/alpha.webm", WriteWebMTestClip(alpha).bytes) &&
        WriteFile(webm + "/audio.webm", withAudio.bytes) && WriteFile(webm + "/no_frame_rate.webm", WriteWebMTestClip(noRate).bytes) &&
        WriteFile(webm + "/vp9.webm", WriteWebMTestClip(vp9).bytes) && WriteFile(std::string(argv[2]) + "/vorbis_private", withAudio.audioPrivate);
    if (!ok)
        std::fprintf(stderr, "cannot write the seeds\n");
    return ok ? 0 : 1;
}
