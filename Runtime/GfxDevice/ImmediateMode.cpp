#include "Runtime/GfxDevice/ImmediateMode.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
ImmediateVertex InitialImmediateVertex()
{
    ImmediateVertex vertex;
    std::memset(&vertex, 0, sizeof(vertex));
    for (float& channel : vertex.color)
        channel = 1.0f;
    return vertex;
}

// Channel numbers of the layout key and the format of 32-bit floats.
constexpr int kPositionChannel = 0;
constexpr int kNormalChannel = 1;
constexpr int kColorChannel = 3;
constexpr int kFirstTexCoordChannel = 4;
constexpr uint8_t kFloatFormat = 0;

uint32_t PrimitiveCount(GfxPrimitiveType type, uint32_t vertices)
{
    switch (type)
    {
        case kPrimitiveTriangles: return vertices / 3;
        case kPrimitiveTriangleStrip: return vertices >= 2 ? vertices - 2 : 0;
        case kPrimitiveQuads: return vertices / 4;
        case kPrimitiveLines: return vertices / 2;
        case kPrimitiveLineStrip: return vertices >= 1 ? vertices - 1 : 0;
        default: return vertices;
    }
}
}

VertexChannelsInfo ImmediateModeState::GetVertexLayout()
{
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kPositionChannel] = VertexChannelInfo{0, uint8_t(offsetof(ImmediateVertex, position)), kFloatFormat, 3};
    layout.channels[kNormalChannel] = VertexChannelInfo{0, uint8_t(offsetof(ImmediateVertex, normal)), kFloatFormat, 3};
    layout.channels[kColorChannel] = VertexChannelInfo{0, uint8_t(offsetof(ImmediateVertex, color)), kFloatFormat, 4};
    for (int unit = 0; unit < kTexCoordCount; ++unit)
        layout.channels[kFirstTexCoordChannel + unit] = VertexChannelInfo{0, uint8_t(offsetof(ImmediateVertex, texCoords) + unit * 12), kFloatFormat, 3};
    return layout;
}

ImmediateModeState::ImmediateModeState(GfxDevice& device)
    : m_Device(device)
    , m_Layout(GetVertexLayout())
    , m_Current(InitialImmediateVertex())
    , m_Saved(InitialImmediateVertex())
{
}

void ImmediateModeState::ResetCurrentVertex()
{
    m_Current = InitialImmediateVertex();
}

bool ImmediateModeState::AcquireChunk()
{
    m_Chunk = DynamicVBOChunk();
    m_Write = nullptr;
    DynamicVBO* vbo = GetDynamicVBO(m_Device);
    if (vbo == nullptr || !vbo->GetChunk(sizeof(ImmediateVertex), kChunkVertices, 0, m_Type, m_Chunk) || m_Chunk.vertices == nullptr)
    {
        m_Chunk = DynamicVBOChunk();
        return false;
    }
    m_Write = static_cast<uint8_t*>(m_Chunk.vertices);
    return true;
}

void ImmediateModeState::Begin(GfxPrimitiveType type, uint32_t formatFlags)
{
    if (IsOpen())
        return;
    m_FormatFlags = formatFlags;
    m_Type = type;
    m_PassAlreadySet = false;
    m_Count = 0;
    AcquireChunk();
    ResetCurrentVertex();
}

void ImmediateModeState::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    std::memcpy(m_Write, &m_Current, sizeof(ImmediateVertex));
    m_Write += sizeof(ImmediateVertex);
    ++m_Count;
    const bool strip = m_Type == kPrimitiveTriangleStrip;
    if (m_Count == kChunkVertices - 1 && strip)
        m_Saved = m_Current;
    if (m_Count < kChunkVertices)
        return;
    CloseChunk();
    if (!AcquireChunk() || !strip)
        return;
    // The strip goes on from its last two vertices.
    std::memcpy(m_Write, &m_Saved, sizeof(ImmediateVertex));
    std::memcpy(m_Write + sizeof(ImmediateVertex), &m_Current, sizeof(ImmediateVertex));
    m_Write += 2 * sizeof(ImmediateVertex);
    m_Count = 2;
}

void ImmediateModeState::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeState::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeState::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < kTexCoordCount; ++unit)
        TexCoord(unit, x, y, z);
}

void ImmediateModeState::TexCoord(int32_t unit, float x, float y, float z)
{
    if (unit < 0 || unit >= kTexCoordCount)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateModeState::End()
{
    if (IsOpen())
        CloseChunk();
}

void ImmediateModeState::CloseChunk()
{
    const uint32_t vertices = m_Count;
    const uint32_t primitives = PrimitiveCount(m_Type, vertices);
    bool draw = true;
    if (!m_PassAlreadySet && !m_Device.IsShaderActive(kShaderFragment))
    {
        ErrorString("GL.End requires material.SetPass before!");
        draw = false;
    }
    // One fixed layout: a program reads the channels it declares.
    VertexDeclaration* declaration = GetVertexDeclarationCached(m_Device, m_Layout, 0);
    if (DynamicVBO* vbo = GetDynamicVBO(m_Device))
    {
        vbo->ReleaseChunk(vertices, 0);
        if (primitives != 0 && draw)
            vbo->DrawChunk(declaration);
    }
    m_Count = 0;
    m_Write = nullptr;
    m_Chunk = DynamicVBOChunk();
}

// ---------------------------------------------------------------------------------------------
// The device's operations

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, uint32_t vertexFormat)
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->Begin(type, vertexFormat);
}

void GfxDevice::ImmediateEnd()
{
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->End();
}
