// The Metal program of one stage, made from a compiled sub-program's blob: Metal source text, its
// entry point's name and the tessellation settings of the blob's header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgram.h"

// The blob's header: "0xf00dcafe", then the words below (the kernel buffer base from version 2 on).
// A legacy blob has no magic: its first word is the source offset and the name starts at 4.
struct GpuProgramHeaderMetal
{
    static constexpr uint32_t kMagic = 0xf00dcafe;
    uint32_t magic = kMagic;
    uint32_t nameOffset = 36;
    uint32_t version = 2;
    uint32_t sourceOffset = 0;
    uint32_t tessellationPartitionMode = 0;
    uint32_t tessellationOutputWinding = 0;
    uint32_t maxTessellationFactor = 0;
    uint32_t patchesPerThreadGroup = 0;
    uint32_t kernelBufferBase = 0;
};

// The attachment remap key outside sub-passes: every input and output at its
// own index.
constexpr uint64_t kMetalNoRemapKey = 0x0123456701234567ull;

struct PipelineCacheMetal;

class GpuProgramMetal : public GpuProgram
{
public:
    // Reads the blob and compiles its source for the no-remap key; a program
    // whose blob has no source or whose entry function cannot be made is not
    // supported.
    GpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize);
    // A program without source (CreateFromMetalSource gives it one).
    explicit GpuProgramMetal(int32_t stage);
    ~GpuProgramMetal() override;

    const std::vector<uint8_t>& GetCode() const { return m_Code; }
    const GpuProgramHeaderMetal& GetHeader() const { return m_Header; }
    // Empty for a blob without (readable) source.
    const std::string& GetSourceText() const { return m_SourceText; }
    const std::string& GetEntryName() const { return m_EntryName; }
    bool HasSource() const { return m_HasSource; }
    // 1 vertex, 2 fragment.
    int32_t GetStage() const { return m_Kind; }

    // Sets the source and entry name and makes the no-remap function; false (and
    // the program not supported) when it cannot be made.
    bool CreateFromSource(int32_t stage, const char* entryName, const char* source, size_t length);
    // The entry function of the remap key (the program keeps it), compiled on
    // first request; null when compiling or the entry point failed (tried again
    // on the next request). The pipeline cache's creation serialises the calls
    // for one vertex program.
    void* GetFunction(uint64_t remapKey);
    // The tessellation kernel "patchKernel" of a tessellated vertex program, or
    // null.
    void* GetPatchKernel() const { return m_PatchKernel; }

    // The debug name (pipeline label and error messages); empty for none.
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    const std::string& GetName() const { return m_Name; }
    PipelineCacheMetal& GetPipelines() { return *m_Pipelines; }

    // From the entry function's patch type (0 none); hasPatchKernel is also the
    // tessellation factor step function (1 per patch). The strides are the vertex
    // descriptor's.
    uint64_t m_HasPatchKernel = 0;
    uint64_t m_PatchType = 0;
    uint64_t m_PatchControlPointCount = 0;
    uint32_t m_ControlPointStride = 0;
    uint32_t m_PatchDataStride = 0;
    // How a tessellated program draws: 0 solid, 1 wireframe, 2 solid with a wireframe overlay.
    uint32_t m_WireframeMode = 0;
    // Distinct for every program of the process (pipelines are found by it, not by address).
    const uint32_t m_Serial;

private:
    void ReadBlob();

    std::vector<uint8_t> m_Code;
    GpuProgramHeaderMetal m_Header;
    std::string m_SourceText;
    std::string m_EntryName;
    std::string m_Name;
    bool m_HasSource = false;
    // Owned functions by remap key (a few per program).
    dynamic_array<std::pair<uint64_t, void*>> m_Functions;
    void* m_PatchKernel = nullptr;
    PipelineCacheMetal* m_Pipelines = nullptr;
};

// A vertex (type 23) or fragment (type 24) program, label GfxDevice; null for any other type.
GpuProgram* CreateGpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize);
// The device's own programs (stage 1 vertex, 2 fragment): true when the entry
// function was made.
bool CreateFromMetalSource(GpuProgramMetal& program, int32_t stage, const char* source, size_t length, const char* entryName);
// A new library (owned) of the source for the remap key, null when Metal
// refused it. Fast math unless the source says "KESTU_DISABLE_FASTMATH"; any
// key but the no-remap one puts the XLT_REMAP_I / XLT_REMAP_O defines in front.
// Compile messages go to the console with the source.
void* CompileMetalLibrary(const char* source, size_t length, uint64_t remapKey);
// The defines a remap key puts in front of the source: input nibbles, then
// output nibbles.
std::string GetRemapDefinesMetal(uint64_t remapKey);
// The library's function of the name (owned), or null with a console message.
void* GetMetalShaderEntryPoint(void* library, const char* name);
