#include "Runtime/Scripting/PluginExtensions.h"
#include <new>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
typedef dynamic_array<RendererExtensionEntry> RendererExtensionList;
typedef dynamic_array<ShaderExtensionEntry> ShaderExtensionList;

LazyStaticObject s_RendererExtensions(MemLabelIdentifier::Renderer);
LazyStaticObject s_ShaderExtensions(MemLabelIdentifier::Shader);

void PluginExtensionListsDestroy(void*)
{
    s_RendererExtensions.Destroy<RendererExtensionList>();
    s_ShaderExtensions.Destroy<ShaderExtensionList>();
}
InitCleanupCallback s_PluginExtensionListsNode(nullptr, &PluginExtensionListsDestroy, 0);

// A query never creates a list: no list answers as an empty one.
const RendererExtensionList* ExistingRendererExtensions() { return s_RendererExtensions.Get<RendererExtensionList>(); }
const ShaderExtensionList* ExistingShaderExtensions() { return s_ShaderExtensions.Get<ShaderExtensionList>(); }

bool AnyRendererExtensionAnswers(int32_t a, int32_t kind)
{
    if (const RendererExtensionList* list = ExistingRendererExtensions())
        for (const RendererExtensionEntry& entry : *list)
            if (entry.onQuery != nullptr && entry.onQuery(a, kind))
                return true;
    return false;
}

bool AnyShaderExtensionHasBit(int32_t bit, bool second)
{
    const uint32_t mask = uint32_t(1) << (uint32_t(bit) & 31u);
    if (const ShaderExtensionList* list = ExistingShaderExtensions())
        for (const ShaderExtensionEntry& entry : *list)
            if (((second ? entry.secondMask : entry.firstMask) & mask) != 0)
                return true;
    return false;
}
}

dynamic_array<RendererExtensionEntry>& GetRendererExtensions()
{
    return *static_cast<RendererExtensionList*>(s_RendererExtensions.Create(sizeof(RendererExtensionList),
        [](void* memory, MemLabelId label) -> void* { return new (memory) RendererExtensionList(label); }, alignof(RendererExtensionList)));
}

dynamic_array<ShaderExtensionEntry>& GetShaderExtensions()
{
    return *static_cast<ShaderExtensionList*>(s_ShaderExtensions.Create(sizeof(ShaderExtensionList),
        [](void* memory, MemLabelId label) -> void* { return new (memory) ShaderExtensionList(label); }, alignof(ShaderExtensionList)));
}

void InvokeRendererExtensions(int32_t a, int32_t b)
{
    if (const RendererExtensionList* list = ExistingRendererExtensions())
        for (const RendererExtensionEntry& entry : *list)
            if (entry.onEvent != nullptr)
                entry.onEvent(a, b);
}

bool QueryRendererExtensions(int32_t a, int32_t kind)
{
    switch (kind)
    {
        case 0:
            return !AnyRendererExtensionAnswers(a, kind);
        case 1:
            return AnyRendererExtensionAnswers(a, kind);
        case 2:
            if (const RendererExtensionList* list = ExistingRendererExtensions())
                for (const RendererExtensionEntry& entry : *list)
                    if (entry.onQuery != nullptr)
                        entry.onQuery(a, kind);
            return false;
        default:
            return false;
    }
}

bool ShaderExtensionsWantFirstMask(int32_t bit) { return AnyShaderExtensionHasBit(bit, false); }
bool ShaderExtensionsWantSecondMask(int32_t bit) { return AnyShaderExtensionHasBit(bit, true); }
