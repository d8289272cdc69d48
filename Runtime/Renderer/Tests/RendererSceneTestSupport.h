// Shared by the renderer scene suites: a renderer kind that records the scene's reports, renderers
// on game objects made through the component rules (and destroyed after the test), and per-frame
// renderers that count their destructions.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace scenetest
{
// A sprite-typed renderer that counts the scene's reports; onVisible runs after the report.
class TestRenderer : public Renderer
{
    REGISTER_CLASS(TestRenderer, Renderer);

public:
    TestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(label, mode, kRendererSprite) {}

    void BecameVisible() override
    {
        ++visibleCalls;
        Renderer::BecameVisible();
        // A copy: the handler may destroy the renderer that holds it.
        if (std::function<void(TestRenderer&)> handler = onVisible)
            handler(*this);
    }
    void BecameInvisible() override
    {
        ++invisibleCalls;
        Renderer::BecameInvisible();
    }

    int visibleCalls = 0;
    int invisibleCalls = 0;
    std::function<void(TestRenderer&)> onVisible;
};

// A per-frame renderer that counts how many of its kind were destroyed.
class CountingRenderer : public IntermediateRenderer
{
public:
    ~CountingRenderer() override { ++s_Destroyed; }
    static int s_Destroyed;
};

// The modules of the scene suites, with the test renderer.
const TestModules& SceneTestModules();

class RendererSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(SceneTestModules());
        ASSERT_EQ(0u, Scene().GetNodeCount()) << "a suite before left nodes behind";
        ASSERT_FALSE(Scene().IsCullingInProgress());
    }

    void TearDown() override
    {
        while (Scene().IsCullingInProgress())
            Scene().SetCullingInProgress(false);
        Scene().ApplyPendingChanges();
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (InstanceIDMapFind(m_MadeIDs[i]) == m_Made[i])
                DestroyObjectHighLevel(m_Made[i]);
        m_Made.clear();
        m_MadeIDs.clear();
        Scene().ClearIntermediateRenderers();
    }

    static RendererScene& Scene() { return GetRendererScene(); }

    // A test renderer on an active game object (in the scene unless culling runs).
    TestRenderer& MakeRenderer(const char* name = "Renderer")
    {
        const char* const components[] = {"Transform", "TestRenderer", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_Made.push_back(gameObject);
        m_MadeIDs.push_back(gameObject->GetInstanceID());
        return *gameObject->QueryComponent<TestRenderer>();
    }

    // The node's renderer is this component, and the component's handle names the node.
    static void ExpectRegisteredOnce(const TestRenderer& renderer)
    {
        const int32_t handle = renderer.GetSceneHandle();
        ASSERT_GE(handle, 0);
        ASSERT_LT(size_t(handle), Scene().GetNodeCount());
        int holders = 0;
        for (const SceneNode& node : Scene().GetNodes())
            holders += node.renderer == static_cast<const BaseRenderer*>(&renderer) ? 1 : 0;
        EXPECT_EQ(1, holders);
        EXPECT_EQ(static_cast<const BaseRenderer*>(&renderer), Scene().GetNodes()[size_t(handle)].renderer);
    }

    // The camera's visible list over the dynamic nodes.
    static void SeenByCamera(std::initializer_list<const Renderer*> renderers)
    {
        std::vector<int32_t> handles;
        for (const Renderer* renderer : renderers)
            handles.push_back(renderer->GetSceneHandle());
        Scene().NotifyVisibility(nullptr, 0, handles.data(), handles.size());
    }

    static uint8_t VisibilityOf(const Renderer& renderer) { return Scene().GetVisibility()[size_t(renderer.GetSceneHandle())]; }

private:
    std::vector<GameObject*> m_Made;
    std::vector<int32_t> m_MadeIDs;
};
} // namespace scenetest
