// Writes the game content checks' intro clip: a 64 x 48 VP8 clip in WebM, five seconds at 25
// frames a second, to the path given.
#include <cstdio>
#include "Modules/Video/Tests/WebMTestWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <clip.webm>\n", argv[0]);
        return 2;
    }
    WebMTestClip clip;
    clip.frames = 125;
    clip.frameMs = 40;
    const WebMTestOutput written = WriteWebMTestClip(clip);
    FILE* file = written.bytes.empty() ? nullptr : std::fopen(argv[1], "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "%s: the clip was not written\n", argv[1]);
        return 1;
    }
    const bool complete = std::fwrite(written.bytes.data(), 1, written.bytes.size(), file) == written.bytes.size();
    return std::fclose(file) == 0 && complete ? 0 : 1;
}
