#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Testing/TestModules.h"

namespace ObjectTestClasses
{
IMPLEMENT_REGISTER_CLASS(Camera, 20, .classFlag = true)
IMPLEMENT_REGISTER_CLASS(Mesh, 43)

Mesh::Trace Mesh::s_Trace;
}

namespace
{
const TestModules kObjectTestModules = {
    .modules = {"BaseClasses", "Graphics"},
    .classes = {
        DeclareClass<ObjectTestClasses::Camera>("Camera"),
        DeclareClass<ObjectTestClasses::Mesh>("Mesh"),
    },
};
}

void InitializeObjectTestTypes()
{
    SetUpTestModules(kObjectTestModules);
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
