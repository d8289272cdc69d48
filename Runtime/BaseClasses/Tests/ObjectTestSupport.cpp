#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"

namespace ObjectTestClasses
{
IMPLEMENT_REGISTER_CLASS(Camera, 20, .classFlag = true)
IMPLEMENT_REGISTER_CLASS(Mesh, 43)

Mesh::Trace Mesh::s_Trace;
}

void InitializeObjectTestTypes()
{
    using namespace ObjectTestClasses;
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    EditorExtension::RegisterClass("Core");
    Component::RegisterClass("Core");
    Behaviour::RegisterClass("Core");
    ObjectTestClasses::Camera::RegisterClass("Core");
    GameObject::RegisterClass("Core");
    NamedObject::RegisterClass("Core");
    Texture::RegisterClass("Core");
    Texture2D::RegisterClass("Core");
    Mesh::RegisterClass("Core");
    GetTypeRegistry().InitializeAllTypes();
}

int ScopedBreakCatcher::s_Breaks = 0;

ScopedBreakCatcher::ScopedBreakCatcher()
{
    s_Breaks = 0;
    SetDebugBreakHook([](int32_t) { ++s_Breaks; });
}

ScopedBreakCatcher::~ScopedBreakCatcher()
{
    SetDebugBreakHook(nullptr);
}
