#include "Runtime/Shaders/Material.h"
#include <atomic>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
// Made before anything renders; the clean-up drops the engine's reference (render nodes still
// holding one keep it alive until they go).
std::atomic<SharedMaterialData*> s_DefaultMaterialData{nullptr};

InitCleanupCallback s_DefaultMaterialNode(
    [](void*) {
        SharedMaterialData* data = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
        data->propertiesValid = true;
        s_DefaultMaterialData.store(data, std::memory_order_release);
    },
    [](void*) {
        if (SharedMaterialData* data = s_DefaultMaterialData.exchange(nullptr, std::memory_order_acq_rel))
            data->Release();
    });
} // namespace

SharedMaterialData::SharedMaterialData(MemLabelId label) : ThreadSharedObject<SharedMaterialData>(label), properties(label) {}

SharedMaterialData* AcquireDefaultMaterialSharedData()
{
    SharedMaterialData* data = s_DefaultMaterialData.load(std::memory_order_acquire);
    if (data != nullptr)
        data->AddRef();
    return data;
}
