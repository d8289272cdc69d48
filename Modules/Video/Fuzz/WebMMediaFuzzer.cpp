// Fuzz target of the VP8 media: any bytes are opened as a WebM file (through a file in the
// temporary folder, as a clip's range of a resource file is read), then decoded frame by frame,
// sought and rewound, with the audio samples read. Whatever the data, nothing crashes, no decode
// loop runs past the frames the file holds, and frame counts stay non-negative once open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Modules/Video/VP8VideoMedia.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
std::string& InputPath()
{
    static std::string path = std::string(getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp") + "/kestu-fuzz-webm-" + std::to_string(getpid()) + ".webm";
    return path;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    VP8VideoMedia media;
    SimpleMediaAttributes request;
    request.SetAlphaMode(size % 2 != 0 ? kVideoMediaHasAlpha : kVideoMediaOpaque);
    request.SetSplitAlpha(1);
    if (media.OpenRange(InputPath().c_str(), 0, 0, VideoClipMedia::kReadMode, &request))
    {
        int32_t width, height;
        media.GetAttributes()->GetSize(width, height);
        if (media.GetFrameCount() < 0 || width <= 0 || height <= 0)
            abort();
        Image image(width, height, kTexFormatRGBA32);
        Image y(width * 2, height, kTexFormatAlpha8), u((width + 1) / 2, (height + 1) / 2, kTexFormatAlpha8), v((width + 1) / 2, (height + 1) / 2, kTexFormatAlpha8);
        dynamic_array<float> samples(MemLabelIdentifier::Video);
        // Each decode reads at least one block of the file.
        const size_t limit = size + 1;
        for (size_t frame = 0; frame < limit && media.DecodeNextFrameRGBA(image, nullptr); ++frame)
            media.ReadAudioSamples(0, samples);
        media.SeekToTime(media.GetDuration() * 0.5, 0.0);
        for (size_t frame = 0; frame < 4 && media.DecodeNextFrameYUV(y, u, v, nullptr); ++frame)
        {
        }
        media.SkipFrames(2);
        media.Rewind();
        media.DecodeNextFrameRGBA(image, nullptr);
        media.ReadAudioSamples(0, samples);
        media.Close();
    }
    std::remove(InputPath().c_str());
    return 0;
}
