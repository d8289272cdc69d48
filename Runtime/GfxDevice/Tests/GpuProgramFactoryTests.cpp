#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
const char kUnrecognised[] = "GpuProgram creation error: shader program type is unrecognised. You might have a "
                             "precompiled shader asset from an old Kestu version.";

// A recorder of the renderer as both the main-thread and the real device, with the OpenGL ES
// capabilities listing the given program types.
class ProgramDeviceScope
{
public:
    ProgramDeviceScope(GfxDeviceRenderer renderer, std::initializer_list<int32_t> programTypes)
        : m_Device(renderer), m_SavedCaps(GetGraphicsCaps().gles)
    {
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        gles.programTypeCount = 0;
        for (int32_t type : programTypes)
            gles.programTypes[gles.programTypeCount++] = type;
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
    }
    ~ProgramDeviceScope()
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps().gles = m_SavedCaps;
    }
    GfxDevice& Device() { return m_Device; }

private:
    GfxDeviceRecorder m_Device;
    GraphicsCapsGLES m_SavedCaps;
};

constexpr uint32_t Bit(int32_t renderer)
{
    return 1u << (renderer == 4 ? 0 : renderer == 8 ? 1 : renderer == 11 ? 2 : renderer == 16 ? 3 : 4);
}
constexpr uint32_t kGLES = Bit(8) | Bit(11) | Bit(17);
constexpr uint32_t kAllButNull = kGLES | Bit(16);
}

TEST(GpuProgramFactory, TypesAcrossRenderersCreateSkipAndWarn)
{
    struct Row
    {
        int32_t type;
        uint32_t createdOn;
        uint32_t skippedOn;
        bool warns;
    };
    const Row rows[] = {
        {0, 0, 0, true},           {1, 0, kAllButNull, false},   {4, 0, kAllButNull, false},
        {5, kGLES, Bit(16), false}, {9, 0, kAllButNull, false},   {12, 0, kAllButNull, false},
        {13, 0, kAllButNull, true}, {14, 0, kAllButNull, true},   {15, 0, kAllButNull, false},
        {22, 0, kAllButNull, false}, {23, Bit(16), kGLES, false}, {24, Bit(16), kGLES, false},
        {25, 0, kAllButNull, false}, {26, 0, 0, true},            {40, 0, 0, true},
    };
    const std::string blob = "#ifdef VERTEX\nvoid main() {}\n#endif\n";
    for (int32_t renderer : {4, 8, 11, 16, 17})
    {
        ProgramDeviceScope scope(GfxDeviceRenderer(renderer), {5});
        for (const Row& row : rows)
        {
            LogCollector log(LogCollector::kQuietConsole);
            CreateGpuProgramOutput output;
            GpuProgram* program = scope.Device().CreateGpuProgram(
                row.type, reinterpret_cast<const uint8_t*>(blob.data()), blob.size(), &output);
            EXPECT_EQ((row.createdOn & Bit(renderer)) != 0, program != nullptr) << row.type << " on " << renderer;
            EXPECT_EQ((row.skippedOn & Bit(renderer)) != 0, ShouldSkipGpuProgramType(row.type)) << row.type << " on " << renderer;
            EXPECT_EQ(row.warns ? 1 : 0, log.Count(kUnrecognised)) << row.type << " on " << renderer;
            scope.Device().DestroyGpuProgram(program);
        }
    }
}

TEST(GpuProgramFactory, EmptyMetalVertexBlobGivesTheSupportedPlaceholder)
{
    ProgramDeviceScope scope(kGfxRendererMetal, {});
    CreateGpuProgramOutput output;
    output.vertexInputMask = 0x5;
    output.channelMap[2] = 7;
    GpuProgram* program = CreateGpuProgram(kShaderGpuProgramMetalVS, nullptr, 0, &output);
    ASSERT_NE(nullptr, dynamic_cast<GpuProgramDummyMetal*>(program));
    EXPECT_EQ(-1, program->m_Kind);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(1, program->m_BackEnd);
    EXPECT_EQ(0x5, program->m_VertexInputMask);
    EXPECT_EQ(7, program->m_ChannelMap[2]);
    EXPECT_EQ(-1, program->m_ChannelMap[3]);
    scope.Device().DestroyGpuProgram(program);

    const uint8_t code[3] = {1, 2, 3};
    program = CreateGpuProgram(kShaderGpuProgramMetalFS, code, sizeof(code), &output);
    ASSERT_NE(nullptr, dynamic_cast<GpuProgramMetal*>(program));
    EXPECT_EQ(2, program->m_Kind);
    EXPECT_EQ(2, program->m_BackEnd);
    EXPECT_EQ(3u, static_cast<GpuProgramMetal*>(program)->GetCode().size());
    scope.Device().DestroyGpuProgram(program);
}

TEST(GpuProgramFactory, ListedESTypeReachesTheESProgramWithBlobAndRecord)
{
    const std::string blob = "#ifdef VERTEX\nvoid main() {}\n#endif\n";
    {
        ProgramDeviceScope scope(kGfxRendererOpenGLES3x, {4, 5});
        CreateGpuProgramOutput output;
        GpuProgram* program = CreateGpuProgram(5, reinterpret_cast<const uint8_t*>(blob.data()), blob.size(), &output);
        auto* gles = dynamic_cast<GlslGpuProgramGLES*>(program);
        ASSERT_NE(nullptr, gles);
        EXPECT_EQ(blob, std::string(gles->GetSource().data(), gles->GetSource().size()));
        EXPECT_EQ(6, gles->m_Kind);
        ASSERT_NE(nullptr, output.parameters);
        EXPECT_EQ(16u, output.parameters->GetPreparedSize());
        scope.Device().DestroyGpuProgram(program);
    }
    ProgramDeviceScope scope(kGfxRendererOpenGLES3x, {});
    CreateGpuProgramOutput output;
    EXPECT_EQ(nullptr, CreateGpuProgram(5, reinterpret_cast<const uint8_t*>(blob.data()), blob.size(), &output));
    EXPECT_TRUE(ShouldSkipGpuProgramType(5));
    EXPECT_EQ(nullptr, output.parameters);
}
