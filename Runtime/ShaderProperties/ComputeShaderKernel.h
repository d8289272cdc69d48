// What a compute shader asset holds per target renderer, and what a device learns of a kernel:
// the variants, their kernels with the resources each binds by name, the constant-buffer
// layouts the kernels of a variant share, and the loose uniforms of programs that keep
// parameters outside constant buffers. Records of the shader asset (label Shader); the device
// fills a kernel's tables from its own reflection when the compiled data leaves them to it
// (UpdateComputeBindings).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

// A resource a kernel binds by name. The 64-bit value is the device's and never stored in
// files; all bits set means none (on OpenGL ES: the counter binding in the low and its byte
// offset in the high 32 bits, -1 each without a counter).
struct ComputeShaderResource
{
    static constexpr uint64_t kNoValue = ~uint64_t(0);

    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = -1;
    int32_t samplerBindPoint = -1;
    uint64_t value = kNoValue;
    // The texture dimension the kernel declares; -1 for none (buffers).
    int32_t texDimension = -1;

    // The value is the device's and stays out of files.
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(samplerBindPoint, "samplerBindPoint");
        transfer.Transfer(texDimension, "texDimension");
    }
};

// A sampler-state code the device understands, at its bind point.
struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0;
    int32_t bindPoint = -1;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

// A constant-buffer member. type: 0 float, 1 and 4 signed, 5 unsigned integer; arraySize 0 for a
// single value; rowCount above 1 for matrices (colCount columns of 16 bytes).
struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{MemLabelIdentifier::Shader};

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
        transfer.Align();
    }
};
typedef dynamic_array<ComputeShaderCB> ComputeShaderCBList;

struct ComputeShaderKernel
{
    FastPropertyName name;
    // The constant buffers the kernel uses, by name, at their bind points.
    dynamic_array<ComputeShaderResource> cbs{MemLabelIdentifier::Shader};
    // Sampled textures: bind point, sampler bind point and declared dimension.
    dynamic_array<ComputeShaderResource> textures{MemLabelIdentifier::Shader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{MemLabelIdentifier::Shader};
    // Buffers only read.
    dynamic_array<ComputeShaderResource> inBuffers{MemLabelIdentifier::Shader};
    // Random-write targets: buffers, or textures written as images.
    dynamic_array<ComputeShaderResource> outBuffers{MemLabelIdentifier::Shader};
    // The device's compiled program (OpenGL ES: the GLSL compute source text).
    dynamic_array<uint8_t> code{MemLabelIdentifier::Shader};
    uint32_t threadGroupSize[3] = {0, 0, 0};

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    // Files may hold more than three sizes: the first three are kept, the rest read and dropped.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cbs, "cbs");
        transfer.Align();
        transfer.Transfer(textures, "textures");
        transfer.Align();
        transfer.Transfer(builtinSamplers, "builtinSamplers");
        transfer.Align();
        transfer.Transfer(inBuffers, "inBuffers");
        transfer.Align();
        transfer.Transfer(outBuffers, "outBuffers");
        transfer.Align();
        transfer.Transfer(code, "code");
        transfer.Align();
        dynamic_array<uint32_t> sizes(MemLabelIdentifier::TempAlloc);
        sizes.assign(threadGroupSize, threadGroupSize + 3);
        transfer.TransferWithTypeString(sizes, "threadGroupSize", "staticvector");
        if (transfer.IsReading())
        {
            for (size_t i = 0; i < 3; ++i)
                threadGroupSize[i] = i < sizes.size() ? sizes[i] : 0;
        }
    }
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    // The API level, for the OpenGL ES renderers (8, 11, 17) only.
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{MemLabelIdentifier::Shader};
    ComputeShaderCBList constantBuffers{MemLabelIdentifier::Shader};
    // The kernels' tables came from the compiler: the device only corrects their bind points.
    bool resourcesResolved = false;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Align();
        transfer.Transfer(constantBuffers, "constantBuffers");
        transfer.Align();
        transfer.Transfer(resourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};

// A uniform of a program outside every constant buffer: the program's location, its type (0
// float, 1 signed, other unsigned), array size (1 for a single value) and shape: dimension1
// components per vector, dimension2 vectors (matrix columns; 1 for vectors).
struct ComputeProgramParam
{
    FastPropertyName name;
    int32_t location = -1;
    int32_t type = 0;
    int32_t arraySize = 1;
    int32_t dimension1 = 1;
    int32_t dimension2 = 1;
};
static_assert(sizeof(ComputeProgramParam) == 24, "a loose uniform entry is 24 bytes");
typedef dynamic_array<ComputeProgramParam> ComputeProgramParamList;
