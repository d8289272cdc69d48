// Drawing canvases directly: the overlay pass of a display (after its cameras) and the draw calls
// of one batch from the canvas's geometry buffers.
#include "Runtime/UI/CanvasDrawing.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"
#include "Runtime/UI/CanvasManager.h"

namespace
{
constexpr const char* kClipKeyword = "KESTU_UI_CLIP_RECT";
// Compare functions of the UI shaders' depth test: always while overlays draw, less-or-equal
// otherwise.
constexpr float kZTestAlways = 8.0f;
constexpr float kZTestLessEqual = 4.0f;

void SetGUIZTestMode(float mode)
{
    static const FastPropertyName s_Name("kestu_GUIZTestMode");
    if (ShaderPropertySheet* globals = GetGlobalShaderPropertySheet())
        globals->SetFloat(s_Name, mode);
}

bool DrawCallClips(const ShaderPropertySheet* sheet)
{
    static const FastPropertyName s_UseClipRect("_UseClipRect");
    if (sheet == nullptr)
        return false;
    const int index = sheet->FindFloatProperty(s_UseClipRect);
    return index >= 0 && sheet->GetFloat(index) != 0.0f;
}

void PrepareDisplayForOverlays(GfxDevice& device, const UI::Canvas& canvas)
{
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearStencil, clear, 1.0f, 0);
    const Vector2f size = canvas.GetRootCanvas().GetTargetDisplaySize();
    const int32_t width = int32_t(std::lround(size.x)), height = int32_t(std::lround(size.y));
    device.SetViewport(RectInt(0, 0, width, height));
    UI::SetCanvasScreenParams(device, float(width), float(height));
    SetGUIZTestMode(kZTestAlways);
}

void DrawOverlayCanvas(GfxDevice& device, UI::Canvas& canvas)
{
    canvas.SyncBatchJobs();
    const UI::CanvasBatchOutput& output = canvas.GetBatchOutput();
    size_t child = 0;
    const dynamic_array<UI::Canvas*>& children = canvas.GetChildCanvases();
    for (const UI::CanvasBatch& batch : output.batches)
    {
        if (batch.nestedCanvas)
        {
            if (child < children.size())
                DrawOverlayCanvas(device, *children[child++]);
            continue;
        }
        device.SetProjectionMatrix(canvas.GetOverlayProjection());
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        if (output.buffers != nullptr)
            UI::DrawCanvasBatch(device, output, batch);
    }
    if (output.batches.empty())
        for (UI::Canvas* nested : children)
            DrawOverlayCanvas(device, *nested);
}
} // namespace

void UI::SetCanvasScreenParams(GfxDevice& device, float width, float height)
{
    static int32_t s_Slot = -2;
    if (s_Slot == -2 && !BuiltinPropertyNameIndex::FindVector("_ScreenParams", &s_Slot))
        s_Slot = -1;
    if (s_Slot < 0)
        return;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.vectors[s_Slot] = Vector4f(width, height, 1.0f + 1.0f / width, 1.0f + 1.0f / height);
    builtins.dirty = 1;
}

VertexDeclaration* UI::GetCanvasVertexDeclaration(GfxDevice& device, int32_t channelFlags)
{
    VertexChannelsInfo info = {};
    uint8_t offset = 0;
    auto add = [&info, &offset](int32_t channel, uint8_t format, uint8_t dimension, uint8_t size) {
        info.channels[channel] = VertexChannelInfo{0, offset, format, dimension};
        offset = uint8_t(offset + size);
    };
    add(kShaderChannelVertex, kVertexFormatFloat, 3, 12);
    if (channelFlags & 8)
        add(kShaderChannelNormal, kVertexFormatFloat, 3, 12);
    if (channelFlags & 16)
        add(kShaderChannelTangent, kVertexFormatFloat, 4, 16);
    add(kShaderChannelColor, kVertexFormatColor, 4, 4);
    add(kShaderChannelTexCoord0, kVertexFormatFloat, 2, 8);
    for (int32_t set = 1; set < 4; ++set)
        if (channelFlags & (1 << (set - 1)))
            add(kShaderChannelTexCoord0 + set, kVertexFormatFloat, 2, 8);
    return device.GetVertexDeclaration(&info);
}

void UI::DrawCanvasDrawCalls(GfxDevice& device, CanvasGeometryBuffers* buffers, int32_t channelFlags, uint32_t stride, const CanvasDrawCall* calls,
    uint32_t count)
{
    if (buffers == nullptr || buffers->vertexBuffer == nullptr || buffers->indexBuffer == nullptr)
        return;
    VertexDeclaration* declaration = GetCanvasVertexDeclaration(device, channelFlags);
    VertexStreamSource stream;
    stream.buffer = buffers->vertexBuffer;
    stream.stride = stride;
    for (uint32_t d = 0; d < count; ++d)
    {
        const CanvasDrawCall& call = calls[d];
        if (call.properties != nullptr)
            device.SetShaderPropertiesShared(*call.properties);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = call.range.firstIndexByte;
        range.indexCount = call.range.indexCount;
        range.baseVertex = call.range.baseVertex;
        range.vertexCount = call.range.vertexCount;
        device.DrawBuffers(buffers->indexBuffer, 2, &stream, 1, &range, 1, declaration);
    }
}

void UI::DrawCanvasDrawCalls(GfxDevice& device, const CanvasBatchOutput& output, uint32_t first, uint32_t count)
{
    if (first >= output.drawCallCount)
        return;
    DrawCanvasDrawCalls(device, output.buffers, output.channelFlags, output.stride, output.drawCalls.data() + first,
        std::min(count, output.drawCallCount - first));
}

void UI::DrawCanvasBatch(GfxDevice& device, const CanvasBatchOutput& output, const CanvasBatch& batch)
{
    Material* material = PPtr<Material>(batch.material);
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (material == nullptr || context == nullptr)
        return;
    const bool keyword = material->IsKeywordEnabled(kClipKeyword);
    bool clips = false;
    for (uint32_t d = batch.firstDrawCall; d < batch.firstDrawCall + batch.drawCallCount && d < output.drawCallCount; ++d)
        clips = clips || DrawCallClips(output.drawCalls[d].properties);
    if (clips && !keyword)
        material->EnableKeyword(kClipKeyword);
    else if (!clips && keyword)
        material->DisableKeyword(kClipKeyword);
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
        if (material->SetPass(pass, *context) != 0xFFFFFFFFu)
            DrawCanvasDrawCalls(device, output, batch.firstDrawCall, batch.drawCallCount);
    if (clips != keyword)
        keyword ? material->EnableKeyword(kClipKeyword) : material->DisableKeyword(kClipKeyword);
}

void UI::CanvasManager::RenderOverlays(int32_t display)
{
    GfxDevice* device = GetGfxDevice();
    bool prepared = false;
    dynamic_array<Canvas*> canvases(MemLabelIdentifier::TempAlloc);
    CopyCanvases(canvases);
    for (Canvas* canvas : canvases)
    {
        if (device == nullptr || !Contains(*canvas) || canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
            continue;
        if (!prepared)
        {
            PrepareDisplayForOverlays(*device, *canvas);
            prepared = true;
        }
        DrawOverlayCanvas(*device, *canvas);
    }
    SetGUIZTestMode(kZTestLessEqual);
}

namespace
{
void AddCanvasBatchesForCamera(UI::Canvas& canvas, Camera& camera, bool force, uint16_t& sequence)
{
    canvas.SyncBatchJobs();
    if (!force && !camera.IsAddedToManager())
        return;
    const UI::CanvasBatchOutput& output = canvas.GetBatchOutput();
    const dynamic_array<UI::Canvas*>& children = canvas.GetChildCanvases();
    size_t child = 0;
    for (const UI::CanvasBatch& batch : output.batches)
    {
        if (batch.nestedCanvas)
        {
            if (child < children.size())
                AddCanvasBatchesForCamera(*children[child++], camera, force, sequence);
            continue;
        }
        ++sequence;
        UI::CanvasBatchIntermediateRenderer::Create(canvas, batch, &camera, sequence);
    }
    if (output.batches.empty())
        for (UI::Canvas* nested : children)
            AddCanvasBatchesForCamera(*nested, camera, force, sequence);
}

Camera* LiveCamera(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}
} // namespace

void UI::CanvasManager::EmitGeometry(const dynamic_array<int32_t>& cameras, int32_t display)
{
    uint16_t sequence = 0;
    dynamic_array<Canvas*> canvases(MemLabelIdentifier::TempAlloc);
    CopyCanvases(canvases);
    for (Canvas* canvas : canvases)
    {
        const RenderMode mode = canvas->GetRenderMode();
        if (!Contains(*canvas) || mode == kRenderModeScreenSpaceOverlay)
            continue;
        for (int32_t id : cameras)
        {
            Camera* camera = LiveCamera(id);
            if (camera == nullptr || (display != -1 && camera->GetTargetDisplay() != display))
                continue;
            if (mode == kRenderModeInWorld || camera == canvas->GetCamera())
                AddCanvasBatchesForCamera(*canvas, *camera, false, sequence);
        }
    }
}

void UI::CanvasManager::AddCameraCanvasBatches(Camera& camera)
{
    uint16_t sequence = 0;
    dynamic_array<Canvas*> canvases(MemLabelIdentifier::TempAlloc);
    CopyCanvases(canvases);
    for (Canvas* canvas : canvases)
    {
        const RenderMode mode = canvas->GetRenderMode();
        if (Contains(*canvas) && (mode == kRenderModeInWorld || (mode == kRenderModeCameraPlane && canvas->GetCamera() == &camera)))
            AddCanvasBatchesForCamera(*canvas, camera, true, sequence);
    }
}

void UI::CanvasEmitOffscreenGeometryStep()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->EmitGeometry(GetRenderManager().GetOffscreenCameras(), -1);
}

void UI::CanvasEmitOnscreenGeometryStep()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->EmitGeometry(GetRenderManager().GetOnscreenCameras(), -1);
}

void UI::CanvasAddCameraBatchesStep(Camera* camera)
{
    CanvasManager* manager = GetCanvasManagerPtr();
    if (manager != nullptr && camera != nullptr)
        manager->AddCameraCanvasBatches(*camera);
}

void UI::CanvasRenderOverlaysStep(int32_t display)
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RenderOverlays(display);
}
