// The decode shader on the real OpenGL ES 3 device (Mesa, surfaceless EGL): "Hidden/VideoDecode"
// built from the content builder's GLSL texts (Tools/ContentBuild/Shaders/VideoDecode) and found
// through the script mapper, its pass table and errors, and a clip played through the engine's
// clip playback into a render texture whose pixels are compared with what the CPU converter
// makes of the same decoded planes.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "Modules/Video/Tests/VideoDecodeTestSupport.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMTestWriter.h"
#include "Modules/Video/VP8VideoMedia.h"
#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VideoDecodeShader.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Modules/Video/VideoYUVConversion.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
class VideoDecodeShader : public videotest::DecodeShaderTest
{
};
}

TEST_F(VideoDecodeShader, WithoutTheShaderNothingConverts)
{
    if (!HasDevice())
        return;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(IsDecodeShaderAvailable());
    EXPECT_FALSE(BlitDecodePass(kVideoDecodeYCbCrToRGB1, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Could not find material Hidden/VideoDecode"}), log.Messages());
}

TEST_F(VideoDecodeShader, AMissingPassIsLoggedOnceAndBlitsThroughItFail)
{
    if (!HasDevice())
        return;
    AddDecodeShader({"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA"});
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(IsDecodeShaderAvailable());
    EXPECT_EQ(2, GetDecodePass(kVideoDecodeYCbCrAToRGBA).pass);
    EXPECT_EQ(-1, GetDecodePass(kVideoDecodeFlipRGBAToRGBA).pass);
    EXPECT_EQ(nullptr, GetDecodePass(kVideoDecodeFlipRGBAToRGBA).material);
    EXPECT_EQ(nullptr, GetDecodePass(7).material);
    EXPECT_EQ(nullptr, GetDecodePass(13).material);
    EXPECT_FALSE(BlitDecodePass(kVideoDecodeFlipRGBAToRGBA, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Could not find video decode shader pass Flip_RGBA_To_RGBA in shader Hidden/VideoDecode",
                  "Could not find video decode shader pass Flip_RGBASplit_To_RGBA in shader Hidden/VideoDecode",
                  "Could not find video decode shader pass Flip_SemiPlanarYCbCr_To_RGB1 in shader Hidden/VideoDecode",
                  "Could not find video decode shader pass Flip_SemiPlanarYCbCrA_To_RGBA in shader Hidden/VideoDecode",
                  "Could not find video decode shader pass Composite_RGBA_TO_RGBA in shader Hidden/VideoDecode"}),
        log.Messages());
}

// Odd sides too: the last column and row keep a chroma sample of their own. A clip with an alpha
// stream has its alpha plane right of the luma (the converter's split form) and goes through
// "YCbCrA_TO_RGBAFull", which keeps the alpha samples as they are.
TEST_F(VideoDecodeShader, AClipFramePlayedIntoARenderTextureHasTheCPUConvertersColours)
{
    if (!HasDevice())
        return;
    AddDecodeShader({"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA", "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1",
        "Flip_SemiPlanarYCbCrA_To_RGBA", "Composite_RGBA_TO_RGBA"});
    TemporaryFolder folder("kestu-video-decode");
    const struct
    {
        int width, height;
        bool alpha;
    } sizes[] = {{64, 48, false}, {63, 47, false}, {63, 47, true}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << (size.alpha ? " with alpha" : ""));
        const int w = size.width, h = size.height, lumaWidth = size.alpha ? 2 * w : w, cw = (lumaWidth + 1) / 2, ch = (h + 1) / 2;
        WebMTestClip clip;
        clip.width = w;
        clip.height = h;
        clip.alpha = size.alpha;
        const WebMTestOutput written = WriteWebMTestClip(clip);
        const std::string path = folder / ("clip" + std::to_string(w) + (size.alpha ? "a" : "") + ".webm");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(written.bytes.data()), std::streamsize(written.bytes.size()));

        // The expected picture: frame 0's planes through the CPU converter.
        VP8VideoMedia media;
        ASSERT_TRUE(media.Open(path.c_str(), VideoClipMedia::kReadMode, nullptr));
        Image planeY(lumaWidth, h, kTexFormatAlpha8), planeU(cw, ch, kTexFormatAlpha8), planeV(cw, ch, kTexFormatAlpha8), expected(w, h, kTexFormatRGBA32);
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFrameYUV(planeY, planeU, planeV, &info));
        VideoYUVConversion conversion;
        conversion.planeY = planeY.GetImageData();
        conversion.planeU = planeU.GetImageData();
        conversion.planeV = planeV.GetImageData();
        conversion.strideY = planeY.GetRowBytes();
        conversion.strideU = planeU.GetRowBytes();
        conversion.strideV = planeV.GetRowBytes();
        conversion.destination = expected.GetImageData();
        conversion.destinationStride = expected.GetRowBytes();
        conversion.width = w;
        conversion.height = h;
        conversion.hasAlpha = size.alpha;
        conversion.separateAlphaPlane = false;
        ConvertYUVToRGBA(conversion);

        RenderTexture* target = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
        m_Objects.push_back(target);
        target->Reset();
        target->SetWidth(w);
        target->SetHeight(h);
        ASSERT_TRUE(target->Create());
        {
            ::VideoClipPlayback playback(path.c_str(), "Assets/Clip.webm", 0, 0, 16, kVideoMediaFormatVP8, true, false, nullptr, nullptr, nullptr);
            ASSERT_TRUE(videotest::WaitUntil([&] {
                playback.Update();
                return playback.IsPrepared() || playback.GetStatus() != 0;
            }));
            ASSERT_EQ(0, playback.GetStatus());
            playback.Pause();
            {
                JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
                playback.ScheduleDecodeWork(batch);
            }
            playback.SyncJobFences();
            int64_t frame = -1;
            ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
            ASSERT_TRUE(playback.ReadFrameSkipping(target, &frame));
            ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
            EXPECT_EQ(0, frame);
            playback.Stop();
            playback.SyncJobFences();
        }

        const std::vector<ColorRGBA32> pixels = ReadBack(target);
        int far = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* want = expected.GetRowPtr(y) + x * 4;
                const ColorRGBA32& got = pixels[size_t(y) * size_t(w) + size_t(x)];
                const bool close = std::abs(got.r - want[0]) <= 2 && std::abs(got.g - want[1]) <= 2 && std::abs(got.b - want[2]) <= 2 && got.a == want[3];
                if (!close && far++ == 0)
                    ADD_FAILURE() << "first difference at " << x << ", " << y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a)
                                  << " for " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
            }
        EXPECT_EQ(0, far);
    }
}
