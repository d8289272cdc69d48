// The batcher every render job draws through: it applies a shader pass (with the instancing
// keyword the node asks for), collects consecutive draws that may share the pass's state and
// hands them to the nodes' run callback as one batch, or draws a node alone through its draw
// callback with its world matrix set. Under a pass applied with its instanced variant, the nodes
// that ask for instancing are collected whatever their property blocks and drawn as instanced
// batches through the pass's instanced property layout. Built-in values the per-draw caches change for the
// current batch are mirrored in a sheet that reaches the device before the next draw.
//
// A batcher lives on the stack of one render job, touches only that job's device and must be
// ended (End) before the job returns.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/DynamicPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

class GrabPassTextures;
class Shader;
class SharedMaterialData;
struct RenderStateOverride;
struct ShaderPassContext;

// Why a pending batch had to be drawn before the next draw (statistics only: every reason draws
// the same way).
enum DrawStateChangeReason : int32_t
{
    kDrawStateUnchanged = 0,
    kDrawStateOther = 1,
    kDrawStateMaterial = 3,
    kDrawStatePass = 4,
    kDrawStateOddNegativeScale = 5,
    kDrawStateReceiveShadows = 6,
    kDrawStateLights = 7,
    kDrawStateStencil = 8,
    kDrawStateCustomProperties = 12,
    kDrawStateNotInstanceable = 13,
    kDrawStateLightmap = 14,
    kDrawStateProbeOcclusion = 16,
    kDrawStateReflectionProbes = 17,
    kDrawStateNodeKind = 29,
};

// Node run flags the batcher reads: bit 0 the node may be batched dynamically, bits 1-2 it
// asks for the instanced (1) or procedural instanced (2) variant, bit 3 single draws instanced.
enum DrawBatcherNodeFlags : uint32_t
{
    kNodeDynamicBatching = 1,
    kNodeInstancing = 2,
    kNodeProceduralInstancing = 4,
    kNodeSingleDrawInstancing = 8,
    kNodeInstancingMask = kNodeInstancing | kNodeProceduralInstancing,
};

// One pending draw: the node and the material (sub-mesh) it is drawn with.
typedef RenderNodeRunItem DrawBatchItem;

class DrawBatcher : public BuiltinBatchTarget
{
public:
    // The nodes come from the queue; dynamic batching and instancing as the job allows them
    // (instancing also as the device does). With singleDrawsOnly every node is drawn alone.
    DrawBatcher(const RenderNodeQueue& queue, bool allowDynamicBatching, bool allowInstancing, bool singleDrawsOnly,
        MemLabelId label = MemLabelIdentifier::TempJobAlloc);
    ~DrawBatcher();
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // Applies the pass for the next draws: the instancing keyword the node flags and the
    // material allow, the material's keywords, the pass's programs and state. A pass that cannot
    // be drawn with makes every Add a no-op until another pass applies.
    void ApplyShaderPass(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderLab::Pass* pass, int32_t passIndex,
        uint32_t nodeFlags, bool severalPasses, bool probeOcclusion, const RenderStateOverride* stateOverride = nullptr);
    // The render loop's prepared grabs, which the grab passes applied from now on grab through
    // (null: a grab pass grabs for the current camera).
    void SetGrabPassTextures(GrabPassTextures* grabPasses) { m_GrabPasses = grabPasses; }
    // Queues one draw with the applied pass; drawn alone at once when it cannot be batched.
    void Add(const DrawBatchItem& item);
    // Applies the pass and draws the node alone.
    void RenderSingle(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderLab::Pass* pass, int32_t passIndex,
        const DrawBatchItem& item, bool probeOcclusion, const RenderStateOverride* stateOverride = nullptr);
    // Draws what is pending.
    void Flush(DrawStateChangeReason reason);
    void End() { Flush(kDrawStateUnchanged); }

    // 0 when a node with equal draw state may join the pending batch, else why not: 1 its
    // instancing flags differ from the applied pass's, 29 another node kind, 12 another
    // property block without an instanced layout, 13 under an instanced layout another block
    // that cannot be instanced (or the batch's own block could not be). The block is the node's
    // for the material; null when it has none.
    DrawStateChangeReason CanJoin(uint32_t customPropertiesHash, uint32_t nodeFlags, int32_t nodeKind,
        const ShaderPropertySheet* customProperties = nullptr) const;

    // What the per-draw writers write through: the device's built-in values (a block of the
    // batcher's own without a device), and the sheet that mirrors the ones changed for the
    // current batch (applied before the next draw).
    BuiltinShaderParamValues& GetBuiltins() override { return *m_Builtins; }
    DynamicPropertySheet& GetBatchProperties() override { return m_Mirrored; }
    DynamicPropertySheet& GetMirroredProperties() { return m_Mirrored; }
    bool HasPendingDraws() const override { return !m_Pending.empty(); }
    void FlushPendingDraws() override { Flush(kDrawStateOther); }
    // The built-ins the applied instanced pass takes per instance (0 under another pass).
    uint32_t GetInstancedBuiltinMask() const override { return m_Instanced ? m_InstancedLayout.GetBuiltinMask() : 0; }
    // Whether the applied pass draws instanced, and its layout.
    bool IsPassInstanced() const { return m_Instanced; }
    const InstancedPropertyLayout& GetInstancedLayout() const { return m_InstancedLayout; }
    // A built-in vector written into the device's values and mirrored.
    void SetBuiltinVector(FastPropertyName name, int32_t builtinIndex, const Vector4f& value);
    bool HasPending() const { return !m_Pending.empty(); }
    size_t GetPendingCount() const { return m_Pending.size(); }
    // The applied pass's vertex channel mask; kNoDrawChannels when it did not apply.
    uint32_t GetPassResult() const { return m_PassResult; }
    bool IsGPUInstancingAllowed() const { return m_InstancingSupported; }
    // Why the last batch that was drawn had to be drawn then.
    DrawStateChangeReason GetLastFlushReason() const { return m_LastFlushReason; }

    // Under a pass applied with probe occlusion whose instanced layout takes built-ins per
    // instance but not probe occlusion: the probe occlusion is set per draw.
    bool IsProbeOcclusionSetPerDraw() const { return m_ProbeOcclusionPerDraw; }
    // The instance records of the pending instanced batch: per instance the node and material,
    // then the built-in values the layout takes per instance as the caches left them.
    const dynamic_array<InstanceRecord>& GetPendingInstanceRecords() const { return m_InstanceRecords; }

    // The kind a node is batched by: its renderer type.
    static int32_t GetNodeKind(const RenderNode& node);
    // The hash of the node's property block for the material (its per-material entry, else its
    // single block); 0 without one.
    static uint32_t GetCustomPropertiesHash(const RenderNode& node, int32_t materialIndex);
    // The node's property block for the material, indexed like the hash; null without one.
    static const ShaderPropertySheet* GetCustomProperties(const RenderNode& node, int32_t materialIndex);

private:
    // Bits of m_PassFlags.
    static constexpr uint8_t kPassBatchable = 1;
    static constexpr uint8_t kPassSeveral = 2;
    static constexpr uint8_t kPassBatchingModeShift = 2;

    // The instancing mode chosen (0 none, 1 GPU, 2 procedural).
    int32_t ChooseInstancingKeyword(ShaderPassContext& context, const SharedMaterialData& material, const ShaderLab::Pass& pass, uint32_t nodeFlags) const;
    bool JoinsInstancedBatch(const RenderNode& node) const;
    void AddInstanced(const DrawBatchItem& item, const RenderNode& node, uint32_t hash);
    void FlushInstanced();
    void UpdateInstancedLayout(bool instanced, const ShaderLab::SubProgramSet& programs, const SharedMaterialData& material);
    uint32_t ApplyPass(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderLab::Pass* pass, int32_t passIndex,
        uint32_t nodeFlags, bool severalPasses, bool chooseInstancing, const RenderStateOverride* stateOverride);
    void ApplyMirroredProperties();
    void TakeNodeCallbacks(const RenderNode& node);
    void DrawAlone(const DrawBatchItem& item);
    bool DisablesBatching(const RenderNode& node) const;

    GfxDevice* m_Device;
    BuiltinShaderParamValues m_NoDeviceBuiltins;
    BuiltinShaderParamValues* m_Builtins;
    DynamicPropertySheet m_Mirrored;
    dynamic_array<DrawBatchItem> m_Pending;
    bool m_DynamicBatching;
    bool m_InstancingSupported;
    bool m_SingleDrawsOnly;
    const RenderNodeQueue& m_Queue;
    // The current batch's node callbacks, flags and kind: a node with any of them different
    // draws what is pending first.
    RenderNodeDrawCallback m_DrawCallback = nullptr;
    RenderNodeRunCallback m_RunCallback = nullptr;
    uint32_t m_NodeFlags = 0;
    int32_t m_NodeKind = -1;
    uint32_t m_PassResult = ShaderLab::kNoDrawChannels;
    GrabPassTextures* m_GrabPasses = nullptr;
    // Bit 0 the pass batches dynamically, bit 1 the object has several passes, bits 2-3 the
    // shader's batching-disable mode (0 allowed, 1 disabled, 2 disabled under a LOD fade).
    uint8_t m_PassFlags = 0;
    uint32_t m_CustomPropertiesHash = 0;
    // The node's instancing flags (bits 1-2) the pass was applied with.
    uint32_t m_PassInstancingFlags = 0;
    DrawStateChangeReason m_LastFlushReason = kDrawStateUnchanged;
    // The applied pass's instanced layout, valid while m_Instanced, and the program stages it was
    // built from (rebuilt only when they change).
    InstancedPropertyLayout m_InstancedLayout;
    const GpuProgramParameters* m_InstancedStages[ShaderLab::kShaderStageCount] = {};
    bool m_Instanced = false;
    bool m_ProbeOcclusionPerDraw = false;
    // Whether the pending instanced batch's block can be instanced (a block that cannot is set on
    // the device for the whole batch).
    bool m_BatchBlockInstanceable = true;
    dynamic_array<InstanceRecord> m_InstanceRecords;
};
