#include "Runtime/Graphics/CustomRenderTexture.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr uint32_t kComparedFlags = kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB;

void InsertSorted(dynamic_array<int32_t>& set, int32_t id)
{
    auto at = std::lower_bound(set.begin(), set.end(), id);
    if (at == set.end() || *at != id)
        set.insert(at, id);
}

void EraseSorted(dynamic_array<int32_t>& set, int32_t id)
{
    auto at = std::lower_bound(set.begin(), set.end(), id);
    if (at != set.end() && *at == id)
        set.erase(at);
}

CustomRenderTexture* FindCustomRenderTexture(int32_t instanceID)
{
    return AsCustomRenderTexture(instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr);
}
} // namespace

CustomRenderTexture* AsCustomRenderTexture(Object* object)
{
    return dynamic_cast<CustomRenderTexture*>(object);
}

CustomRenderTexture* CreateCustomRenderTexture(MemLabelId label)
{
    constexpr size_t kAlignment = alignof(CustomRenderTexture) > 8 ? alignof(CustomRenderTexture) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(CustomRenderTexture), kAlignment);
    CustomRenderTexture* texture = new (memory) CustomRenderTexture(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(kPostLoadModeCreated);
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPtr())
        manager->AddTexture(*texture);
    return texture;
}

CustomRenderTexture::CustomRenderTexture(MemLabelId label, ObjectCreationMode mode) : RenderTexture(label, mode)
{
}

CustomRenderTexture::~CustomRenderTexture() = default;

void CustomRenderTexture::CleanupBeforeDestroy()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPtr())
        manager->RemoveTexture(*this);
    ClearDependencies();
    for (int32_t id : m_Dependents)
        if (CustomRenderTexture* reader = FindCustomRenderTexture(id))
            EraseSorted(reader->m_State.dependencies, GetInstanceID());
    m_Dependents.clear();
    ReleaseSecondBuffer();
    RenderTexture::CleanupBeforeDestroy();
}

void CustomRenderTexture::SetUpdateZoneSpace(int32_t space)
{
    m_State.zoneSpace = space;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetUpdateZones(const CustomRenderTextureZone* zones, size_t count)
{
    m_State.zones.assign(zones, zones + count);
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
}

void CustomRenderTexture::Update(float deltaTime)
{
    m_State.timeSinceLastUpdate += deltaTime;
    RenderTexture::CreateIfNeeded(this);
    BuildUpdateZones();
    EnsureDoubleBuffer();
    if (HaveMaterialsChanged())
    {
        RefreshMaterialsAndDependencies();
        RequestUpdate(1);
    }
}

void CustomRenderTexture::AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, float primitiveID, int32_t pass, bool swap)
{
    m_State.centers.push_back(center);
    m_State.sizesAndRotations.push_back(sizeAndRotation);
    m_State.primitiveIDs.push_back(primitiveID);
    auto isDefault = [this](int32_t p) { return p == -1 || p == m_State.shaderPass; };
    if (!swap && !m_State.batches.empty())
    {
        CustomRenderTextureDrawBatch& last = m_State.batches.back();
        if (last.count < kMaxZonesPerDraw && (last.pass == pass || (isDefault(last.pass) && isDefault(pass))))
        {
            ++last.count;
            return;
        }
    }
    m_State.batches.push_back(CustomRenderTextureDrawBatch{pass, 1, swap});
}

void CustomRenderTexture::AddWrappedCopies(const CustomRenderTextureZone& zone, float primitiveID)
{
    const bool pixels = m_State.zoneSpace == 1;
    const float w = pixels ? float(GetWidth()) : 1.0f, h = pixels ? float(GetHeight()) : 1.0f;
    // Position and size both in 0..1 units, so the reach compares with the borders.
    const float x = zone.center.x / w, y = zone.center.y / h;
    const float sx = zone.size.x / w, sy = zone.size.y / h;
    const float r = std::sqrt((sx * 0.5f) * (sx * 0.5f) + (sy * 0.5f) * (sy * 0.5f));
    const bool right = x + r > 1.0f, left = x - r < 0.0f, top = y + r > 1.0f, bottom = y - r < 0.0f;
    const struct
    {
        bool when;
        float dx, dy;
    } copies[] = {{right, -w, 0}, {left, w, 0}, {top, 0, -h}, {bottom, 0, h}, {right && top, -w, -h}, {right && bottom, -w, h},
        {left && top, w, -h}, {left && bottom, w, h}};
    const Vector4f size(zone.size.x, zone.size.y, zone.size.z, zone.rotation);
    for (const auto& copy : copies)
        if (copy.when)
            AddZone(Vector4f(zone.center.x + copy.dx, zone.center.y + copy.dy, zone.center.z, 0.0f), size, primitiveID, zone.pass, zone.swap);
}

void CustomRenderTexture::BuildUpdateZones()
{
    if (!m_ZonesDirty)
        return;
    m_State.centers.free_storage();
    m_State.sizesAndRotations.free_storage();
    m_State.primitiveIDs.free_storage();
    m_State.batches.clear();
    if (!m_State.zones.empty())
    {
        for (size_t i = 0; i < m_State.zones.size(); ++i)
        {
            const CustomRenderTextureZone& zone = m_State.zones[i];
            AddZone(Vector4f(zone.center.x, zone.center.y, zone.center.z, 0.0f), Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation),
                float(i), zone.pass, zone.swap);
            if (m_WrapUpdateZones)
                AddWrappedCopies(zone, float(i));
        }
    }
    else if (m_State.zoneSpace == 1)
    {
        const float w = float(GetWidth()), h = float(GetHeight()), d = float(GetVolumeDepth());
        AddZone(Vector4f(w * 0.5f, h * 0.5f, d * 0.5f, 0.0f), Vector4f(w, h, d, 0.0f), 0.0f, -1, false);
    }
    else
        AddZone(Vector4f(0.5f, 0.5f, 0.5f, 0.0f), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), 0.0f, -1, false);
    m_ZonesDirty = false;
}

void CustomRenderTexture::ReleaseSecondBuffer()
{
    if (m_SecondBuffer == nullptr)
        return;
    // Destroying the object releases its surfaces.
    DestroySingleObject(m_SecondBuffer);
    m_SecondBuffer = nullptr;
}

void CustomRenderTexture::EnsureDoubleBuffer()
{
    if (!m_State.doubleBuffered)
    {
        ReleaseSecondBuffer();
        return;
    }
    const RenderTextureDesc& mine = GetRenderTextureDesc();
    if (m_SecondBuffer != nullptr)
    {
        const RenderTextureDesc& other = m_SecondBuffer->GetRenderTextureDesc();
        const bool same = other.width == mine.width && other.height == mine.height && other.volumeDepth == mine.volumeDepth &&
                          other.colorFormat == mine.colorFormat && other.dimension == mine.dimension &&
                          (other.flags & kComparedFlags) == (mine.flags & kComparedFlags) && other.depthFormat == mine.depthFormat;
        if (!same)
            ReleaseSecondBuffer();
    }
    if (m_SecondBuffer != nullptr)
        return;
    RenderTexture* buffer = CreateRenderTextureFromCode(kPostLoadModeCreated, GetMemoryLabel());
    buffer->SetHideFlags(kSecondBufferHideFlags);
    char name[256];
    std::snprintf(name, sizeof(name), "%s_2", GetName());
    buffer->SetName(name);
    buffer->SetColorFormat(mine.colorFormat);
    buffer->SetWidth(mine.width);
    buffer->SetHeight(mine.height);
    buffer->SetVolumeDepth(mine.volumeDepth);
    buffer->SetSRGBReadWrite((mine.flags & kRTFlagSRGB) != 0);
    buffer->SetMipMap((mine.flags & kRTFlagMipMap) != 0);
    buffer->SetAutoGenerateMips((mine.flags & kRTFlagAutoGenerateMips) != 0);
    buffer->SetDepthFormat(mine.depthFormat);
    buffer->SetDimension(mine.dimension);
    // A buffer the device refuses stays without surfaces; the manager draws into it all the same.
    buffer->Create();
    m_SecondBuffer = buffer;
}

bool CustomRenderTexture::HaveMaterialsChanged() const
{
    if (Material* material = m_State.material)
        if (material->ComputeCRC() != m_MaterialCRC)
            return true;
    if (m_State.initializationSource == 1)
        if (Material* material = m_State.initializationMaterial)
            if (material->ComputeCRC() != m_InitializationMaterialCRC)
                return true;
    return false;
}

void CustomRenderTexture::ClearDependencies()
{
    for (int32_t id : m_State.dependencies)
        if (CustomRenderTexture* read = FindCustomRenderTexture(id))
            EraseSorted(read->m_Dependents, GetInstanceID());
    m_State.dependencies.clear();
}

void CustomRenderTexture::AddDependency(CustomRenderTexture& texture)
{
    if (&texture == this)
        return;
    InsertSorted(m_State.dependencies, texture.GetInstanceID());
    InsertSorted(texture.m_Dependents, GetInstanceID());
}

void CustomRenderTexture::AddMaterialDependencies(Material& material)
{
    material.BuildProperties();
    const ShaderPropertySheet& sheet = material.GetProperties();
    for (int32_t i = sheet.GetKindBegin(kShaderPropertyTexture); i < sheet.GetKindBegin(kShaderPropertyTexture + 1); ++i)
    {
        const ShaderTextureValue& value = sheet.GetTextureValueAt(int32_t(GetShaderPropertyOffset(sheet.GetDescriptor(i))));
        if (CustomRenderTexture* texture = AsCustomRenderTexture(Texture::FindTextureByID(value.binding.textureID)))
            AddDependency(*texture);
    }
}

void CustomRenderTexture::RefreshMaterialsAndDependencies()
{
    Material* material = m_State.material;
    Material* initialization = m_State.initializationSource == 1 ? static_cast<Material*>(m_State.initializationMaterial) : nullptr;
    m_MaterialCRC = material != nullptr ? material->ComputeCRC() : 0;
    m_InitializationMaterialCRC = initialization != nullptr ? initialization->ComputeCRC() : 0;

    ClearDependencies();
    Texture* initializationTexture = m_State.initializationTexture;
    if (CustomRenderTexture* texture = AsCustomRenderTexture(initializationTexture))
        AddDependency(*texture);
    if (material != nullptr)
        AddMaterialDependencies(*material);
    if (Material* initializationMaterial = m_State.initializationMaterial)
        AddMaterialDependencies(*initializationMaterial);
}

RenderTexture* CustomRenderTexture::GetRenderTarget()
{
    return m_State.doubleBuffered && m_SecondBuffer != nullptr ? m_SecondBuffer : this;
}

void CustomRenderTexture::CopyToDoubleBuffer()
{
    if (!m_State.doubleBuffered || m_SecondBuffer == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || RenderTexture::CreateIfNeeded(this) == nullptr || RenderTexture::CreateIfNeeded(m_SecondBuffer) == nullptr)
        return;
    device->CopyTexture(m_SecondBuffer->GetTextureID(), GetTextureID());
}

void CustomRenderTexture::RequestUpdate(int32_t count)
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPtr())
        manager->RequestUpdate(*this, count);
}

void CustomRenderTexture::RequestInitialization()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPtr())
        manager->RequestInitialize(*this);
}

void CustomRenderTexture::GetAllDependencies(dynamic_array<int32_t>& result) const
{
    // An explicit stack: chains made by scripts may be long. Each ID is visited once, in the
    // depth-first order a recursion would take.
    result.clear();
    dynamic_array<int32_t> pending(MemLabelIdentifier::TempAlloc);
    for (size_t i = m_State.dependencies.size(); i-- > 0;)
        pending.push_back(m_State.dependencies[i]);
    while (!pending.empty())
    {
        const int32_t id = pending.back();
        pending.pop_back();
        if (id == GetInstanceID() || std::find(result.begin(), result.end(), id) != result.end())
            continue;
        result.push_back(id);
        if (const CustomRenderTexture* texture = FindCustomRenderTexture(id))
            for (size_t i = texture->m_State.dependencies.size(); i-- > 0;)
                pending.push_back(texture->m_State.dependencies[i]);
    }
}
