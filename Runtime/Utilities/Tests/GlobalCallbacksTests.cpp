#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::vector<int> s_RendererTypeCalls;

template<int Type>
void RecordRendererType(BaseRenderer* const*, size_t count, const RendererCameraData&)
{
    s_RendererTypeCalls.push_back(Type * 100 + static_cast<int>(count));
}

void SelfRemoving(bool paused)
{
    s_RendererTypeCalls.push_back(paused ? 1 : 0);
    GlobalCallbacks::Get().playerPauseChanged.Unregister(&SelfRemoving);
}

void Staying(bool paused)
{
    s_RendererTypeCalls.push_back(paused ? 11 : 10);
}
}

// Each renderer type has a list of its own: type 7's renderers reach list 48 + 7 only.
TEST(GlobalCallbacks, RendererTypesHaveTheirOwnLists)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_EQ(14, GlobalCallbacks::kRendererTypeCount);
    callbacks.rendererTypeCallbacks[6].Register(&RecordRendererType<6>);
    callbacks.rendererTypeCallbacks[7].Register(&RecordRendererType<7>);
    callbacks.rendererTypeCallbacks[8].Register(&RecordRendererType<8>);
    s_RendererTypeCalls.clear();
    BaseRenderer* renderers[3] = {};
    alignas(16) unsigned char cameraData[64] = {}; // opaque to the lists
    callbacks.rendererTypeCallbacks[7].Invoke(renderers, 3, reinterpret_cast<const RendererCameraData&>(cameraData));
    EXPECT_EQ((std::vector<int>{703}), s_RendererTypeCalls);
    callbacks.rendererTypeCallbacks[6].Unregister(&RecordRendererType<6>);
    callbacks.rendererTypeCallbacks[7].Unregister(&RecordRendererType<7>);
    callbacks.rendererTypeCallbacks[8].Unregister(&RecordRendererType<8>);
}

// A callback that removes itself during the invocation is not called again; the others are,
// and the list is compacted afterwards.
TEST(GlobalCallbacks, SelfUnregisteringCallback)
{
    CallbackArray<bool>& list = GlobalCallbacks::Get().playerPauseChanged;
    const uint32_t before = list.GetNumRegistered();
    list.Register(&SelfRemoving);
    list.Register(&Staying);
    s_RendererTypeCalls.clear();
    list.Invoke(true);
    list.Invoke(false);
    EXPECT_EQ((std::vector<int>{1, 11, 10}), s_RendererTypeCalls);
    EXPECT_EQ(before + 1, list.GetNumRegistered());
    list.Unregister(&Staying);
}
