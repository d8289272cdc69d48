// The old-style immediate-mode drawing of the device (ImmediateBegin, vertex after vertex with a
// current normal, colour and texture coordinates, ImmediateEnd), which no back end offers
// natively: every device emulates it by writing the vertices straight into chunks of its dynamic
// VBO, at most 768 at a time, and drawing each chunk. A triangle strip continues across chunks
// (the next chunk starts with the last two vertices); every other primitive ends on a whole
// number of its vertices, since 768 is.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;

// The layout of every emulated vertex (88 bytes).
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == 88, "an immediate vertex is 88 bytes");

class ImmediateModeState
{
public:
    static constexpr uint32_t kChunkVertices = 768;
    static constexpr int32_t kTexCoordCount = 4;

    explicit ImmediateModeState(GfxDevice& device);
    ImmediateModeState(const ImmediateModeState&) = delete;
    ImmediateModeState& operator=(const ImmediateModeState&) = delete;

    // Opens a primitive (ignored while one is open); a refused chunk leaves it closed and drops
    // its vertices. The current values are reset.
    void Begin(GfxPrimitiveType type, uint32_t formatFlags);
    // Appends a vertex with the current values; ignored while no primitive is open.
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    // Units 0 to 3; any other unit changes nothing.
    void TexCoord(int32_t unit, float x, float y, float z);
    // Draws what is open and closes it.
    void End();
    // The current values back to their start (an open primitive stays open).
    void ResetCurrentVertex();

    bool IsOpen() const { return m_Write != nullptr; }
    const ImmediateVertex& GetCurrentVertex() const { return m_Current; }
    // The 88-byte vertex as the device's declaration cache sees it: position, normal, colour and
    // texture coordinates 0 to 3, all floats, in stream 0.
    static VertexChannelsInfo GetVertexLayout();

private:
    bool AcquireChunk();
    // Commits the chunk and draws it when a program is bound (else logs the error).
    void CloseChunk();

    GfxDevice& m_Device;
    uint32_t m_FormatFlags = 0;
    VertexChannelsInfo m_Layout;
    uint8_t* m_Write = nullptr;
    DynamicVBOChunk m_Chunk;
    ImmediateVertex m_Current;
    ImmediateVertex m_Saved;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    uint32_t m_Count = 0;
    // Skips the bound-program check (the base device always checks).
    bool m_PassAlreadySet = false;
};
