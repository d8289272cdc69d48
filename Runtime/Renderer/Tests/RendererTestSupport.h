// Shared by the renderer base suites: a mesh-typed renderer whose per-material blocks and sorting
// fields a test can set, a component that records the visibility messages it handles, renderers
// on game objects made through the component rules (destroyed after the test), a sorting-layer
// list put into a tag manager, and a renderer update manager of the test's own.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Renderer/RendererUpdateManager.h"

class TagManager;

namespace renderertest
{
// A renderer of the mesh type, which nothing else in this binary registers.
class TestMeshRenderer : public Renderer
{
    REGISTER_CLASS(TestMeshRenderer, Renderer);

public:
    TestMeshRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh) {}

    dynamic_array<ShaderPropertySheet*>& PerMaterialProperties() { return m_PerMaterialProperties; }
    // Stored values, as a scene file sets them.
    void SetStoredSorting(int16_t layerValue, int16_t order)
    {
        m_SortingLayer = layerValue;
        m_SortingOrder = order;
    }
    PPtr<Transform>& StaticBatchRoot() { return m_StaticBatchRoot; }
    PPtr<Transform>& ProbeAnchor() { return m_ProbeAnchor; }
    PPtr<GameObject>& LightProbeVolumeOverride() { return m_LightProbeVolumeOverride; }
    int32_t& StoredLayerID() { return m_SortingLayerID; }
};

// Records "<game object> visible" and "<game object> invisible" as the messages arrive.
class VisibilityRecorder : public Kestu::Component
{
    REGISTER_CLASS(VisibilityRecorder, Kestu::Component);

public:
    VisibilityRecorder(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};

std::vector<std::string>& RecordedMessages();

// The modules, the test classes and what the engine's start-up runs for the renderer class;
// once per process.
void SetUpRendererTestModules();

// Names, unique IDs and the default layer's position in the tag manager's list.
struct SortingLayerList
{
    std::vector<std::string> names;
    std::vector<uint32_t> uniqueIDs;
};
// A tag manager holding the list, installed as the engine's; null first uninstalls the one a
// previous call made.
void InstallSortingLayers(const SortingLayerList* layers);

class RendererTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a Transform and the components named; destroyed after the test.
    GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components);
    template<class T>
    T& MakeRenderer(const char* name = "Renderer")
    {
        return *MakeGameObject(name, {"Transform", TypeOf<T>()->className}).template QueryComponent<T>();
    }

    static RendererScene& Scene() { return GetRendererScene(); }
    // The transform of a renderer's game object is watched by the change system.
    static bool Watches(const Renderer& renderer, int32_t system);
    static bool WatchesParentChanges(const Renderer& renderer);

private:
    std::vector<GameObject*> m_Made;
    std::vector<int32_t> m_MadeIDs;
};

// A renderer update manager of the test's own: types registered in it leave with it.
class OwnUpdateManagerScope
{
public:
    OwnUpdateManagerScope();
    ~OwnUpdateManagerScope();
    RendererUpdateManager& Manager() { return *GetRendererUpdateManagerPtr(); }
    // Registers the mesh type without callbacks; its change system.
    int32_t RegisterMeshType()
    {
        Manager().RegisterDispatchUpdate(kRendererMesh, 0, nullptr, nullptr, nullptr, nullptr);
        return Manager().GetEntry(kRendererMesh).changeSystem;
    }
};
} // namespace renderertest
