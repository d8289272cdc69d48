#include "Runtime/Shaders/SubProgram.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/BinaryProgramData.h"
#include "Runtime/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/ShaderProperties/StereoConstantBufferKeys.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FormatString.h"

namespace ShaderLab
{
namespace
{
constexpr int32_t kVertexInputMinimum = 13;
// Serialized types with a vertex-input table: the two Metal stages and the one after them.
constexpr int32_t kFirstInputTableType = 23;
constexpr int32_t kLastInputTableType = 25;

int32_t CurrentRenderer()
{
    return IsGfxDeviceCreated() ? int32_t(GetGfxDevice()->GetRenderer()) : int32_t(kGfxRendererNull);
}

const char* ShaderNameOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetName() : "<unknown shader>";
}

int32_t InstanceIDOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

void FillVertexInputs(const SerializedSubProgram& record, int32_t programType, SubProgram& subProgram)
{
    const dynamic_array<ShaderBindChannel>& bindings = record.m_Channels.m_Channels;
    if (programType < kFirstInputTableType || programType > kLastInputTableType)
        return;
    int32_t minimum = kVertexInputMinimum;
    for (const ShaderBindChannel& binding : bindings)
    {
        if (binding.target < minimum)
        {
            DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, 0,
                "Encountered vertex attr %d (expecting minimum to be %d). Assuming old AssetBundle and renumbering shader input bindings.",
                binding.target, kVertexInputMinimum);
            minimum = binding.target;
        }
    }
    int32_t* inputs = subProgram.GetVertexInputs();
    for (const ShaderBindChannel& binding : bindings)
    {
        // Targets come from the file: subtract in 64 bits so hostile values cannot overflow.
        const int64_t slot = record.m_ChannelsConverted && binding.source == 2 ? 2 : int64_t(binding.target) - int64_t(minimum);
        // The channel comes from the file: only the table's own channels are written.
        if (binding.source >= 0 && binding.source < kGpuProgramChannelCount && slot >= 0 && slot <= 15)
            inputs[binding.source] = int32_t(slot);
    }
}

uint32_t ComputeSourceMap(const SerializedSubProgram& record, int32_t renderer)
{
    if (renderer == 2 || renderer == 14 || renderer == 19 || renderer == 23)
    {
        ParserBindChannels channels = record.m_Channels;
        if (record.m_ChannelsConverted)
            for (ShaderBindChannel& binding : channels.m_Channels)
                if (binding.source == 2)
                    binding.target = 2;
        return channels.GetSourceMask();
    }
    return record.m_Channels.m_SourceMap;
}

struct StereoBufferName
{
    StereoConstantBuffer buffer;
    const char* name;
};

const StereoBufferName kStereoBuffers[] = {
    {kStereoGlobals, "KestuStereoGlobals"},
    {kStereoEyeIndex, "KestuStereoEyeIndex"},
    {kStereoEyeIndices, "KestuStereoEyeIndices"},
    {kStereoDrawCallInfo, "KestuDrawCallInfo"},
};

// The built-in stereo buffers are recognised on the renderers that fill them; a name match of
// another size is an ordinary buffer.
void ClassifyStereoBuffers(GpuProgramParameters& parameters, int32_t renderer, const Shader* shader)
{
    if (renderer != 2 && renderer != 13 && renderer != kGfxRendererMetal)
        return;
    for (GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        for (const StereoBufferName& stereo : kStereoBuffers)
        {
            const uint64_t key = GetStereoConstantBufferKey(stereo.buffer);
            if (key == 0 || uint32_t(key) != uint32_t(buffer.name.index))
                continue;
            const uint32_t expected = uint32_t(key >> 32);
            if (buffer.size == expected)
                buffer.kind = kConstantBufferBuiltin;
            else
            {
                buffer.kind = kConstantBufferGathered;
                DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, InstanceIDOf(shader),
                    "Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.", stereo.name,
                    int32_t(expected), int32_t(buffer.size), ShaderNameOf(shader));
            }
        }
    }
}

bool WithinLimit(size_t count, uint32_t limit, const char* format, const Shader* shader)
{
    if (count <= limit)
        return true;
    LogMessageOnce(FormatString(format, ShaderNameOf(shader), int32_t(count), int32_t(limit)), kLogModeWarning, InstanceIDOf(shader));
    return false;
}

SubProgram* CreateFromRecord(const SerializedSubProgram& record, GpuProgramNameList* passNames, const Shader* shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (record.m_ShaderHardwareTier >= 0 && record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    uint32_t requirements = uint32_t(record.m_ShaderRequirements);
    if (record.m_ChannelsConverted)
        requirements = (requirements & ~0x14u) | ((requirements >> 1) & 0xCu);
    if ((requirements & ~caps.shaderCaps) != 0)
        return nullptr;

    if (record.m_BlobIndex != 0xFFFFFFFFu)
    {
        if (record.m_GpuProgramType != 0 && !CheckGpuProgramTypeUsable(record.m_GpuProgramType, shader))
            return nullptr;
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        if (shader != nullptr && shader->FindBinaryProgramData(record.m_BlobIndex, entry, length))
        {
            const int32_t type = GetBinaryProgramType(entry, length);
            if (type == 0 || !CheckGpuProgramTypeUsable(type, shader))
                return nullptr;
            if (SerializedSubProgram* binary = ReadBinarySubProgram(entry, entry + length, nullptr))
            {
                if (record.m_ChannelsConverted)
                {
                    binary->m_Channels = record.m_Channels;
                    binary->m_ChannelsConverted = true;
                }
                SubProgram* made = CreateFromRecord(*binary, passNames, shader);
                KESTU_DELETE(binary, MemLabelIdentifier::Shader);
                return made;
            }
            DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, InstanceIDOf(shader), "Failed to load GpuProgram from binary shader data in '%s'.",
                ShaderNameOf(shader));
        }
        else if (CurrentRenderer() != kGfxRendererNull)
            DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, InstanceIDOf(shader), "Failed to find expected binary shader data in '%s'.",
                ShaderNameOf(shader));
    }

    if (!CheckGpuProgramTypeUsable(record.m_GpuProgramType, shader))
        return nullptr;
    const SerializedProgramParameters& parameters = record.m_Parameters;
    if (!WithinLimit(parameters.m_TextureParams.size(), caps.maxTextureUnits,
            "Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.", shader) ||
        !WithinLimit(parameters.m_UAVParams.size(), caps.maxRandomWriteTargets,
            "Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.", shader))
        return nullptr;

    SubProgram* subProgram = KESTU_NEW(SubProgram, MemLabelIdentifier::Shader, ShaderNameOf(shader), record.m_GpuProgramType, record.m_KeywordSet, passNames);
    subProgram->GetCode() = record.m_Code;
    FillVertexInputs(record, record.m_GpuProgramType, *subProgram);
    const int32_t renderer = CurrentRenderer();
    if (subProgram->GetSourceMap() == -1)
        subProgram->SetSourceMap(int32_t(ComputeSourceMap(record, renderer)));

    GpuProgramParameters& programParameters = subProgram->GetParameters();
    AddSerializedProgramParameters(parameters, programParameters, passNames);
    ClassifyStereoBuffers(programParameters, renderer, shader);
    if (IsGfxDeviceCreated())
        for (const GpuProgramConstantBuffer& buffer : programParameters.GetConstantBuffers())
            GetGfxDevice()->UpdateConstantBuffer(buffer.name.index, nullptr, int32_t(buffer.size));
    return subProgram;
}

// Keeps the pass's list ascending and without repeats.
void AddPassNames(GpuProgramNameList& names, const dynamic_array<int32_t>& collected)
{
    for (int32_t name : collected)
    {
        auto at = std::lower_bound(names.begin(), names.end(), name);
        if (at == names.end() || *at != name)
            names.insert(at, name);
    }
}
} // namespace

SubProgram::SubProgram(const char* name, int32_t programType, const ShaderKeywordSet& keywords, GpuProgramNameList* passNames)
    : m_Parameters(KESTU_NEW(GpuProgramParameters, MemLabelIdentifier::Shader))
    , m_SourceMap(-1)
    , m_GpuProgram(nullptr)
    , m_Keywords(keywords)
    , m_ProgramType(programType)
    , m_Code(MemLabelIdentifier::Shader)
    , m_Name(name, MemLabelIdentifier::Shader)
    , m_PassNames(passNames)
{
    std::fill(std::begin(m_VertexInputs), std::end(m_VertexInputs), -1);
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr && IsGfxDeviceCreated())
        GetGfxDevice()->DestroyGpuProgram(m_GpuProgram);
    KESTU_DELETE(m_Parameters, MemLabelIdentifier::Shader);
}

void SubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram != nullptr || !IsGfxDeviceCreated())
        return;
    // Without a lock: the only callers are on the main thread.
    Assert(Thread::CurrentThreadIsMainThread());
    GfxDevice& device = *GetGfxDevice();
    const dynamic_array<uint8_t> code(m_Code);
    const basic_string name(m_Name);
    dynamic_array<int32_t> collected(MemLabelIdentifier::TempAlloc);
    CreateGpuProgramOutput output;
    output.currentParameters = *m_Parameters;
    output.workList = &collected;
    output.shaderName = name.c_str();
    output.vertexInputMask = m_SourceMap;
    std::memcpy(output.channelMap, m_VertexInputs, sizeof(output.channelMap));
    GpuProgram* program = device.CreateGpuProgram(m_ProgramType, code.data(), code.size(), &output);
    if (program != nullptr)
    {
        if (program->IsSupported())
            device.SetGpuProgramName(program, name.c_str());
        std::memcpy(program->m_ChannelMap, m_VertexInputs, sizeof(program->m_ChannelMap));
    }
    if (m_GpuProgram != nullptr)
    {
        // Another caller made one while the device worked.
        device.DestroyGpuProgram(program);
        return;
    }
    // A refused program is kept too: the code is not tried again.
    m_GpuProgram = program;
    if (m_PassNames != nullptr)
        AddPassNames(*m_PassNames, collected);
    if (output.parameters != nullptr)
        *m_Parameters = *output.parameters;
    if (output.vertexInputMask != -1)
        m_SourceMap = output.vertexInputMask;
    m_Code.free_storage();
    m_Name = basic_string(MemLabelIdentifier::Shader);
}

SubProgram* CreateSubProgram(const SerializedSubProgram& record, GpuProgramNameList* passNames, const Shader* shader)
{
    return CreateFromRecord(record, passNames, shader);
}

bool CheckGpuProgramTypeUsable(int32_t programType, const Shader*)
{
    return !ShouldSkipGpuProgramType(programType);
}
} // namespace ShaderLab
