// A renderer that exists for one frame: made by code that wants something drawn this frame
// without a component, handed to a per-frame list (IntermediateRenderers), culled like any
// renderer and destroyed when the list is truncated. It draws one material with the world matrix
// and local bounds it was given.
//
// Made with new: the list that takes it destroys it with delete.
//
// Main thread; the property block's reference count changes atomically, as render-thread work
// may still hold the block.
#pragma once
#include <cstddef>
#include "Runtime/Renderer/BaseRenderer.h"

class PoolAllocator;

class IntermediateRenderer : public BaseRenderer
{
public:
    // Renderer type 12, no property block, material 0.
    IntermediateRenderer();
    // Drops the reference on the property block.
    ~IntermediateRenderer() override;

    // The renderer-layer allocation, so that the owning list's delete frees it alike.
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // A layer above 31 becomes 0; the renderer is visible from now on; the transform type is
    // classified from the matrix. Local bounds with a non-finite value give zero local and world
    // bounds.
    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID, int32_t layer, uint32_t castShadows,
        bool receiveShadows);
    // Holds one reference on the block (null clears it).
    void SetPropertyBlock(ShaderPropertySheet* block);

    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override;
    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    // The one material, whatever the index.
    int32_t GetMaterialID(int32_t) const override { return m_Material; }

private:
    int32_t m_Material;
    int32_t m_Layer;
};

// The "MeshIntermediateRenderer" pool (320-byte blocks, aligned to 16), from start-up to shutdown.
PoolAllocator* GetMeshIntermediateRendererPool();
