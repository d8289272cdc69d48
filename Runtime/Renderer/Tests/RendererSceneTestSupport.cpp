#include "Runtime/Renderer/Tests/RendererSceneTestSupport.h"

namespace scenetest
{
IMPLEMENT_REGISTER_CLASS(TestRenderer, 990971);

int CountingRenderer::s_Destroyed = 0;

const TestModules& SceneTestModules()
{
    static const TestModules modules = {.modules = {"Camera", "Transform", "GI"},
        .classes = {DeclareClass<TestRenderer>("TestRenderer")},
        .gameObjects = true,
        .activeScene = true,
        .registerModules = true};
    return modules;
}
} // namespace scenetest
