// What one execution of a command buffer resolves: the buffer's instance-ID lists as objects,
// the built-in render textures of the camera that is rendering, the buffer's renderer and mesh
// entries as render nodes of the caller's queue, and the temporary render textures its commands
// take (returned to the pool when the execution ends, unless an outside list owns them).
//
// Main thread; lives only inside RenderingCommandBuffer::Execute.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class Material;
class RenderNodeQueue;
class RenderTexture;
class RenderingCommandBuffer;
class Shader;
class SharedMaterialData;
class Texture;

constexpr int32_t kCommandBufferBuiltinTextureCount = 20;

// Built-in types of a render-target identifier.
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRTNone = 0,
    kBuiltinRTCurrentActive = 1,
    kBuiltinRTCameraTarget = 2,
    kBuiltinRTDepth = 3,
    kBuiltinRTDepthNormals = 4,
    kBuiltinRTLastBuiltin = 19,
};

// A temporary render texture taken under a property name.
struct TempRTPair
{
    FastPropertyName name;
    RenderTexture* texture = nullptr;
};

// What the layers above answer for a buffer's execution (installed by the camera class; null
// members, or none installed, mean no camera, an empty light-probe context and no procedural
// draws).
struct CommandBufferCameraServices
{
    // The procedural draws of the lighting code (topology, vertex and instance counts; the
    // indirect form with an argument buffer and byte offset).
    void (*drawProcedural)(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) = nullptr;
    void (*drawProceduralIndirect)(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t offset) = nullptr;
    // The rendering camera's built-in render textures 0 to 19; false when no camera renders.
    bool (*getBuiltinRenderTextures)(RenderTexture* out[kCommandBufferBuiltinTextureCount]) = nullptr;
    // The light-probe context from the render and lightmap settings.
    void (*initLightProbeContext)(LightProbeContext& context) = nullptr;
};
void SetCommandBufferCameraServices(const CommandBufferCameraServices* services);
const CommandBufferCameraServices* GetCommandBufferCameraServices();

struct CommandBufferState
{
    explicit CommandBufferState(MemLabelId label);
    ~CommandBufferState();

    static CommandBufferState* Create(RenderingCommandBuffer& buffer, RenderNodeQueue& queue, dynamic_array<TempRTPair>* outsideTemporaries,
        RenderTexture* targetOverride);
    static void Destroy(CommandBufferState* state);

    // True when the identifier resolved: out then holds the result (null for type 2 meaning the
    // back buffer, or whatever the caller put there for a name of -1). False, with a warning told
    // once, when a built-in or temporary texture is missing.
    bool GetAndCheckRT(int32_t type, FastPropertyName name, const char* message, Texture*& inOut);
    bool GetAndCheckRT(int32_t type, FastPropertyName name, const char* message, RenderTexture*& inOut);
    // The first pair of the list in use with the name; null when none.
    TempRTPair* FindTempRTPair(FastPropertyName name);
    // The object of the instance ID when it is not 0, else the identifier resolved.
    Texture* GetTextureFromIdentifier(int32_t type, FastPropertyName name, int32_t instanceID, const char* message);
    static void ReleaseTempRTs(dynamic_array<TempRTPair>& pairs);

    // The listed objects by index, null outside the lists.
    RenderTexture* GetRenderTexture(int32_t index) const;
    Texture* GetTexture(int32_t index) const;
    Material* GetMaterial(int32_t index) const;
    Shader* GetShader(int32_t index) const;
    SharedMaterialData* GetMaterialData(int32_t index) const;
    // The render node of the entry, -1 when it has none or for an index outside the entries.
    int32_t GetNodeIndex(int32_t entry) const;

    RenderingCommandBuffer* buffer = nullptr;
    uint8_t setUp = 0;
    dynamic_array<TempRTPair>* temporaries = nullptr;
    dynamic_array<TempRTPair> ownTemporaries;
    RenderTexture* builtins[kCommandBufferBuiltinTextureCount] = {};
    dynamic_array<RenderTexture*> renderTextures;
    dynamic_array<Texture*> textures;
    dynamic_array<Material*> materials;
    dynamic_array<Shader*> shaders;
    dynamic_array<SharedMaterialData*> materialData;
    dynamic_array<int32_t> nodeIndices;
    LinearPageBuffer pageBuffer;
    LightProbeContext lightProbes;
    bool lightProbesFilled = false;
};
