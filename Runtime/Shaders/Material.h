// The built state of a material that render nodes and the render thread share
// (SharedMaterialData): reference counted, changed only on the main thread and then only while
// nobody else holds it. So far this is the state render nodes take, and the data of the default
// empty material that stands in for a missing one.
#pragma once
#include <cstdint>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/SharedObject.h"

class Shader;

class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    // Allocated with this label; the count starts at 1.
    explicit SharedMaterialData(MemLabelId label = MemLabelIdentifier::Material);
    virtual ~SharedMaterialData() {}

    // The shader the properties were built from (may be the error shader).
    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKeyHash = 0;
    bool propertiesValid = false;
    bool enableInstancing = false;
    bool hashesDirty = false;
    int32_t materialInstanceID = 0;
};

// The default empty material's data with one more reference for the caller: what a renderer
// draws a missing material with. From engine start to shutdown; null outside. Any thread.
SharedMaterialData* AcquireDefaultMaterialSharedData();
