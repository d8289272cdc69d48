#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Material.h"

namespace
{
BaseRenderer::RendererTypeCallbackInvoker s_RendererTypeCallbackInvoker = nullptr;
}

void BaseRendererData::Init(RendererType type)
{
    staticBatchFirstSubMesh = 0;
    staticBatchSubMeshCount = 0;
    sortKey = kDefaultSortKey;
    sortingGroupWord = kDefaultSortingGroupWord;
    flags = (flags & ~kInitializedBits) | kDefaultFlags | (uint32_t(type) & kTypeMask);
    renderingLayerMask = 1;
    rendererPriority = 0;
    lightmapIndex = kNoLightmap;
    dynamicLightmapIndex = kNoLightmap;
    lightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    dynamicLightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

BaseRenderer::BaseRenderer(RendererType type) : m_CustomProperties(nullptr)
{
    m_RendererData.Init(type);
}

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::SetRendererTypeCallbackInvoker(RendererTypeCallbackInvoker invoker)
{
    s_RendererTypeCallbackInvoker = invoker;
}

BaseRenderer::RendererTypeCallbackInvoker BaseRenderer::GetRendererTypeCallbackInvoker()
{
    return s_RendererTypeCallbackInvoker;
}

void BaseRenderer::InvokeRendererTypeCallbacks()
{
    if (s_RendererTypeCallbackInvoker != nullptr)
        s_RendererTypeCallbackInvoker(*this);
}

bool BaseRenderer::AreMaterialsReady() const
{
    const int32_t count = GetMaterialCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = GetMaterialID(i);
        if (id == 0)
            continue;
        const Material* material = ResolveMaterialNoLoad(id);
        if (material == nullptr || !material->IsReady())
            return false;
    }
    return true;
}

Material* ResolveMaterialNoLoad(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = InstanceIDMapFind(instanceID);
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

int32_t BaseRenderer::GetStaticBatchMeshID() const
{
    return 0;
}

int32_t BaseRenderer::GetLayeringPartCount() const
{
    return 1;
}

uint32_t BaseRenderer::GetSortingGroupID(int32_t) const
{
    return m_RendererData.sortingGroupWord >> BaseRendererData::kSortingGroupShift;
}

void BaseRenderer::SetSortingGroupID(uint32_t id, int32_t)
{
    uint32_t& word = m_RendererData.sortingGroupWord;
    word = (id << BaseRendererData::kSortingGroupShift) | (word & BaseRendererData::kSortingGroupOrderMask);
}

uint32_t BaseRenderer::GetSortingGroupOrder(int32_t) const
{
    return m_RendererData.sortingGroupWord & BaseRendererData::kSortingGroupOrderMask;
}

void BaseRenderer::SetSortingGroupOrder(uint32_t order, int32_t)
{
    uint32_t& word = m_RendererData.sortingGroupWord;
    word = (word & ~BaseRendererData::kSortingGroupOrderMask) | (order & BaseRendererData::kSortingGroupOrderMask);
}

LayeringData BaseRenderer::GetLayeringData() const
{
    return LayeringData(m_RendererData.sortKey) | (LayeringData(m_RendererData.sortingGroupWord) << 32);
}

void BaseRenderer::SetLayeringData(LayeringData data)
{
    m_RendererData.sortKey = uint32_t(data);
    m_RendererData.sortingGroupWord = uint32_t(data >> 32);
}

bool BaseRenderer::GetDynamicLightmapScaleOffset(Vector4f&) const
{
    return false;
}
