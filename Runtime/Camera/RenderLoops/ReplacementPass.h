// The replacement pass: objects drawn with a replacement shader instead of their own. For each
// material the replacement's sub-shader whose tag value matches the material's is chosen and all
// of its passes are drawn, in order (the camera's depth-normals texture, a script's replacement
// render). Same job structure as the depth pass, whose scratch it shares.
#pragma once
#include <cstdint>
#include "Runtime/Camera/RenderLoops/DepthPass.h"

struct ReplacementPassItem
{
    // The depth pass key with the replacement sub-shader in bits 56-63.
    uint64_t sortKey;
    uint32_t nodeIndex;
    uint32_t subShaderIndex;
    Shader* shader;
    uint32_t materialIndex;
    float lodFade;
    uint32_t sortingKey;
    uint32_t sortingGroup;
};

// Ascending by the node's sorting key, then the sort key, then the node.
bool CompareReplacementPassItems(const ReplacementPassItem& a, const ReplacementPassItem& b);

class ReplacementPass : public GfxThreadSharedObject
{
public:
    ReplacementPass(MemLabelId label, SharedRenderData& shared);
    ~ReplacementPass() override;

    void Prepare(const Matrix4x4f& worldToCamera);
    // Every material of every visible node, shadows-only ones included.
    void PrepareFromNodes(const ReplacementShaderRequest& replacement);
    void PrepareFromObjects(const RenderObjectDataList& objects, const ReplacementShaderRequest& replacement);
    // A material whose tag value the replacement has no sub-shader for is skipped; no queue limit.
    void AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementShaderRequest& replacement, float viewDepth);
    // Sort job, draw jobs, then the creation reference goes.
    void Execute(const ShaderPassContext& passContext);
    static void ExecuteJob(GfxAsyncCommandArgs* scratch, void* pass);

    SharedRenderData* shared;
    dynamic_array<ReplacementPassItem> items;
    JobGroupHandle sortFence;
    Matrix4x4f worldToCamera;
    bool dynamicBatching = false;
};

// The device's view matrix is the camera's. The tag name becomes a tag id.
void RenderReplacementPassForCullResults(SharedRenderData& shared, Shader* shader, const char* tag, const ShaderPassContext& passContext);
void RenderReplacementPassForObjects(const RenderObjectDataList& objects, SharedRenderData& shared, const ReplacementShaderRequest& replacement,
    const ShaderPassContext& passContext, const Matrix4x4f& worldToCamera);

// The render-loop step over the context's objects.
void RunReplacementPassStep(RenderLoopContext& context, RenderObjectDataList& objects, const ReplacementShaderRequest& replacement);
