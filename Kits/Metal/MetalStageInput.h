// Stage input of compute pipelines in the software Metal device: where a kernel's [[stage_in]]
// attributes come from (attributes and buffer layouts, as a vertex descriptor has them, stepping
// by thread position in the grid). Kept by the pipeline state for inspection; no kernel runs.
#pragma once
#include "Kits/Metal/Metal.h"

// How a stage-input buffer layout advances: 0 once, 5 by the thread's x position in the grid,
// 7 by the index found at that position in the index buffer.
enum MTLStepFunction : NSUInteger
{
    MTLStepFunctionConstant = 0,
    MTLStepFunctionPerVertex = 1,
    MTLStepFunctionPerInstance = 2,
    MTLStepFunctionPerPatch = 3,
    MTLStepFunctionPerPatchControlPoint = 4,
    MTLStepFunctionThreadPositionInGridX = 5,
    MTLStepFunctionThreadPositionInGridY = 6,
    MTLStepFunctionThreadPositionInGridXIndexed = 7,
    MTLStepFunctionThreadPositionInGridYIndexed = 8,
};

// 31 attributes (format 0: none) and 31 layouts (stride 0: none), an index type (0 16-bit,
// 1 32-bit) and the buffer index of the index buffer.
class MTLStageInputOutputDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLStageInputOutputDescriptor, NSObject)

public:
    static constexpr NSUInteger kSlotCount = 31;
    struct Attribute
    {
        NSUInteger format = 0;
        NSUInteger offset = 0;
        NSUInteger bufferIndex = 0;
    };
    struct Layout
    {
        NSUInteger stride = 0;
        MTLStepFunction stepFunction = MTLStepFunctionThreadPositionInGridX;
        NSUInteger stepRate = 1;
    };
    static kits::Ref<MTLStageInputOutputDescriptor> stageInputOutputDescriptor();
    Attribute attributes[kSlotCount];
    Layout layouts[kSlotCount];
    NSUInteger indexType = 0;
    NSUInteger indexBufferIndex = 0;
};
