// The scriptable pipeline's native side without a managed runtime: no pipeline is active, default
// materials stay the engine's, a context outside a render refuses its camera queries, the blit
// shader's absence is reported by every context, a context returns the temporaries taken for it,
// and a hand-over drops the per-frame renderers of its cameras only. The managed hand-over itself runs in the managed suite.
#include <gtest/gtest.h>
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"

namespace scriptablepipelinetest
{
namespace
{
class ScriptableRenderPipeline : public cameratest::CameraTest
{
protected:
    void TearDown() override
    {
        if (m_Graphics != nullptr)
        {
            SetManagerPtrInContext(kGraphicsSettings, nullptr);
            DestroySingleObject(m_Graphics);
        }
        cameratest::CameraTest::TearDown();
    }

    void InstallGraphicsSettings(int32_t pipelineAsset)
    {
        m_Graphics = ProduceObject<GraphicsSettings>();
        m_Graphics->m_CustomRenderPipeline.SetInstanceID(pipelineAsset);
        SetManagerPtrInContext(kGraphicsSettings, m_Graphics);
    }

    GraphicsSettings* m_Graphics = nullptr;
};

std::vector<std::string> MessagesOf(const LogCollector& log)
{
    std::vector<std::string> messages;
    for (const LogCollector::Entry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}
} // namespace

TEST_F(ScriptableRenderPipeline, WithoutAPipelineNoneIsActiveAndNoDefaultMaterialIsReplaced)
{
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no graphics settings";
    EXPECT_EQ(nullptr, GetRenderPipelineScriptingObject());
    // An asset named by a live object, but no scripting: still inactive.
    Camera& camera = MakeCamera();
    InstallGraphicsSettings(camera.GetInstanceID());
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    EXPECT_EQ(nullptr, GetRenderPipelineScriptingObject());
    for (uint32_t kind : {0u, 4u, 6u, 7u, 8u, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial(kind)) << kind;
    // The bridge the graphics settings ask goes to the same answer, negative kinds included.
    EXPECT_EQ(nullptr, GraphicsSettings::GetRenderPipelineDefaultMaterial(-1));
    EXPECT_EQ(0, m_Graphics->GetSpritesDefaultMaterial(false));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ScriptableRenderPipeline, AContextOutsideARenderRefusesItsCameraQueriesOnce)
{
    // Said once per process: an earlier test may have said it already.
    ClearLogMessageOnceSet();
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    {
        ScriptableRenderContext context;
        EXPECT_EQ(0, context.GetNumberOfCameras());
        EXPECT_EQ(nullptr, context.GetCamera(0));
        EXPECT_EQ(nullptr, context.GetCamera(-1));
        EXPECT_EQ(nullptr, context.GetRenderCallback());
        EXPECT_TRUE(ScriptableRenderContext::IsLive(&context));
    }
    EXPECT_EQ((std::vector<std::string>{"Unable to use Blit. Shader is not yet initialized!", "Trying to access invalid active cameras pointer"}),
        MessagesOf(log));
    EXPECT_EQ(0x100, log.Entries().back().mode & 0x100);
}

TEST_F(ScriptableRenderPipeline, EveryContextReportsTheMissingBlitShaderAndIsBuiltAllTheSame)
{
    LogCollector log(LogCollector::kQuietConsole);
    for (int i = 0; i < 2; ++i)
    {
        ScriptableRenderContext context;
        EXPECT_EQ(nullptr, ScriptableRenderContext::GetBlitMaterial());
    }
    EXPECT_EQ((std::vector<std::string>{"Unable to use Blit. Shader is not yet initialized!", "Unable to use Blit. Shader is not yet initialized!"}),
        MessagesOf(log));
    // A context that is gone is not live; nested contexts are both live.
    const void* gone = nullptr;
    {
        ScriptableRenderContext outer;
        gone = &outer;
        {
            ScriptableRenderContext inner;
            EXPECT_TRUE(ScriptableRenderContext::IsLive(&outer));
            EXPECT_TRUE(ScriptableRenderContext::IsLive(&inner));
        }
        EXPECT_TRUE(ScriptableRenderContext::IsLive(&outer));
    }
    EXPECT_FALSE(ScriptableRenderContext::IsLive(gone));
    EXPECT_FALSE(ScriptableRenderContext::IsLive(nullptr));
}

TEST_F(ScriptableRenderPipeline, AHandOverDropsThePerFrameRenderersOfItsCamerasOnly)
{
    LogCollector log(LogCollector::kQuietConsole);
    PerCameraIntermediateRendererMap* registry = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, registry);
    Camera& handed = MakeCamera("Handed");
    Camera& other = MakeCamera("Other");
    PerCameraIntermediateRenderers::GetOrCreate(*registry, handed.GetInstanceID()).Add(new IntermediateRenderer(), 1);
    PerCameraIntermediateRenderers::GetOrCreate(*registry, other.GetInstanceID()).Add(new IntermediateRenderer(), 1);
    {
        dynamic_array<Camera*> cameras(MemLabelIdentifier::TempAlloc);
        cameras.push_back(&handed);
        cameras.push_back(nullptr);
        ScriptableRenderContext context;
        context.Render(cameras, nullptr, nullptr);
        // Without scripting the managed loop is not entered: no cameras were ever active.
        EXPECT_EQ(0, context.GetNumberOfCameras());
    }
    EXPECT_EQ(0u, PerCameraIntermediateRenderers::Find(*registry, handed.GetInstanceID())->GetCount());
    EXPECT_EQ(1u, PerCameraIntermediateRenderers::Find(*registry, other.GetInstanceID())->GetCount());
    ClearScriptablePipelineIntermediateRenderers();
    EXPECT_EQ(0u, PerCameraIntermediateRenderers::Find(*registry, other.GetInstanceID())->GetCount());
}

// The temporaries in a context's pair list go back to the pool when the context ends; the pool's
// other temporaries stay taken.
TEST_F(ScriptableRenderPipeline, AContextReturnsItsTemporaryRenderTexturesToThePool)
{
    LogCollector log(LogCollector::kQuietConsole);
    const bool ownPool = !RenderBufferManagerExists();
    if (ownPool)
        CreateRenderBufferManager();
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* other = pool.GetTempBuffer(8, 8, 0, 0, 1, RenderBufferManager::kRequestNoCreate, 1);
    {
        ScriptableRenderContext context;
        for (const char* name : {"_First", "_Second"})
        {
            RenderTexture* texture = pool.GetTempBuffer(16, 16, 0, 0, 1, RenderBufferManager::kRequestNoCreate, 1);
            ASSERT_NE(nullptr, texture);
            context.GetTempRTs().push_back(TempRTPair{FastPropertyName(name), texture});
        }
        EXPECT_EQ(3u, pool.GetInUseTextureCount());
    }
    EXPECT_EQ(1u, pool.GetInUseTextureCount());
    EXPECT_EQ(2u, pool.GetIdleTextureCount());
    pool.ReleaseTempBuffer(other);
    if (ownPool)
        DestroyRenderBufferManager();
}
} // namespace scriptablepipelinetest
