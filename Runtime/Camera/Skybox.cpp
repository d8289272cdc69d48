#include "Runtime/Camera/Skybox.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The cube's corners of each face in buffer order: top-left, top-right, bottom-right,
// bottom-left.
const float kCubeFaceCorners[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};

struct SkyboxCubeTable
{
    SkyboxCubeVertex vertices[kSkyboxCubeVertexCount];

    SkyboxCubeTable()
    {
        // Corner and uv of each of a face's six vertices.
        const int corners[6] = {0, 1, 2, 0, 2, 3};
        const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int face = 0; face < 6; ++face)
            for (int v = 0; v < kSkyboxVerticesPerFace; ++v)
            {
                SkyboxCubeVertex& out = vertices[face * kSkyboxVerticesPerFace + v];
                const float* corner = kCubeFaceCorners[face][corners[v]];
                out.position = Vector3f(corner[0], corner[1], corner[2]);
                std::memset(out.color, 255, sizeof(out.color));
                out.uv = Vector2f(uvs[corners[v]][0], uvs[corners[v]][1]);
            }
    }
};

const SkyboxCubeTable s_CubeTable;

VertexChannelsInfo CubeLayout()
{
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = VertexChannelInfo{0, 12, kVertexFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = VertexChannelInfo{0, 16, kVertexFormatFloat, 2};
    return layout;
}

VertexChannelsInfo SphereLayout()
{
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = VertexChannelInfo{0, 12, kVertexFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = VertexChannelInfo{0, 16, kVertexFormatFloat, 3};
    return layout;
}

StaticVertexFormat s_CubeFormat(CubeLayout());
StaticVertexFormat s_SphereFormat(SphereLayout());

GfxBuffer* s_CubeBuffer = nullptr;
GfxBuffer* s_SphereBuffer = nullptr;
int32_t s_SphereVertexCount = 0;

MeshVertexFormat* FormatOf(const StaticVertexFormat& format, const VertexChannelsInfo& layout)
{
    // Resolved at engine start; before that (or without the start, in tools) the shared format
    // of the layout.
    return format.GetVertexFormat() != nullptr ? format.GetVertexFormat() : GetMeshVertexFormatManager().GetVertexFormat(layout);
}

GfxBuffer* CreateVertexBuffer(GfxDevice& device, const void* data, uint64_t size, uint32_t stride, const char* name)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer == nullptr)
        return nullptr;
    device.UpdateBuffer(buffer, data, 0);
    device.SetBufferName(buffer, name);
    return buffer;
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}

Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalized(Vector3f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f));
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

struct Triangle
{
    Vector3f v[3];
};

void Subdivide(const dynamic_array<Triangle>& in, dynamic_array<Triangle>& out)
{
    out.clear();
    for (const Triangle& t : in)
    {
        const Vector3f& a = t.v[0];
        const Vector3f& b = t.v[1];
        const Vector3f& c = t.v[2];
        const Vector3f ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
        out.push_back(Triangle{{a, ab, ca}});
        out.push_back(Triangle{{ab, b, bc}});
        out.push_back(Triangle{{bc, ca, ab}});
        out.push_back(Triangle{{c, ca, bc}});
    }
}

// Splits the triangles that lie within the threshold of the horizon into three.
void RefineHorizon(const dynamic_array<Triangle>& in, dynamic_array<Triangle>& out, float threshold)
{
    out.clear();
    for (const Triangle& t : in)
    {
        const float highest = std::max({std::fabs(t.v[0].y), std::fabs(t.v[1].y), std::fabs(t.v[2].y)});
        if (highest > threshold)
        {
            out.push_back(t);
            continue;
        }
        // The flattest edge (p, q) and its opposite corner h.
        int edge = 0;
        float flattest = std::fabs(t.v[0].y - t.v[1].y);
        for (int e = 1; e < 3; ++e)
        {
            const float difference = std::fabs(t.v[e].y - t.v[(e + 1) % 3].y);
            if (difference < flattest)
            {
                flattest = difference;
                edge = e;
            }
        }
        const Vector3f& p = t.v[edge];
        const Vector3f& q = t.v[(edge + 1) % 3];
        const Vector3f& h = t.v[(edge + 2) % 3];
        const Vector3f s = Midpoint(h, p);
        const Vector3f r = Midpoint(h, q);
        out.push_back(Triangle{{h, s, r}});
        // The quad (s, r, q, p) along its shorter diagonal.
        if (SquaredDistance(r, p) > SquaredDistance(s, q))
        {
            out.push_back(Triangle{{s, p, q}});
            out.push_back(Triangle{{r, s, q}});
        }
        else
        {
            out.push_back(Triangle{{r, s, p}});
            out.push_back(Triangle{{r, p, q}});
        }
    }
}

// Whether the material leaves out passes of the pass's light mode.
bool IsPassDisabled(const Material& material, const ShaderLab::Pass& pass)
{
    const dynamic_array<ShaderTagID>* disabled = material.GetDisabledShaderPasses();
    if (disabled == nullptr || disabled->empty())
        return false;
    const ShaderTagID tag = GetShaderLightModeTag(pass.GetLightMode());
    return std::find(disabled->begin(), disabled->end(), tag) != disabled->end();
}

const ShaderLab::SubShader* ActiveSubShaderOf(const Material& material)
{
    const Shader* shader = material.GetShader();
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
}

void DrawVertices(GfxDevice& device, GfxBuffer* buffer, MeshVertexFormat& format, uint32_t stride, uint32_t requested, uint32_t first, uint32_t count)
{
    if (buffer == nullptr || count == 0)
        return;
    const VertexStreamSource stream{buffer, stride};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    VertexDeclaration* declaration = format.GetVertexDeclaration(device, requested & format.GetAvailableChannels());
    device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration);
}

// The built-in slots of the main light, looked up once.
struct MainLightSlots
{
    int32_t color = -1;
    int32_t direction = -1;
    MainLightSlots()
    {
        BuiltinPropertyNameIndex::FindVector("_LightColor0", &color);
        BuiltinPropertyNameIndex::FindVector("_WorldSpaceLightPos0", &direction);
    }
};
} // namespace

const SkyboxCubeVertex* GetSkyboxCubeVertices()
{
    return s_CubeTable.vertices;
}

int32_t BuildSkyboxSphereVertices(Vector3f* out, int32_t capacity)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    dynamic_array<Triangle> a(MemLabelIdentifier::TempAlloc);
    dynamic_array<Triangle> b(MemLabelIdentifier::TempAlloc);
    const Triangle octahedron[8] = {
        {{up, nz, px}},
        {{up, px, pz}},
        {{up, pz, nx}},
        {{up, nx, nz}},
        {{down, px, nz}},
        {{down, pz, px}},
        {{down, nx, pz}},
        {{down, nz, nx}},
    };
    a.assign(octahedron, octahedron + 8);
    for (int round = 0; round < 3; ++round)
    {
        Subdivide(a, b);
        a.swap(b);
    }
    RefineHorizon(a, b, 0.5f);
    RefineHorizon(b, a, 0.25f);
    const int32_t count = int32_t(a.size() * 3);
    if (out != nullptr)
        for (int32_t i = 0; i < count && i < capacity; ++i)
            out[i] = a[size_t(i / 3)].v[i % 3];
    return count;
}

GfxBuffer* GetSkyboxCubeVertexBuffer()
{
    if (s_CubeBuffer == nullptr && IsGfxDeviceCreated())
        s_CubeBuffer = CreateVertexBuffer(*GetGfxDevice(), s_CubeTable.vertices, sizeof(s_CubeTable.vertices), sizeof(SkyboxCubeVertex), "SkyboxCube");
    return s_CubeBuffer;
}

GfxBuffer* GetSkyboxSphereVertexBuffer(int32_t* vertexCount)
{
    if (s_SphereBuffer == nullptr && IsGfxDeviceCreated())
    {
        const int32_t count = BuildSkyboxSphereVertices(nullptr, 0);
        dynamic_array<Vector3f> positions(MemLabelIdentifier::TempAlloc);
        positions.resize_uninitialized(size_t(count));
        BuildSkyboxSphereVertices(positions.data(), count);
        dynamic_array<SkyboxSphereVertex> vertices(MemLabelIdentifier::TempAlloc);
        vertices.resize_uninitialized(size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            vertices[size_t(i)].position = positions[size_t(i)];
            std::memset(vertices[size_t(i)].color, 255, 4);
            vertices[size_t(i)].uv = positions[size_t(i)];
        }
        s_SphereBuffer = CreateVertexBuffer(*GetGfxDevice(), vertices.data(), uint64_t(count) * sizeof(SkyboxSphereVertex), sizeof(SkyboxSphereVertex),
            "SkyboxSphere");
        s_SphereVertexCount = s_SphereBuffer != nullptr ? count : 0;
    }
    if (vertexCount != nullptr)
        *vertexCount = s_SphereVertexCount;
    return s_SphereBuffer;
}

MeshVertexFormat* GetSkyboxSphereVertexFormat()
{
    return FormatOf(s_SphereFormat, SphereLayout());
}

MeshVertexFormat* GetSkyboxCubeVertexFormat()
{
    return FormatOf(s_CubeFormat, CubeLayout());
}

void ReleaseSkyboxBuffers()
{
    if (IsGfxDeviceCreated())
    {
        if (s_CubeBuffer != nullptr)
            GetGfxDevice()->DeleteBuffer(s_CubeBuffer);
        if (s_SphereBuffer != nullptr)
            GetGfxDevice()->DeleteBuffer(s_SphereBuffer);
    }
    s_CubeBuffer = nullptr;
    s_SphereBuffer = nullptr;
    s_SphereVertexCount = 0;
}

void GetSkyboxProjection(const Camera& camera, float epsilon, Matrix4x4f& out)
{
    if (camera.GetOrthographic())
    {
        out = Matrix4x4f::identity;
        return;
    }
    const float nearPlane = camera.GetNear() * 0.01f;
    camera.GetNonJitteredProjectionWithNear(out, nearPlane);
    // The far plane at infinity, a little inside the depth range.
    out.Get(2, 2) = epsilon - 1.0f;
    out.Get(2, 3) = nearPlane * (epsilon - 2.0f);
    out.Get(3, 2) = -1.0f;
}

void SetSkyboxLightConstants(Camera& camera, GfxDevice& device)
{
    (void)camera;
    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    Vector4f direction(0.0f, 0.0f, -1.0f, 0.0f);
    // Cameras here cull with the default scene's bit only.
    Light* sun = FindMainDirectionalLight(false, SceneCullingParameters::kDefaultSceneCullingMask);
    if (sun != nullptr)
    {
        const SharedLightData& data = sun->GetLightData();
        const Vector3f forward = sun->GetTransform() != nullptr ? sun->GetTransform()->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : data.GetDirection();
        direction = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        color = Vector4f(data.m_FinalColor.r, data.m_FinalColor.g, data.m_FinalColor.b, data.m_FinalColor.a);
    }
    static const MainLightSlots s_Slots;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    if (s_Slots.color >= 0)
        builtins.vectors[s_Slots.color] = color;
    if (s_Slots.direction >= 0)
        builtins.vectors[s_Slots.direction] = direction;
    builtins.dirty = 1;
    if (sun != nullptr)
        if (ShaderPassContext* context = GetGlobalShaderPassContext())
            SetLightKeywords(sun->GetLightData(), *context);
}

void DrawSkyboxCubeFace(Material& material, int32_t face)
{
    const ShaderLab::SubShader* subShader = ActiveSubShaderOf(material);
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (face < 0 || face >= 6 || subShader == nullptr || face >= subShader->GetPassCount() || context == nullptr || !IsGfxDeviceCreated())
        return;
    if (IsPassDisabled(material, *subShader->GetPass(face)))
        return;
    const uint32_t channels = material.SetPass(face, *context);
    if (channels == ShaderLab::kNoDrawChannels)
        return;
    MeshVertexFormat* format = GetSkyboxCubeVertexFormat();
    GfxBuffer* buffer = GetSkyboxCubeVertexBuffer();
    if (format != nullptr)
        DrawVertices(*GetGfxDevice(), buffer, *format, sizeof(SkyboxCubeVertex), channels, uint32_t(face * kSkyboxVerticesPerFace), kSkyboxVerticesPerFace);
}

void DrawSkyboxSphere(Material& material)
{
    const ShaderLab::SubShader* subShader = ActiveSubShaderOf(material);
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (subShader == nullptr || context == nullptr || !IsGfxDeviceCreated())
        return;
    int32_t count = 0;
    GfxBuffer* buffer = GetSkyboxSphereVertexBuffer(&count);
    MeshVertexFormat* format = GetSkyboxSphereVertexFormat();
    for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
    {
        const ShaderLab::Pass& pass = *subShader->GetPass(i);
        const int32_t mode = pass.GetLightMode();
        // "ALWAYS", "VERTEX" and "FORWARDBASE"; the lightmapped vertex modes are not sky passes.
        if ((mode != 0 && mode != 1 && mode != 4) || IsPassDisabled(material, pass))
            continue;
        const uint32_t channels = material.SetPass(i, *context);
        if (channels != ShaderLab::kNoDrawChannels && format != nullptr)
            DrawVertices(*GetGfxDevice(), buffer, *format, sizeof(SkyboxSphereVertex), channels, 0, uint32_t(count));
    }
}

void RenderSkybox(Material* material, Camera& camera)
{
    if (material == nullptr || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = *GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    // No stereo module here: the sky is the mono camera's, scaled far beyond the far plane with
    // the far plane moved to infinity.
    const float scale = camera.GetFar() * 10.0f;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    for (int row = 0; row < 3; ++row)
        world.Get(row, 3) = cameraToWorld.Get(row, 3);
    device.SetWorldMatrix(world);
    Matrix4x4f projection;
    GetSkyboxProjection(camera, GetGraphicsCaps().skyProjectionEpsilon * 1e-6f, projection);
    device.SetProjectionMatrix(projection);
    device.UpdateViewProjectionMatrix();

    SetSkyboxLightConstants(camera, device);
    if (material->GetPassCount() == 6)
        for (int32_t face = 0; face < 6; ++face)
            DrawSkyboxCubeFace(*material, face);
    else
        DrawSkyboxSphere(*material);

    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}
