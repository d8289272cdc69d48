// The enumerations and small records the graphics device's operations take and answer. The
// objects behind pointers that other parts of the device layer own (programs, vertex
// declarations, geometry jobs, compute programs, readback records) are only named here.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/ShaderProperties/ShaderResourceTypes.h"
#include "Runtime/Utilities/SharedObject.h"

// The renderer a device draws with. 2, 13, 14, 18, 21, 22 and 23 have no device in this
// program; they appear only in the threading table.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4, // the shell named an interface the engine does not know
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLES30 = 17,
};

// Who calls the real device: 0 main-thread code directly; 1 a recording client without a
// render thread; 2 a client whose commands a render thread replays; 3 and 4 as 2 (graphics-job
// variants); 5 direct, counted as multi-threaded by the vertex-declaration cache.
enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreadedClient = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeClientWorkerJobs = 3,
    kGfxThreadingModeClientWorkerNativeJobs = 4,
    kGfxThreadingModeDirectNativeJobs = 5,
};

// Where the main thread waits for the device's outstanding graphics jobs.
enum GfxJobsSyncPoint : int32_t
{
    kGfxJobsSyncPointEndOfFrame = 0,
    kGfxJobsSyncPointAfterScriptUpdate = 1,
    kGfxJobsSyncPointAfterScriptLateUpdate = 2,
    kGfxJobsSyncPointWaitForPresent = 3,
    kGfxJobsSyncPointImmediate = 4, // never stored: waits whatever the device's configured point
};

enum GfxDeviceEventType : int32_t
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

// What Clear clears.
enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6, // including the empty slot 0
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Per-pixel formats of textures and render surfaces, as the graphics-format table numbers them
// (GraphicsFormat.h); render-texture formats are the older, coarser list, and texture formats
// the layouts of texture data in assets and CPU images.
typedef int32_t GraphicsFormat;
typedef int32_t RenderTextureFormat;
typedef int32_t TextureFormat;

enum CompareFunction : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
};

enum CullMode : int32_t
{
    kCullUnknown = -1,
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

// Render-state descriptions and the constant device objects made from them; callers keep plain
// pointers to the objects, which live as long as the device.
// Blending of one colour target.
struct GfxRenderTargetBlendState
{
    uint8_t renderTargetWriteMask = 0xF; // bit 0 alpha, 1 blue, 2 green, 3 red
    uint8_t sourceColor = 1; // blend factors: 0 zero, 1 one, 2 dst colour, 3 src colour,
    uint8_t destinationColor = 0; // 4 one minus dst colour, 5 src alpha, 6 one minus src colour,
    uint8_t sourceAlpha = 1;      // 7 dst alpha, 8 one minus dst alpha, 9 src alpha saturate,
    uint8_t destinationAlpha = 0; // 10 one minus src alpha
    // 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max, 5-20 logic operations, 21-35 the
    // advanced equations.
    uint8_t colorOperation = 0;
    uint8_t alphaOperation = 0;
    uint8_t padding = 0;
};

// The blend description: eight colour targets (only the first counts unless they are blended
// separately). A target blends when it differs from (One, Zero, One, Zero, Add, Add).
struct GfxBlendState
{
    static constexpr int kRenderTargetCount = 8;
    GfxRenderTargetBlendState renderTarget[kRenderTargetCount];
    bool separateMRTBlend = false;
    bool alphaToMask = false;
    uint8_t padding[2] = {};
};

struct GfxDepthState
{
    bool depthWrite = true;
    CompareFunction depthFunction = kFuncLEqual;
};

struct GfxStencilState
{
    bool stencilEnabled = false;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    // Front then back: compare function, pass, fail and depth-fail operations (0 keep, 1 zero,
    // 2 replace, 3 increment saturate, 4 decrement saturate, 5 invert, 6 increment wrap,
    // 7 decrement wrap).
    CompareFunction stencilFunction[2] = {kFuncAlways, kFuncAlways};
    uint8_t stencilPassOperation[2] = {};
    uint8_t stencilFailOperation[2] = {};
    uint8_t stencilZFailOperation[2] = {};
};

struct GfxRasterState
{
    CullMode cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    bool depthClip = true;
    bool conservative = false;
};

struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// One texture a shader stage samples: the texture, its unit, its sampler and whether it is
// multisampled.
struct GfxTextureBinding
{
    TextureID texture = 0;
    int32_t unit = 0;
    int32_t samplerIndex = -1;
    int32_t multisampled = 0;
};

// One buffer a shader stage reads, at its bind point.
struct GfxBufferBinding
{
    ComputeBufferID buffer = 0;
    int32_t bindPoint = 0;
};

// How a texture is sampled, in the order the texture code hands it over: its dimension, filter
// (0 point, 1 bilinear, 2 trilinear), wrap modes per axis (0 repeat, 1 clamp, 2 mirror, 3 mirror
// once), anisotropy, mip bias, whether it has mips, its colour space (1: sRGB data read in a
// linear project) and the sampler usage the texture kind asks for.
struct GfxTextureParams
{
    int32_t dimension = 2;
    int32_t filter = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisotropy = 1;
    float mipBias = 0.0f;
    bool hasMips = false;
    int32_t colorSpace = 0;
    int32_t samplerUsage = 0;
};

// What CreateBuffer makes. Target bits in kGfxBufferTargetComputeMask make a compute buffer,
// which carries an id from AllocateComputeBufferID.
struct GfxBufferDesc
{
    static constexpr uint32_t kGfxBufferTargetVertex = 0x1;
    static constexpr uint32_t kGfxBufferTargetIndex = 0x2;
    static constexpr uint32_t kGfxBufferTargetComputeMask = 0x1F0;

    uint64_t size = 0;
    uint32_t target = 0;
    uint32_t updateMode = 0;
    uint32_t dynamicVBO = 0; // 1 for the dynamic vertex buffer and the chunk buffers
    uint32_t stride = 0;
    ComputeBufferID computeBufferID = 0;
};

// A device buffer: its description and its place in the device's list of registered buffers.
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    virtual ~GfxBuffer() {}
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;

    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    uint64_t GetSize() const { return m_Desc.size; }
    ComputeBufferID GetComputeBufferID() const { return m_Desc.computeBufferID; }
    bool IsRegistered() const { return m_Registered; }

    // The threaded client's staging of a write in progress (null unless a client wrote to it).
    struct GfxClientBufferStaging* clientStaging = nullptr;

protected:
    GfxBufferDesc m_Desc;

private:
    friend class GfxThreadableDevice;
    GfxBuffer* m_Previous = nullptr;
    GfxBuffer* m_Next = nullptr;
    bool m_Registered = false;
};

// Part of a buffer update: size bytes from source to the offset within the buffer.
struct GfxBufferUpdateRange
{
    uint32_t offset = 0;
    uint32_t size = 0;
    const void* source = nullptr;
};

// A vertex stream of a draw.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// One draw of DrawBuffers: topology, the first index as a byte offset into the index buffer,
// index count, base vertex, first vertex and vertex count, then two values carried along.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t baseInstance = 0;
};

// Geometry-job fence ids: top bit set for main-thread-local ids; these two mean "no fence".
typedef uint32_t GeometryJobFence;
constexpr GeometryJobFence kGeometryJobNoFence = 0x7FFFFFFF;
constexpr GeometryJobFence kGeometryJobInvalidFence = 0xFFFFFFFF;

// Jobs that fill device buffers (GeometryJobs.h): a job run once with its argument record, the
// loop body of a for-each job over job data entries, and the step told the fence of the jobs
// just scheduled.
struct GeometryJobInstruction;
struct JobGroupHandle;
typedef void (*GeometryJobFunc)(void* jobData);
typedef void (*GeometryJobForEachFunc)(void* jobData, uint32_t index);
typedef void (*GeometryJobPrepareFunc)(const JobGroupHandle& fence);

// The kinds of the shared geometry buffers (SharedGeometryBuffers.h). ReserveSharedGeometryBuffer
// takes any kind but 1 as the index kind.
enum SharedGeometryKind : int32_t
{
    kSharedGeometryNone = 0,
    kSharedGeometryVertex = 1,
    kSharedGeometryIndex = 2,
};

// Where geometry is written (32 bytes): a buffer of its own (owned), or, not owned and with a
// kind, the calling thread's current shared geometry buffer of that kind; a value carried along,
// and the CPU address when the memory is mapped already (both zero for dynamic VBO chunks).
struct GeometryBufferReference
{
    GfxBuffer* buffer = nullptr;
    bool owned = false;
    int32_t sharedKind = kSharedGeometryNone;
    uint64_t value = 0;
    void* writePointer = nullptr;

    bool IsShared() const { return !owned && sharedKind != kSharedGeometryNone; }
};
static_assert(sizeof(GeometryBufferReference) == 32, "a geometry buffer reference is 32 bytes");

// The render surface records and their handles (see GfxDevice.h).
struct RenderSurfaceBase;
struct RenderSurfaceHandle
{
    RenderSurfaceBase* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};

// Pixels of an image a readback writes into.
class ImageReference;
struct RenderPassSetup;
struct RenderTargetSetup;

// Shader-side objects: compiled programs, their parameter lists and the pass's program set.
class GpuProgram;
class GpuProgramParameters;
class CreateGpuProgramOutput;
class ShaderPropertySheet;
namespace ShaderLab
{
class SubProgram;
}
using ShaderLab::SubProgram;
struct GfxPassPrograms;

// Vertex layout keys and the device objects made for them.
struct VertexChannelsInfo;
class VertexDeclaration;
class DynamicVBO;
class GfxScratchMemory;

// Items drawn by a back end in one go: a 64-byte record whose fields belong to the back end that
// draws it; the threaded client carries it as a copy.
struct GfxDrawItemBatch
{
    uint64_t words[8] = {};
};
static_assert(sizeof(GfxDrawItemBatch) == 64, "a draw item batch record is 64 bytes");

// Mesh payloads shared with jobs and the render thread.
class SharedMeshDataBase;
class SharedArrayData;
class GfxThreadSharedObject;
class SharedBoneMatrices;

// Skinning on the GPU.
class GPUSkinPoseBuffer;
// One skinning pass of SkinOnGPU: the source vertices, what each vertex holds and where the
// skinned vertices go.
struct GPUSkinningDescription
{
    GfxBuffer* sourceBuffer = nullptr;
    uint64_t sourceOffset = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    GfxBuffer* destinationBuffer = nullptr;
    uint32_t channelFlags = 0;
    bool lastOfFrame = false;
};
static_assert(sizeof(GPUSkinningDescription) == 40, "a skinning description is 40 bytes");
// One mesh of a skinning pass: its bone poses and its range of vertices.
struct GPUSkinningEntry
{
    GPUSkinPoseBuffer* poseBuffer = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};
static_assert(sizeof(GPUSkinningEntry) == 16, "a skinning entry is 16 bytes");

// Compute programs and their resources.
class ComputeProgram;
struct ComputeProgramParam;
struct ComputeShaderKernel;
// What one dispatch binds (UpdateComputeResources): four groups of parallel arrays, each led by
// its element count.
struct ComputeResources
{
    // Textures: id, dimension, bind point and the bind point of their sampler.
    uint32_t textureCount = 0;
    const TextureID* textureIds = nullptr;
    const int32_t* textureDimensions = nullptr;
    const int32_t* textureBindPoints = nullptr;
    const int32_t* textureSamplerBindPoints = nullptr;
    // Built-in samplers: the sampler's code and bind point.
    uint32_t samplerCount = 0;
    const uint32_t* samplerCodes = nullptr;
    const int32_t* samplerBindPoints = nullptr;
    // Buffers read: id, bind point and the kernel resource's 64-bit value (the device's).
    uint32_t bufferCount = 0;
    const ComputeBufferID* bufferIds = nullptr;
    const int32_t* bufferBindPoints = nullptr;
    const uint64_t* bufferValues = nullptr;
    // Random-write targets: buffer id, texture id, dimension, mip level, bind point (bit 31 set
    // for a texture) and the resource's 64-bit value.
    uint32_t randomWriteCount = 0;
    const ComputeBufferID* randomWriteBufferIds = nullptr;
    const TextureID* randomWriteTextureIds = nullptr;
    const int32_t* randomWriteDimensions = nullptr;
    const uint8_t* randomWriteMipLevels = nullptr;
    const int32_t* randomWriteBindPoints = nullptr;
    const uint64_t* randomWriteValues = nullptr;
};

// Asynchronous readback, uploads and commands.
class GfxAsyncReadbackData;
// What one asynchronous readback copies, handed to the device as a 56-byte record; the threaded
// client carries it as a copy. Buffers: kind 0, x the byte offset, width the byte count.
struct AsyncReadbackParams
{
    uint32_t source = 0;            // texture ID, or the compute buffer's device ID
    void* destination = nullptr;
    uint32_t graphicsFormat = 0;    // what the texels are converted to; 0 for buffers
    uint32_t resourceKind = 0;      // 0 buffer; for textures the texture dimension minus 1
    uint32_t x = 0, y = 0, z = 0;
    uint32_t width = 0, height = 0, depth = 0;
    uint32_t mip = 0;
};
static_assert(sizeof(AsyncReadbackParams) == 56, "a readback request description is 56 bytes");
struct AsyncUploadBufferSettings;
struct AsyncUploadFence;
class AsyncCommand;
struct AsyncCommandEntry;

class GfxDevice;

// A command run once per device by InvokeOnMainAndRenderThread: the device and 1 on the thread
// that owns it (a threaded client also calls it with 0 on the main thread).
typedef void (*GfxDeviceThreadFunction)(GfxDevice& device, int32_t onRenderThread);

// One argument of ExecuteAsync: it is told its device, then completes after the function ran.
// Reference-counted: the render thread drops the reference the command carried.
class GfxAsyncCommandArgs : public ThreadSharedObject<GfxAsyncCommandArgs>
{
public:
    explicit GfxAsyncCommandArgs(MemLabelId label) : ThreadSharedObject<GfxAsyncCommandArgs>(label) {}
    virtual ~GfxAsyncCommandArgs() {}
    virtual void OnComplete() {}

    GfxDevice* device = nullptr;
};
typedef void (*GfxAsyncCommandFunction)(GfxAsyncCommandArgs* arguments, void* userData);

// Native plugin entry points the device calls.
typedef void (*NativePluginEventAndDataCallback)(int32_t eventID, void* data);
typedef void (*NativePluginRenderUserCallback)(void* userData);

// A device's tile size of sparse textures.
struct SparseTextureTileSize
{
    int32_t width = 1;
    int32_t height = 1;
};
