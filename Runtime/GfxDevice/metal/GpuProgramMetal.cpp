#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/PipelinesMetal.h"
#include "Runtime/Logging/LogSystem.h"

namespace
{
uint32_t ReadWordMetal(const uint8_t* bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

std::atomic<uint32_t> s_ProgramSerialMetal{0};

void* CompileDeviceMetal()
{
    MetalProcessState& state = GetMetalProcessState();
    return state.device != nullptr ? state.device : GetMetalDevice();
}
} // namespace

GpuProgramMetal::GpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize)
    : m_Serial(s_ProgramSerialMetal.fetch_add(1, std::memory_order_relaxed) + 1)
    , m_Code(blob, blob + blobSize)
    , m_Functions(MemLabelIdentifier::GfxDevice)
    , m_Pipelines(CreatePipelineCacheMetal())
{
    m_Kind = programType == kShaderGpuProgramMetalVS ? 1 : 2;
    m_BackEnd = 2;
    ReadBlob();
    if (!m_HasSource || GetFunction(kMetalNoRemapKey) == nullptr)
        m_NotSupported = 1;
}

GpuProgramMetal::GpuProgramMetal(int32_t stage)
    : m_Serial(s_ProgramSerialMetal.fetch_add(1, std::memory_order_relaxed) + 1)
    , m_Functions(MemLabelIdentifier::GfxDevice)
    , m_Pipelines(CreatePipelineCacheMetal())
{
    m_Kind = stage == 1 ? 1 : 2;
    m_BackEnd = 2;
}

GpuProgramMetal::~GpuProgramMetal()
{
    DestroyPipelineCacheMetal(m_Pipelines);
    for (const std::pair<uint64_t, void*>& entry : m_Functions)
        ApiMetal::Release(entry.second);
    ApiMetal::Release(m_PatchKernel);
}

bool GpuProgramMetal::CreateFromSource(int32_t stage, const char* entryName, const char* source, size_t length)
{
    m_Kind = stage == 1 ? 1 : 2;
    m_SourceText.assign(source != nullptr ? source : "", source != nullptr ? length : 0);
    m_EntryName.assign(entryName != nullptr ? entryName : "");
    m_HasSource = source != nullptr;
    const bool made = m_HasSource && GetFunction(kMetalNoRemapKey) != nullptr;
    m_NotSupported = made ? 0 : 1;
    return made;
}

void* GpuProgramMetal::GetFunction(uint64_t remapKey)
{
    for (const std::pair<uint64_t, void*>& entry : m_Functions)
    {
        if (entry.first == remapKey)
            return entry.second;
    }
    if (!m_HasSource)
        return nullptr;
    void* library = CompileMetalLibrary(m_SourceText.c_str(), m_SourceText.size(), remapKey);
    if (library == nullptr)
        return nullptr;
    void* function = GetMetalShaderEntryPoint(library, m_EntryName.c_str());
    if (function != nullptr)
    {
        m_Functions.push_back(std::make_pair(remapKey, function));
        ApiMetal::FunctionInfo info;
        if (m_Kind == 1 && GetGraphicsCaps().metal.hasGpuFamily3v2 && ApiMetal::GetFunctionInfo(function, info) && info.patchType != 0 && m_PatchType == 0)
        {
            m_PatchType = info.patchType;
            m_PatchControlPointCount = info.patchControlPointCount;
            if (m_Header.patchesPerThreadGroup == 0)
                m_Header.patchesPerThreadGroup = info.patchControlPointCount != 0 ? 32 / info.patchControlPointCount : 0;
            if (m_Header.maxTessellationFactor == 0)
                m_Header.maxTessellationFactor = 64;
            else if ((m_Header.maxTessellationFactor & 1) != 0)
                m_Header.maxTessellationFactor += 1;
            m_PatchKernel = ApiMetal::NewFunctionWithName(library, "patchKernel");
            m_HasPatchKernel = m_PatchKernel != nullptr ? 1 : 0;
        }
    }
    ApiMetal::Release(library);
    return function;
}

void GpuProgramMetal::ReadBlob()
{
    const size_t size = m_Code.size();
    const uint8_t* bytes = m_Code.data();
    if (size < 4)
        return;
    GpuProgramHeaderMetal header;
    if (ReadWordMetal(bytes, 0) == GpuProgramHeaderMetal::kMagic)
    {
        if (size < 32)
            return;
        header.nameOffset = ReadWordMetal(bytes, 4);
        header.version = ReadWordMetal(bytes, 8);
        header.sourceOffset = ReadWordMetal(bytes, 12);
        header.tessellationPartitionMode = ReadWordMetal(bytes, 16);
        header.tessellationOutputWinding = ReadWordMetal(bytes, 20);
        header.maxTessellationFactor = ReadWordMetal(bytes, 24);
        header.patchesPerThreadGroup = ReadWordMetal(bytes, 28);
        if (header.version >= 2)
        {
            if (size < 36)
                return;
            header.kernelBufferBase = ReadWordMetal(bytes, 32);
        }
    }
    else
    {
        header = GpuProgramHeaderMetal();
        header.nameOffset = 4;
        header.version = 0;
        header.sourceOffset = ReadWordMetal(bytes, 0);
    }
    // Offsets come from files: a name must end inside the blob and the source start in it.
    if (header.sourceOffset >= size || header.nameOffset >= size)
        return;
    const void* nameEnd = std::memchr(bytes + header.nameOffset, 0, size - header.nameOffset);
    if (nameEnd == nullptr)
        return;
    m_Header = header;
    m_EntryName.assign(reinterpret_cast<const char*>(bytes + header.nameOffset));
    m_SourceText.assign(reinterpret_cast<const char*>(bytes + header.sourceOffset), size - header.sourceOffset);
    m_HasSource = true;
}

GpuProgram* CreateGpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize)
{
    if (programType != kShaderGpuProgramMetalVS && programType != kShaderGpuProgramMetalFS)
        return nullptr;
    return KESTU_NEW(GpuProgramMetal, MemLabelIdentifier::GfxDevice, programType, blob, blobSize);
}

bool CreateFromMetalSource(GpuProgramMetal& program, int32_t stage, const char* source, size_t length, const char* entryName)
{
    return program.CreateFromSource(stage, entryName, source, length);
}

std::string GetRemapDefinesMetal(uint64_t remapKey)
{
    int32_t n[16];
    for (int32_t i = 0; i < 16; ++i)
        n[i] = int32_t((remapKey >> (4 * i)) & 0xf);
    char defines[160];
    std::snprintf(defines, sizeof(defines),
                  "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define "
                  "XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}",
                  n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14], n[15]);
    return defines;
}

void* CompileMetalLibrary(const char* source, size_t length, uint64_t remapKey)
{
    if (source == nullptr)
        return nullptr;
    const std::string_view text(source, length);
    const bool fastMath = text.find("KESTU_DISABLE_FASTMATH") == std::string_view::npos;
    std::string remapped;
    if (remapKey != kMetalNoRemapKey)
    {
        // The source is read up to its terminating NUL here.
        remapped = GetRemapDefinesMetal(remapKey) + "\n" + std::string(source, strnlen(source, length));
        source = remapped.c_str();
        length = remapped.size();
    }
    ApiMetal::ErrorText error;
    void* library = ApiMetal::NewLibraryWithSource(CompileDeviceMetal(), GetMetalDescriptorClass(kMetalCompileOptions), source, length, fastMath, error);
    if (error.present)
    {
        PrintConsole("%s\n%s\n\n", error.description, error.failureReason);
        PrintConsoleLines(std::string(source, length).c_str());
    }
    return library;
}

void* GetMetalShaderEntryPoint(void* library, const char* name)
{
    void* function = ApiMetal::NewFunctionWithName(library, name);
    if (function == nullptr)
        PrintConsole("Metal: Failed to get shader entry point '%s'\n", name != nullptr ? name : "");
    return function;
}
