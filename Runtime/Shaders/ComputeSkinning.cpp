// The device's compute skinning and blend shapes over the built-in compute shaders, installed
// into the device layer below. A device without them (the resource file lacks the shader) does
// nothing and logs the missing resource each call.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/ComputeShader.h"

namespace
{
ComputeShader* LoadBuiltinComputeShader(const char* name)
{
    Object* object = GetBuiltinResourceManager().GetResource(TypeOf<ComputeShader>(), basic_string(core::kBorrowText, name, MemLabelIdentifier::TempAlloc));
    return static_cast<ComputeShader*>(object);
}

ComputeBufferID ComputeBufferIDOf(const GfxBuffer* buffer)
{
    return buffer != nullptr ? buffer->GetComputeBufferID() : 0;
}

uint32_t ComputeGroupsOf64(uint32_t count)
{
    return uint32_t((uint64_t(count) + 63) / 64);
}

void SkinOnGPUWithComputeShader(GfxDevice& device, GfxBuffer* sourceVertices, GfxBuffer* sourceSkin, GfxBuffer* bones, GfxBuffer* output, uint32_t vertexCount, uint32_t bonesPerVertex, uint32_t channelFlags)
{
    ComputeShader* shader = LoadBuiltinComputeShader("Internal-Skinning.compute");
    if (shader == nullptr)
        return;
    static const FastPropertyName s_Bones("g_mBones");
    static const FastPropertyName s_SourceVBO("g_SourceVBO");
    static const FastPropertyName s_SourceSkin("g_SourceSkin");
    static const FastPropertyName s_MeshVertsOut("g_MeshVertsOut");
    static const FastPropertyName s_VertCount("g_VertCount");
    // Positions are required; bits 1 and 2 add normals and tangents, nothing else is skinned.
    if ((channelFlags & ~6u) != 1)
        return;
    shader->SetValueParam(device, s_VertCount, 4, &vertexCount);
    const int32_t kernel = int32_t(4 * (bonesPerVertex / 2) + ((channelFlags / 2) % 4));
    shader->SetKernelResource(kernel, s_Bones, ComputeBufferIDOf(bones));
    shader->SetKernelResource(kernel, s_SourceVBO, ComputeBufferIDOf(sourceVertices));
    shader->SetKernelResource(kernel, s_SourceSkin, ComputeBufferIDOf(sourceSkin));
    shader->SetKernelResource(kernel, s_MeshVertsOut, ComputeBufferIDOf(output));
    shader->Dispatch(device, kernel, ComputeGroupsOf64(vertexCount), 1, 1);
}

void ApplyBlendShapesWithComputeShader(GfxDevice& device, GfxBuffer* vertices, GfxBuffer* blendShapes, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelFlags, float weight)
{
    ComputeShader* shader = LoadBuiltinComputeShader("Internal-BlendShape.compute");
    if (shader == nullptr)
        return;
    static const FastPropertyName s_InOutMeshVertices("inOutMeshVertices");
    static const FastPropertyName s_InBlendShapeVertices("inBlendShapeVertices");
    static const FastPropertyName s_FirstVert("g_FirstVert");
    static const FastPropertyName s_VertCount("g_VertCount");
    static const FastPropertyName s_Weight("g_Weight");
    if ((channelFlags & ~6u) != 1 || vertexCount == 0)
        return;
    shader->SetValueParam(device, s_FirstVert, 4, &firstVertex);
    shader->SetValueParam(device, s_VertCount, 4, &vertexCount);
    shader->SetValueParam(device, s_Weight, 4, &weight);
    const int32_t kernel = (channelFlags & 6u) == 6u ? 2 : int32_t((channelFlags >> 1) & 1u);
    shader->SetKernelResource(kernel, s_InOutMeshVertices, ComputeBufferIDOf(vertices));
    shader->SetKernelResource(kernel, s_InBlendShapeVertices, ComputeBufferIDOf(blendShapes));
    shader->Dispatch(device, kernel, ComputeGroupsOf64(vertexCount), 1, 1);
}

const bool s_ComputeSkinningInstalled = (SetGfxComputeSkinningFunctions(&SkinOnGPUWithComputeShader, &ApplyBlendShapesWithComputeShader), true);
} // namespace
