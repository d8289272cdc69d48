#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"

namespace
{
constexpr uint32_t kBlitMaterialHideFlags = 61;
constexpr int32_t kZoneArrayLength = 16;
CustomRenderTextureManager* s_Manager = nullptr;

int32_t FaceOf(RenderTexture& texture, int32_t slice)
{
    return texture.GetDimension() == kTexDimCUBE ? slice : -1;
}

int32_t DepthSliceOf(RenderTexture& texture, int32_t slice)
{
    return texture.GetDimension() == kTexDim3D ? slice : 0;
}

Vector4f ParametersOf(RenderTexture& texture, const CustomRenderTextureState& state, int32_t slice)
{
    const float depth = float(texture.GetVolumeDepth());
    return Vector4f(state.zoneSpace == 1 ? 1.0f : 0.0f, depth != 0.0f ? float(slice) / depth : 0.0f,
        texture.GetDimension() == kTexDim3D ? 1.0f : 0.0f, 0.0f);
}

Vector4f InfoOf(RenderTexture& texture, int32_t slice)
{
    return Vector4f(float(texture.GetWidth()), float(texture.GetHeight()), float(texture.GetVolumeDepth()), float(slice));
}

// A material pass drawn as a quad over the whole active target.
void BlitMaterialPass(Material& material, int32_t pass)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (device == nullptr || context == nullptr)
        return;
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    const uint32_t channels = material.SetPass(pass, *context);
    if (channels != 0xFFFFFFFFu && GraphicsHelper::DrawQuad(*device, false, 0.0f, 0.0f, 1.0f, 1.0f))
        GraphicsHelper::DrawQuadBuffers(*device, channels);
}

bool Contains(const dynamic_array<int32_t>& set, int32_t id)
{
    return std::find(set.begin(), set.end(), id) != set.end();
}
} // namespace

CustomRenderTextureManager::CustomRenderTextureManager()
{
    m_Names.centers = FastPropertyName("CustomRenderTextureCenters");
    m_Names.sizesAndRotations = FastPropertyName("CustomRenderTextureSizesAndRotations");
    m_Names.primitiveIDs = FastPropertyName("CustomRenderTexturePrimitiveIDs");
    m_Names.parameters = FastPropertyName("CustomRenderTextureParameters");
    m_Names.info = FastPropertyName("_CustomRenderTextureInfo");
    m_Names.self2D = FastPropertyName("_SelfTexture2D");
    m_Names.self3D = FastPropertyName("_SelfTexture3D");
    m_Names.selfCube = FastPropertyName("_SelfTextureCube");
}

CustomRenderTextureManager::~CustomRenderTextureManager()
{
    ReleaseResources();
}

void CustomRenderTextureManager::CreateResources()
{
    ReleaseResources();
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    Material* material = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    m_BlitMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    if (GfxDevice* device = GetGfxDevice())
    {
        GfxDepthState state;
        state.depthWrite = false;
        state.depthFunction = kFuncAlways;
        m_DepthState = device->CreateDepthState(state);
    }
    m_Initialized = true;
}

void CustomRenderTextureManager::ReleaseResources()
{
    if (Material* material = GetBlitMaterial())
        DestroySingleObject(material);
    m_BlitMaterialID = 0;
    // Depth states belong to the device's cache.
    m_DepthState = nullptr;
    m_Initialized = false;
}

Material* CustomRenderTextureManager::GetBlitMaterial() const
{
    Object* object = m_BlitMaterialID != 0 ? InstanceIDMapFind(m_BlitMaterialID) : nullptr;
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

void CustomRenderTextureManager::AddTexture(ICustomRenderTexture& texture)
{
    m_Textures.push_back(&texture);
}

void CustomRenderTextureManager::RemoveTexture(ICustomRenderTexture& texture)
{
    for (dynamic_array<ICustomRenderTexture*>* list :
        {&m_Textures, &m_InitializeRequests, &m_InitializeEveryFrame, &m_UpdateEveryFrame, &m_UpdateRequests, &m_Pending[0], &m_Pending[1]})
        list->erase(std::remove(list->begin(), list->end(), &texture), list->end());
}

void CustomRenderTextureManager::AddInitializeEveryFrame(ICustomRenderTexture& texture)
{
    m_InitializeEveryFrame.push_back(&texture);
}

void CustomRenderTextureManager::AddUpdateEveryFrame(ICustomRenderTexture& texture)
{
    m_UpdateEveryFrame.push_back(&texture);
    m_NeedsSort = true;
}

void CustomRenderTextureManager::AddMaterialChanged(ICustomRenderTexture& texture)
{
    m_Pending[m_PendingFlip].push_back(&texture);
}

void CustomRenderTextureManager::RequestUpdate(ICustomRenderTexture& texture, int32_t count)
{
    if (texture.GetState().updateMode == 1)
        return;
    for (int32_t i = 0; i < count; ++i)
        m_UpdateRequests.push_back(&texture);
}

void CustomRenderTextureManager::RequestInitialize(ICustomRenderTexture& texture)
{
    if (texture.GetState().initializationMode == 1)
        return;
    if (std::find(m_InitializeRequests.begin(), m_InitializeRequests.end(), &texture) == m_InitializeRequests.end())
        m_InitializeRequests.push_back(&texture);
}

void CustomRenderTextureManager::OnGraphicsReset()
{
    CreateResources();
    const Vector4f zeros[kZoneArrayLength] = {};
    const float zeroFloats[kZoneArrayLength] = {};
    for (ICustomRenderTexture* texture : m_Textures)
    {
        if (Material* material = texture->GetState().material)
        {
            material->SetVectorArray(m_Names.centers, zeros, kZoneArrayLength);
            material->SetVectorArray(m_Names.sizesAndRotations, zeros, kZoneArrayLength);
            material->SetFloatArray(m_Names.primitiveIDs, zeroFloats, kZoneArrayLength);
        }
        RequestInitialize(*texture);
        RequestUpdate(*texture, 1);
    }
}

void CustomRenderTextureManager::UpdateAll(bool force)
{
    const TimeManager* time = GetTimeManagerPtr();
    const int64_t frame = time != nullptr ? int64_t(time->GetFrameCount()) : -1;
    if (frame == m_LastFrame && !force)
        return;
    m_LastFrame = frame;
    if (!m_Initialized)
        CreateResources();

    // Refreshing may mark more textures changed: those land in the other list and go next.
    for (;;)
    {
        dynamic_array<ICustomRenderTexture*>& list = m_Pending[m_PendingFlip ^ 1];
        m_PendingFlip ^= 1;
        for (ICustomRenderTexture* texture : list)
            texture->RefreshMaterials();
        list.clear();
        if (m_Pending[m_PendingFlip ^ 1].empty())
            break;
    }

    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (size_t i = 0; i < m_Textures.size(); ++i)
        m_Textures[i]->FrameStep(deltaTime);

    InitializePass(m_InitializeRequests);
    InitializePass(m_InitializeEveryFrame);
    UpdatePass(m_UpdateRequests, true);
    UpdatePass(m_UpdateEveryFrame, m_NeedsSort);
    m_UpdateRequests.clear();
    m_InitializeRequests.clear();
    m_NeedsSort = false;
}

void CustomRenderTextureManager::InitializePass(const dynamic_array<ICustomRenderTexture*>& textures)
{
    RenderTexture* previous = RenderTexture::GetActive();
    bool drew = false;
    for (ICustomRenderTexture* custom : textures)
    {
        RenderTexture& texture = custom->GetTexture();
        int32_t slices = 1;
        if (texture.GetDimension() == kTexDimCUBE)
            slices = 6;
        else if (texture.GetDimension() == kTexDim3D)
            slices = texture.GetVolumeDepth();
        for (int32_t slice = 0; slice < slices; ++slice)
        {
            RenderTexture::SetActive(&custom->GetCurrentTarget(), 0, FaceOf(texture, slice), DepthSliceOf(texture, slice));
            InitializeSlice(*custom, slice);
            if (custom->GetState().doubleBuffered)
            {
                RenderTexture::SetActive(&texture, 0, FaceOf(texture, slice), DepthSliceOf(texture, slice));
                InitializeSlice(*custom, slice);
            }
            drew = true;
        }
    }
    if (drew)
        RenderTexture::SetActive(previous, 0, -1, 0);
}

void CustomRenderTextureManager::InitializeSlice(ICustomRenderTexture& custom, int32_t slice)
{
    CustomRenderTextureState& state = custom.GetState();
    RenderTexture& texture = custom.GetTexture();
    Material* initializationMaterial = state.initializationMaterial;
    Texture* initializationTexture = state.initializationTexture;
    if (state.initializationSource == 1 && initializationMaterial != nullptr)
    {
        initializationMaterial->SetVector(m_Names.parameters, ParametersOf(texture, state, slice));
        initializationMaterial->SetVector(m_Names.info, InfoOf(texture, slice));
        BlitMaterialPass(*initializationMaterial, 0);
    }
    else if (initializationTexture == nullptr)
    {
        const float color[4] = {state.initializationColor.r, state.initializationColor.g, state.initializationColor.b, state.initializationColor.a};
        GraphicsHelper::Clear(kGfxClearColor, color, 1.0f, 0);
    }
    else if (Material* blit = GetBlitMaterial())
    {
        static const FastPropertyName kColor("_Color"), kMainTex("_MainTex");
        blit->SetColor(kColor, state.initializationColor);
        blit->SetTexture(kMainTex, initializationTexture);
        BlitMaterialPass(*blit, 0);
    }
}

void CustomRenderTextureManager::UpdatePass(dynamic_array<ICustomRenderTexture*>& textures, bool sort)
{
    if (sort)
        SortCustomRenderTexturesByDependency(textures);
    RenderTexture* previous = RenderTexture::GetActive();
    bool drew = false;
    for (ICustomRenderTexture* custom : textures)
    {
        CustomRenderTextureState& state = custom->GetState();
        RenderTexture& texture = custom->GetTexture();
        if (state.updateMode == 1 && state.updatePeriod > state.timeSinceLastUpdate)
            continue;
        state.timeSinceLastUpdate = 0.0f;
        if (state.doubleBuffered)
            custom->CopySecondBufferToTexture();

        int32_t first = 0, end = 1;
        uint32_t mask = 1;
        if (texture.GetDimension() == kTexDimCUBE)
        {
            end = 6;
            mask = state.cubeFaceMask;
        }
        else if (texture.GetDimension() == kTexDim3D)
        {
            const int32_t depth = texture.GetVolumeDepth();
            end = depth;
            if (!state.zones.empty())
            {
                const float scale = state.zoneSpace == 1 ? 1.0f : float(depth);
                first = INT32_MAX;
                end = INT32_MIN;
                for (const CustomRenderTextureZone& zone : state.zones)
                {
                    const int32_t start = int32_t((zone.center.z - zone.size.z * 0.5f) * scale);
                    const int32_t extent = int32_t(zone.size.z * scale);
                    first = std::min(first, start);
                    end = std::max(end, start + extent);
                }
                // Slices outside the texture are not drawn.
                first = std::max(first, 0);
                end = std::min(end, depth);
            }
            mask = 0xFFFFFFFFu;
        }
        for (int32_t slice = first; slice < end; ++slice)
        {
            if (texture.GetDimension() == kTexDimCUBE && (mask & (1u << slice)) == 0)
                continue;
            RenderTexture::SetActive(&custom->GetCurrentTarget(), 0, FaceOf(texture, slice), DepthSliceOf(texture, slice));
            UpdateSlice(*custom, slice);
            drew = true;
        }
        ++state.updateCount;
    }
    if (drew)
        RenderTexture::SetActive(previous, 0, -1, 0);
}

void CustomRenderTextureManager::UpdateSlice(ICustomRenderTexture& custom, int32_t slice)
{
    CustomRenderTextureState& state = custom.GetState();
    Material* material = state.material;
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (material == nullptr || device == nullptr)
        return;
    RenderTexture& texture = custom.GetTexture();
    device->SetViewport(RectInt(0, 0, texture.GetWidth(), texture.GetHeight()));
    material->SetVector(m_Names.info, InfoOf(texture, slice));
    material->SetVector(m_Names.parameters, ParametersOf(texture, state, slice));
    const TextureDimension dimension = texture.GetDimension();
    Texture* self = state.doubleBuffered ? &texture : nullptr;
    material->SetTexture(m_Names.self2D, dimension == kTexDim2D ? self : nullptr);
    material->SetTexture(m_Names.self3D, dimension == kTexDim3D ? self : nullptr);
    material->SetTexture(m_Names.selfCube, dimension == kTexDimCUBE ? self : nullptr);
    device->SetDepthState(m_DepthState);

    size_t zone = 0;
    for (size_t b = 0; b < state.batches.size(); ++b)
    {
        const CustomRenderTextureDrawBatch& batch = state.batches[b];
        if (b != 0 && batch.swap)
            custom.CopySecondBufferToTexture();
        const int32_t pass = batch.pass != -1 ? batch.pass : state.shaderPass;
        // Batches past the packed arrays draw nothing.
        if (batch.count <= 0 || zone + size_t(batch.count) > state.centers.size() || zone + size_t(batch.count) > state.sizesAndRotations.size() ||
            zone + size_t(batch.count) > state.primitiveIDs.size())
            break;
        material->SetVectorArray(m_Names.centers, state.centers.data() + zone, batch.count);
        material->SetVectorArray(m_Names.sizesAndRotations, state.sizesAndRotations.data() + zone, batch.count);
        material->SetFloatArray(m_Names.primitiveIDs, state.primitiveIDs.data() + zone, batch.count);
        if (context != nullptr && material->SetPass(pass, *context) != 0xFFFFFFFFu)
            device->DrawNullGeometry(kPrimitiveTriangles, batch.count * 6, 1);
        zone += size_t(batch.count);
    }
}

void SortCustomRenderTexturesByDependency(dynamic_array<ICustomRenderTexture*>& textures)
{
    // Repeatedly take, in list order, the first texture none of whose dependencies is still
    // waiting; a compare-based sort would need a total order, which dependency sets do not give.
    dynamic_array<ICustomRenderTexture*> waiting(textures);
    std::stable_partition(waiting.begin(), waiting.end(), [](ICustomRenderTexture* texture) { return texture->GetState().dependencies.empty(); });
    dynamic_array<int32_t> waitingIDs(MemLabelIdentifier::DynamicArray);
    textures.clear();
    while (!waiting.empty())
    {
        waitingIDs.clear();
        for (ICustomRenderTexture* texture : waiting)
            waitingIDs.push_back(texture->GetTexture().GetInstanceID());
        size_t chosen = 0;
        bool found = false;
        for (size_t i = 0; i < waiting.size() && !found; ++i)
        {
            const dynamic_array<int32_t>& dependencies = waiting[i]->GetState().dependencies;
            bool ready = true;
            for (int32_t id : dependencies)
                if (id != waitingIDs[i] && Contains(waitingIDs, id))
                    ready = false;
            if (ready)
            {
                chosen = i;
                found = true;
            }
        }
        textures.push_back(waiting[chosen]);
        waiting.erase(waiting.begin() + chosen);
    }
}

CustomRenderTextureManager* GetCustomRenderTextureManagerPtr()
{
    return s_Manager;
}

void CreateCustomRenderTextureManager()
{
    if (s_Manager == nullptr)
        s_Manager = KESTU_NEW(CustomRenderTextureManager, MemLabelIdentifier::Texture);
}

void DestroyCustomRenderTextureManager()
{
    KESTU_DELETE(s_Manager, MemLabelIdentifier::Texture);
    s_Manager = nullptr;
}

void UpdateCustomRenderTexturesForFrame()
{
    GfxDevice* device = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    if (s_Manager != nullptr && device != nullptr && device->IsValidState())
        s_Manager->UpdateAll(false);
}
