// Single-pass stereo on the recorder device with a back end that logs what it is asked: draws
// per mode and eye mask, eye switching, the mode's viewport, the records the matrix kinds write
// and upload, the collapsed eye around instanced draws, and the errors of unsupported kinds.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Testing/LogCollector.h"

namespace stereotest
{
std::string RectText(const RectInt& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," + std::to_string(rect.height);
}

class LoggingStereoImpl final : public ISinglePassStereoImpl
{
public:
    void SetViewport(const RectInt& rect) override { log.push_back("viewport " + RectText(rect)); }
    void ApplyScissorRects(const RectInt rects[2]) override { log.push_back("scissors " + RectText(rects[0]) + " " + RectText(rects[1])); }
    void SetScissorRect(const RectInt& rect) override { log.push_back("scissor " + RectText(rect)); }
    void SetActiveEye(int32_t eye, bool switching) override { log.push_back("eye " + std::to_string(eye) + (switching ? " switching" : "")); }
    void InitStereoConstantBuffer(int32_t record, uint64_t key, const void*) override
    {
        log.push_back("init " + std::to_string(record) + " size " + std::to_string(key >> 32));
    }
    void UploadStereoRecord(int32_t record, const StereoGlobalsRecord&) override { log.push_back("upload " + std::to_string(record)); }
    void UpdateStereoRecord64(int32_t record, uint32_t offset, const void* data) override
    {
        float first;
        std::memcpy(&first, data, sizeof(first));
        log.push_back("update64 " + std::to_string(record) + " @" + std::to_string(offset) + (first == 0.0f && IsZero(data, 64) ? " zero" : ""));
    }
    void UpdateStereoRecord16(int32_t record, uint32_t offset, const void*) override
    {
        log.push_back("update16 " + std::to_string(record) + " @" + std::to_string(offset));
    }
    void DrawBuffers(GfxBuffer*, uint32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*, bool bothEyes) override
    {
        log.push_back(std::string("draw") + (bothEyes ? " both" : ""));
    }
    static bool IsZero(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }

    std::vector<std::string> log;
};

class StereoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Stereo().Initialize(&m_Impl, m_Device);
        Stereo().SetEyeViewport(0, RectInt(0, 0, 50, 100));
        Stereo().SetEyeViewport(1, RectInt(50, 0, 50, 100));
        m_Impl.log.clear();
    }
    void TearDown() override { GetGraphicsCaps().Shutdown(); }
    SinglePassStereoSupport& Stereo() { return m_Device.GetStereoSupport(); }
    void Draw()
    {
        Stereo().BeforeDrawCall();
        Stereo().DrawBuffers(nullptr, 2, nullptr, 0, nullptr, 0, nullptr);
        Stereo().AfterDrawCall();
    }
    std::vector<std::string> Log()
    {
        std::vector<std::string> log;
        log.swap(m_Impl.log);
        return log;
    }

    GfxDeviceRecorder m_Device;
    LoggingStereoImpl m_Impl;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = x;
    matrix.Get(1, 3) = y;
    matrix.Get(2, 3) = z;
    return matrix;
}
} // namespace stereotest

using stereotest::StereoTest;

#define STEREO_TEST(name) GTEST_TEST_(SinglePassStereo, name, StereoTest, ::testing::internal::GetTypeId<StereoTest>())

STEREO_TEST(InitialisationFillsTheScaleOffsetsAndLeavesStereoOff)
{
    stereotest::LoggingStereoImpl impl;
    GfxDeviceRecorder device;
    device.GetStereoSupport().Initialize(&impl, device);
    EXPECT_EQ((std::vector<std::string>{"init 0 size 1088", "init 1 size 1088"}), impl.log);
    const StereoGlobalsRecord& mono = device.GetStereoSupport().GetRecord(kStereoRecordMono);
    const StereoGlobalsRecord& eyes = device.GetStereoSupport().GetRecord(kStereoRecordLeftRight);
    EXPECT_EQ(1.0f, mono.scaleOffset[1].x);
    EXPECT_EQ(0.0f, mono.scaleOffset[1].z);
    EXPECT_EQ(0.5f, eyes.scaleOffset[0].x);
    EXPECT_EQ(0.0f, eyes.scaleOffset[0].z);
    EXPECT_EQ(0.5f, eyes.scaleOffset[1].x);
    EXPECT_EQ(0.5f, eyes.scaleOffset[1].z);
    EXPECT_EQ(0, device.GetSinglePassStereo());
    EXPECT_EQ(3, device.GetStereoActiveEye());
    EXPECT_EQ(2, device.GetStereoSupport().GetActiveEye());
    EXPECT_TRUE(device.GetStereoSupport().GetDrawBothEyes());
}

STEREO_TEST(DrawsPerModeAndEyeMask)
{
    struct Case
    {
        int32_t mode;
        int32_t mask;
        std::vector<std::string> expected;
        int32_t activeEyeAfter;
    };
    const Case cases[] = {
        {0, 3, {"eye 2", "draw"}, 2},
        // The active eye, a switch, the other eye; the switch stays.
        {1, 3, {"eye 0", "draw", "viewport 50,0,50,100", "eye 1 switching", "draw"}, 1},
        {1, 1, {"eye 0", "draw"}, 0},
        {1, 2, {"eye 0", "viewport 50,0,50,100", "eye 1 switching", "draw"}, 1},
        {2, 3, {"eye 0", "draw both"}, 0},
        // One eye of an instanced draw: the other one's projection and view-projection collapse
        // to zero for the draw and come back from the record after it.
        {2, 1, {"update64 1 @64 zero", "update64 1 @448 zero", "eye 0", "draw", "update64 1 @64", "update64 1 @448"}, 0},
        {3, 2,
            {"update64 1 @0 zero", "update64 1 @384 zero", "viewport 50,0,50,100", "eye 0", "draw", "update64 1 @0", "update64 1 @384",
                "viewport 0,0,50,100"},
            0},
        {7, 3, {"eye 0"}, 0},
    };
    // Both eyes' projections and views set, so that what comes back after a draw is no zero.
    for (int32_t eye : {0, 1})
    {
        m_Device.SetStereoMatrix(eye, kStereoMatrixProjection, Matrix4x4f::identity);
        m_Device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " mask " + std::to_string(c.mask));
        m_Device.SetSinglePassStereo(0);
        m_Device.SetSinglePassStereo(c.mode);
        m_Device.SetStereoActiveEye(c.mask);
        Log();
        Draw();
        EXPECT_EQ(c.expected, Log());
        EXPECT_EQ(c.activeEyeAfter, Stereo().GetActiveEye());
        EXPECT_TRUE(Stereo().GetDrawBothEyes()) << "the flag is back after the draw";
    }
}

STEREO_TEST(SideBySideSetsTheLeftViewportOnceAndLeavingItTheWholeTarget)
{
    m_Device.SetSinglePassStereo(1);
    m_Device.SetSinglePassStereo(1);
    EXPECT_EQ((std::vector<std::string>{"viewport 0,0,50,100"}), Log());
    // An eye's viewport applies at once only while that eye is active in mode 1.
    Stereo().SetEyeViewport(1, RectInt(60, 0, 40, 100));
    Stereo().SetEyeViewport(0, RectInt(0, 0, 40, 100), true);
    EXPECT_TRUE(Log().empty());
    Stereo().SetEyeViewport(0, RectInt(0, 0, 45, 100));
    EXPECT_EQ((std::vector<std::string>{"viewport 0,0,45,100"}), Log());
    m_Device.SetSinglePassStereo(0);
    EXPECT_EQ((std::vector<std::string>{"viewport 0,0," + std::to_string(m_Device.GetActiveRenderTargetWidth()) + "," +
                                        std::to_string(m_Device.GetActiveRenderTargetHeight())}),
        Log());
    EXPECT_EQ(2, Stereo().GetActiveEye());
}

STEREO_TEST(MatrixKindsWriteTheirRecordSlotsAndUploadThem)
{
    // A view for the right eye: view, inverse and view-projection of slot 1 in the per-eye record
    // (zero while the eye has no projection).
    const Matrix4x4f view = stereotest::Translation(1, 2, 3);
    m_Device.SetStereoMatrix(1, kStereoMatrixView, view);
    EXPECT_EQ((std::vector<std::string>{"update64 1 @192", "update64 1 @320", "update64 1 @448 zero"}), Log());
    const StereoGlobalsRecord& eyes = Stereo().GetRecord(kStereoRecordLeftRight);
    EXPECT_EQ(2.0f, eyes.view[1].Get(1, 3));
    EXPECT_EQ(-3.0f, eyes.inverseView[1].Get(2, 3));

    // Kind 5 also stores the eye's world position: the translation with w 1.
    m_Device.SetStereoMatrix(1, kStereoMatrixKind5, stereotest::Translation(4, 5, 6));
    EXPECT_EQ((std::vector<std::string>{"update64 1 @960", "update16 1 @1040"}), Log());
    EXPECT_EQ(4.0f, eyes.worldPosition[1].x);
    EXPECT_EQ(6.0f, eyes.worldPosition[1].z);
    EXPECT_EQ(1.0f, eyes.worldPosition[1].w);
    Matrix4x4f out;
    m_Device.GetStereoMatrix(1, kStereoMatrixKind5, out);
    EXPECT_EQ(5.0f, out.Get(1, 3));

    // Eye 2 writes the mono record's left slots.
    m_Device.SetStereoMatrix(2, kStereoMatrixKind16, view);
    m_Device.SetStereoMatrix(2, kStereoMatrixKind4, view);
    EXPECT_EQ((std::vector<std::string>{"update64 0 @512", "update64 0 @768"}), Log());

    // The projection goes in the device convention.
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.5f, 10);
    m_Device.SetStereoMatrix(0, kStereoMatrixProjection, projection);
    EXPECT_EQ((std::vector<std::string>{"update64 1 @0"}), Log());
    Matrix4x4f converted = projection;
    m_Device.CalculateDeviceProjectionMatrix(converted, GetGraphicsCaps().usesMinusOneToOneClipDepth, m_Device.GetInvertProjectionMatrix());
    EXPECT_EQ(0, std::memcmp(converted.GetPtr(), eyes.projection[0].GetPtr(), 64));
    m_Device.GetStereoMatrix(0, kStereoMatrixProjection, out);
    EXPECT_EQ(0, std::memcmp(projection.GetPtr(), out.GetPtr(), 64)) << "read back as given";
}

STEREO_TEST(UnsupportedKindsAreLoggedEachTimeAndChangeNothing)
{
    LogCollector log(LogCollector::kQuietConsole);
    const StereoGlobalsRecord before = Stereo().GetRecord(kStereoRecordLeftRight);
    m_Device.SetStereoMatrix(0, 2, stereotest::Translation(1, 1, 1));
    m_Device.SetStereoMatrix(0, 3, stereotest::Translation(1, 1, 1));
    Matrix4x4f out = stereotest::Translation(7, 7, 7);
    m_Device.GetStereoMatrix(0, 2, out);
    EXPECT_EQ(7.0f, out.Get(0, 3)) << "the output is untouched";
    EXPECT_EQ((std::vector<std::string>{"Trying to set an unsupported stereo matrix.", "Invalid param to SetStereoMatrix()",
                  "Trying to set an unsupported stereo matrix.", "Invalid param to SetStereoMatrix()", "Trying to get an unsupported stereo matrix."}),
        log.MessagesOf({LogTypeError}));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(0, std::memcmp(&before, &Stereo().GetRecord(kStereoRecordLeftRight), sizeof(before)));
}

STEREO_TEST(RestoringTheGlobalsPutsBackThePerEyeRecordWithOneUpload)
{
    m_Device.SetStereoMatrix(0, kStereoMatrixKind17, stereotest::Translation(1, 0, 0));
    m_Device.SaveStereoConstants();
    m_Device.SetStereoMatrix(0, kStereoMatrixKind17, stereotest::Translation(9, 0, 0));
    Log();
    m_Device.RestoreStereoConstants();
    EXPECT_EQ((std::vector<std::string>{"upload 1"}), Log());
    EXPECT_EQ(1.0f, Stereo().GetRecord(kStereoRecordLeftRight).kind17[0].Get(0, 3));
    EXPECT_FALSE(Stereo().HasSavedGlobals());
    m_Device.RestoreStereoConstants();
    EXPECT_TRUE(Log().empty()) << "nothing saved, nothing restored";
}
