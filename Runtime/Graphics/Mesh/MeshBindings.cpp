#include "Runtime/Graphics/Mesh/MeshBindings.h"
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

namespace
{
// The count and the element size come from the script: together they must stay inside the
// array (a null array counts as an empty one). Null when they do.
ScriptingExceptionPtr CheckArrayBytes(ScriptingArrayPtr values, int32_t count, uint32_t elementSize)
{
    if (count < 0)
        return CreateArgumentException("The element count %d is negative.", count);
    const int64_t length = values != nullptr ? ScriptingArrayLength(values) : 0;
    const int64_t arrayElementSize = values != nullptr ? ScriptingClassGetArrayElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(values))) : 0;
    if (int64_t(count) * elementSize > length * arrayElementSize)
        return CreateArgumentException("The element count %d is outside the array of %d elements.", count, int32_t(length));
    return nullptr;
}

const void* ArrayData(ScriptingArrayPtr values, int32_t count)
{
    if (values == nullptr || count == 0)
        return nullptr;
    const int32_t elementSize = ScriptingClassGetArrayElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(values)));
    return ScriptingArrayElementPtr(values, 0, elementSize);
}

void Mesh_Internal_Create(ScriptingObjectPtr self)
{
    Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
    if (mesh == nullptr)
        return;
    mesh->Reset();
    BindScriptingWrapperToObject(self, mesh);
    mesh->PostLoad(4);
}

ScriptingBool Mesh_get_canAccess(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Mesh>(self).IsReadable();
}

int32_t Mesh_get_subMeshCount(ScriptingObjectPtr self)
{
    return int32_t(CoreBindingReceiver<Mesh>(self).GetSubMeshCount());
}

ScriptingBool Mesh_HasChannel(ScriptingObjectPtr self, int32_t channel)
{
    return CoreBindingReceiver<Mesh>(self).HasChannel(channel);
}

void Mesh_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel)
{
    const Mesh& mesh = CoreBindingReceiver<Mesh>(self);
    ErrorStringMsg("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)", GetMeshChannelName(channel), mesh.GetName());
}

// The bytes one element of the channel takes as the script hands it over; 0 where the call sets
// nothing.
uint32_t ScriptElementSize(int32_t channel, int32_t format, int32_t dimension)
{
    switch (channel)
    {
    case kShaderChannelVertex:
    case kShaderChannelNormal: return 12;
    case kShaderChannelTangent: return 16;
    case kShaderChannelColor: return format != 0 ? 4 : 16;
    default:
        if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord0 + 7 && dimension >= 2 && dimension <= 4)
            return uint32_t(dimension) * 4;
        return 0;
    }
}

void SetArrayForChannel(Mesh& mesh, int32_t channel, int32_t format, int32_t dimension, const void* data, uint32_t count)
{
    switch (channel)
    {
    case kShaderChannelVertex: mesh.SetVertices(static_cast<const Vector3f*>(data), count); return;
    case kShaderChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(data), count); return;
    case kShaderChannelTangent: mesh.SetTangents(static_cast<const Vector4f*>(data), count); return;
    case kShaderChannelColor:
        if (format != 0)
            mesh.SetColors32(static_cast<const ColorRGBA32*>(data), count);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(data), count);
        return;
    default:
        if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord0 + 7)
        {
            if (dimension >= 2 && dimension <= 4)
                mesh.SetUv(uint32_t(channel - kShaderChannelTexCoord0), static_cast<const float*>(data), uint32_t(dimension), count);
            return;
        }
        ErrorString("Mesh component setting not implemented");
    }
}

void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension, ScriptingArrayPtr values, int32_t count)
{
    Mesh& mesh = CoreBindingReceiver<Mesh>(self);
    if (const uint32_t elementSize = ScriptElementSize(channel, format, dimension))
        if (ScriptingExceptionPtr exception = CheckArrayBytes(values, count, elementSize))
            ScriptingRaiseException(exception);
    SetArrayForChannel(mesh, channel, format, dimension, ArrayData(values, count), count < 0 ? 0u : uint32_t(count));
}

ScriptingArrayPtr Mesh_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension)
{
    const Mesh& mesh = CoreBindingReceiver<Mesh>(self);
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingClassPtr elementClass = nullptr;
    uint32_t vertexFormat = kVertexFormatFloat;
    uint32_t components = uint32_t(dimension);
    if (channel == kShaderChannelColor)
    {
        vertexFormat = format != 0 ? kVertexFormatColor : kVertexFormatFloat;
        components = 4;
        elementClass = format != 0 ? classes.color32 : classes.color;
    }
    else if (dimension >= 2 && dimension <= 4)
        elementClass = dimension == 2 ? classes.vector2 : dimension == 3 ? classes.vector3 : classes.vector4;
    if (elementClass == nullptr)
        return nullptr;
    const int32_t elementSize = int32_t(GetVertexFormatSize(vertexFormat) * components);
    ScriptingArrayPtr values = ScriptingArrayNew(elementClass, elementSize, int64_t(mesh.GetVertexCount()));
    if (mesh.GetVertexCount() > 0)
        mesh.ExtractChannel(channel, vertexFormat, components, ScriptingArrayElementPtr(values, 0, elementSize));
    return values;
}

void FillIndices(const Mesh& mesh, int32_t submesh, bool applyBaseVertex, ScriptingArrayPtr& out)
{
    std::vector<int32_t> indices;
    mesh.GetIndices(indices, submesh < 0 ? UINT32_MAX : uint32_t(submesh), applyBaseVertex);
    out = ScriptingArrayNew(GetCommonScriptingClasses().int32, 4, int64_t(indices.size()));
    if (!indices.empty())
        std::memcpy(ScriptingArrayElementPtr(out, 0, 4), indices.data(), indices.size() * 4);
}

ScriptingArrayPtr Mesh_GetIndicesImpl(ScriptingObjectPtr self, int32_t submesh, ScriptingBool applyBaseVertex)
{
    const Mesh& mesh = CoreBindingReceiver<Mesh>(self);
    ScriptingArrayPtr out = nullptr;
    FillIndices(mesh, submesh, applyBaseVertex != 0, out);
    return out;
}

void Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t submesh, int32_t topology, ScriptingArrayPtr values, int32_t count, ScriptingBool calculateBounds, int32_t baseVertex)
{
    Mesh& mesh = CoreBindingReceiver<Mesh>(self);
    if (values != nullptr)
        if (ScriptingExceptionPtr exception = CheckArrayBytes(values, count, 4))
            ScriptingRaiseException(exception);
    if (submesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        submesh = 0;
    }
    const uint32_t flags = calculateBounds ? 0u : uint32_t(Mesh::kIndicesKeepBounds);
    mesh.SetIndices(ArrayData(values, count), values != nullptr ? uint32_t(count) : 0u, submesh < 0 ? UINT32_MAX : uint32_t(submesh), topology, flags, uint32_t(baseVertex));
}

void Mesh_ClearImpl(ScriptingObjectPtr self, ScriptingBool keepVertexLayout)
{
    CoreBindingReceiver<Mesh>(self).Clear(keepVertexLayout != 0);
}

void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self)
{
    CoreBindingReceiver<Mesh>(self).RecalculateBounds();
}
} // namespace

void RegisterMeshBindings()
{
    AddCoreBinding("KestuEngine.Mesh::Internal_Create", &Mesh_Internal_Create);
    AddCoreBinding("KestuEngine.Mesh::get_canAccess", &Mesh_get_canAccess);
    AddCoreBinding("KestuEngine.Mesh::get_subMeshCount", &Mesh_get_subMeshCount);
    AddCoreBinding("KestuEngine.Mesh::HasChannel", &Mesh_HasChannel);
    AddCoreBinding("KestuEngine.Mesh::PrintErrorCantAccessChannel", &Mesh_PrintErrorCantAccessChannel);
    AddCoreBinding("KestuEngine.Mesh::SetArrayForChannelImpl", &Mesh_SetArrayForChannelImpl);
    AddCoreBinding("KestuEngine.Mesh::GetAllocArrayFromChannelImpl", &Mesh_GetAllocArrayFromChannelImpl);
    AddCoreBinding("KestuEngine.Mesh::GetIndicesImpl", &Mesh_GetIndicesImpl);
    AddCoreBinding("KestuEngine.Mesh::SetIndicesImpl", &Mesh_SetIndicesImpl);
    AddCoreBinding("KestuEngine.Mesh::ClearImpl", &Mesh_ClearImpl);
    AddCoreBinding("KestuEngine.Mesh::RecalculateBoundsImpl", &Mesh_RecalculateBoundsImpl);
}
