#include "Runtime/Shaders/ShaderRuntime.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Threads/Thread.h"

namespace ShaderLab
{
namespace
{
// Keyword indices of the shadow variants.
constexpr ShaderKeyword kShadowKeywords[] = {5, 6, 7};
// The family of each light mode, -1 for none.
constexpr int32_t kLightModeFamily[kShaderLightModeCount] = {-1, 0, 1, 1, 2, 2, 3, 3, -1, -1, 4, -1, 5, -1, -1};
constexpr int32_t kLightModeAlways = 0;
constexpr int32_t kLightModeForwardBase = 4;
constexpr int32_t kLightModeForwardAdd = 5;
constexpr int32_t kLightModeShadowCaster = 8;
constexpr int32_t kLightModeDeferred = 10;
constexpr int32_t kUnnamedLightModeTag = 27; // "SRPDEFAULTUNLIT": a pass without "LIGHTMODE"

ShaderTagID FindTag(const dynamic_array<std::pair<ShaderTagID, ShaderTagID>>& tags, ShaderTagID tag)
{
    for (const auto& entry : tags)
        if (entry.first == tag)
            return entry.second;
    return ShaderTagID();
}

void SetTagIn(dynamic_array<std::pair<ShaderTagID, ShaderTagID>>& tags, ShaderTagID tag, ShaderTagID value)
{
    auto at = std::lower_bound(tags.begin(), tags.end(), tag, [](const auto& entry, ShaderTagID key) { return entry.first < key; });
    if (at != tags.end() && at->first == tag)
        at->second = value;
    else
        tags.insert(at, std::make_pair(tag, value));
}

void CopyTags(const SerializedTagMap& from, dynamic_array<std::pair<ShaderTagID, ShaderTagID>>& to)
{
    to.clear();
    for (const auto& entry : from.tags)
        SetTagIn(to, entry.first, entry.second);
}

// Upper-cased copy of a tag value's text contains the word.
bool TagTextContains(ShaderTagID value, const char* word)
{
    if (!value.IsValid())
        return false;
    basic_string text(GetShaderTagName(value), MemLabelIdentifier::TempAlloc);
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return std::strstr(text.c_str(), word) != nullptr;
}

bool EqualsUpper(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

basic_string& RenderPipelineTagText()
{
    static basic_string text(MemLabelIdentifier::Shader);
    return text;
}

// The queue of a sub-shader's or shader's "QUEUE" tag: -1 without one; an undefined text logs.
bool ReadQueueTag(ShaderTagID value, const Shader* owner, int32_t& queue)
{
    if (!value.IsValid())
        return false;
    int32_t parsed = 0;
    if (ParseRenderQueue(GetShaderTagName(value), parsed))
    {
        queue = parsed;
        return true;
    }
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, owner != nullptr ? owner->GetInstanceID() : 0,
        "Shader %s uses undefined Queue: '%s'", owner != nullptr ? owner->GetName() : "Unknown", GetShaderTagName(value));
    return false;
}
} // namespace

const basic_string& GetRenderPipelineTag()
{
    return RenderPipelineTagText();
}

void SetRenderPipelineTag(const char* text)
{
    RenderPipelineTagText().assign(text != nullptr ? text : "");
}

bool ParseRenderQueue(const char* text, int32_t& queue)
{
    struct QueueName
    {
        const char* name;
        int32_t value;
    };
    static const QueueName kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    if (text == nullptr)
        return false;
    char upper[64] = {};
    size_t length = 0;
    for (; text[length] != 0 && length + 1 < sizeof(upper); ++length)
        upper[length] = char(std::toupper(static_cast<unsigned char>(text[length])));
    if (text[length] != 0)
        return false;
    for (const QueueName& entry : kQueues)
    {
        const size_t nameLength = std::strlen(entry.name);
        if (std::strncmp(upper, entry.name, nameLength) != 0)
            continue;
        const char* rest = upper + nameLength;
        if (*rest == 0)
        {
            queue = entry.value;
            return true;
        }
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // At least one digit, nothing after the number.
        const char* digits = rest;
        while (*digits == ' ' || *digits == '\t' || *digits == '+' || *digits == '-')
            ++digits;
        if (end == rest || *end != 0 || !std::isdigit(static_cast<unsigned char>(*digits)) || offset > 1000000 || offset < -1000000)
            return false;
        queue = entry.value + int32_t(offset);
        return true;
    }
    return false;
}

int32_t GetPassLightMode(const dynamic_array<std::pair<ShaderTagID, ShaderTagID>>& tags, int32_t defaultMode)
{
    const ShaderTagID value = FindTag(tags, GetBuiltinShaderTags().lightMode);
    if (!value.IsValid())
        return defaultMode;
    for (int32_t mode = 0; mode < kShaderLightModeCount; ++mode)
        if (GetShaderLightModeTag(mode) == value)
            return mode;
    return 13;
}

// ---- Program

Program::Program(int32_t stage, int32_t gpuProgramID)
    : m_RefCount(1)
    , m_SubPrograms(MemLabelIdentifier::Shader)
    , m_Keywords(MemLabelIdentifier::Shader)
    , m_FailedKeywords(MemLabelIdentifier::DynamicArray)
    , m_GpuProgramID(gpuProgramID)
    , m_Stage(stage)
{
}

Program::~Program()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    for (SubProgram* subProgram : m_SubPrograms)
    {
        if (device != nullptr)
            device->DestroySubProgram(subProgram);
        KESTU_DELETE(subProgram, MemLabelIdentifier::Shader);
    }
}

void Program::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(this, MemLabelIdentifier::Shader);
}

void Program::AddSubProgram(SubProgram* subProgram)
{
    m_SubPrograms.push_back(subProgram);
    m_Keywords.push_back(subProgram->GetKeywords());
    m_HasSubPrograms = true;
    for (ShaderKeyword keyword : kShadowKeywords)
        if (subProgram->GetKeywords().IsEnabled(keyword))
            m_HasShadowVariants = true;
}

// ---- Pass

Pass::Pass(PassType type) : m_Type(type) {}

Pass::~Pass() = default;

void Pass::AddRef()
{
    Assert(Thread::CurrentThreadIsMainThread());
    ++m_RefCount;
}

void Pass::Release()
{
    Assert(Thread::CurrentThreadIsMainThread());
    if (--m_RefCount == 0)
        KESTU_DELETE(this, MemLabelIdentifier::Shader);
}

ShaderTagID Pass::GetTag(ShaderTagID tag) const
{
    return FindTag(m_Tags, tag);
}

void Pass::SetTag(ShaderTagID tag, ShaderTagID value)
{
    SetTagIn(m_Tags, tag, value);
}

void Pass::ResolveLightMode()
{
    m_LightMode = GetPassLightMode(m_Tags, 0);
    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    m_PassFlags = 0;
    if (TagTextContains(GetTag(tags.requireOptions), "SOFTVEGETATION"))
        m_PassFlags |= 1;
    if (TagTextContains(GetTag(tags.passFlags), "ONLYDIRECTIONAL"))
        m_PassFlags |= 2;
}

bool Pass::IsSupported() const
{
    switch (m_Type)
    {
        case kPassUse:
            return false;
        case kPassGrab:
            return GetGraphicsCaps().grabPassCount > 0;
        default:
            return m_State.programs[1] != nullptr && m_State.programs[2] != nullptr && m_State.IsSupported();
    }
}

ShaderState::ShaderState()
    : propertyNames(MemLabelIdentifier::DynamicArray)
    , failedKeywords(MemLabelIdentifier::DynamicArray)
    , m_StateObjects(MemLabelIdentifier::DynamicArray)
{
    for (StencilOpValues* ops : {&stencilOp, &stencilOpFront, &stencilOpBack})
        ops->compare = FloatValue(8.0f);
}

ShaderState::~ShaderState()
{
    for (Program*& program : programs)
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
}

// ---- Building

Program* BuildProgram(const SerializedProgram& serialized, int32_t stage, int32_t gpuProgramID, GpuProgramNameList* passNames, Shader& owner)
{
    Program* program = KESTU_NEW(Program, MemLabelIdentifier::Shader, stage, gpuProgramID);
    for (const SerializedSubProgram& record : serialized.m_SubPrograms)
        if (SubProgram* subProgram = CreateSubProgram(record, passNames, &owner))
            program->AddSubProgram(subProgram);
    return program;
}

Pass* BuildPass(const SerializedPass& serialized, Shader& owner)
{
    const BuiltinShaderTags& builtin = GetBuiltinShaderTags();
    if (!GetGraphicsCaps().hasDeferredShading && serialized.m_State.m_Tags.Get(builtin.lightMode) == GetShaderLightModeTag(kLightModeDeferred))
        return nullptr;
    Pass* pass = KESTU_NEW(Pass, MemLabelIdentifier::Shader, kPassNormal);
    dynamic_array<FastPropertyName> stencilNames(MemLabelIdentifier::TempAlloc);
    ConvertShaderState(serialized.m_State, pass->m_State, stencilNames);
    for (FastPropertyName name : stencilNames)
        pass->m_PropertyNames.push_back(name.index);
    CopyTags(serialized.m_State.m_Tags, pass->m_Tags);
    if (serialized.m_State.lighting && !pass->HasTag(builtin.lightMode))
        pass->SetTag(builtin.lightMode, builtin.vertex);
    pass->m_HasInstancingVariant = serialized.m_HasInstancingVariant;
    pass->m_HasProceduralInstancingVariant = serialized.m_HasProceduralInstancingVariant;
    pass->m_Name.assign(serialized.m_State.m_Name.c_str());
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        if ((serialized.m_ProgramMask & (1u << stage)) == 0)
            continue;
        Program* program = BuildProgram(serialized.m_Programs[stage], stage, serialized.m_State.gpuProgramID, &pass->m_PropertyNames, owner);
        if (program->HasSubPrograms())
        {
            program->AddRef();
            pass->m_State.programs[stage] = program;
        }
        else
            pass->m_State.incomplete = true;
        program->Release();
    }
    return pass;
}

Pass* BuildGrabPass(const SerializedPass& serialized)
{
    Pass* pass = KESTU_NEW(Pass, MemLabelIdentifier::Shader, kPassGrab);
    pass->m_Name.assign(serialized.m_Name.c_str());
    CopyTags(serialized.m_Tags, pass->m_Tags);
    if (!serialized.m_TextureName.empty())
        pass->m_GrabName = FastPropertyName(serialized.m_TextureName.c_str());
    return pass;
}

SubShader::SubShader(int32_t passCount)
{
    for (int32_t i = 0; i < passCount; ++i)
        m_Passes.push_back(KESTU_NEW(Pass, MemLabelIdentifier::Shader, kPassNormal));
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
}

ShaderTagID SubShader::GetTag(ShaderTagID tag) const
{
    return FindTag(m_Tags, tag);
}

void SubShader::SetTag(ShaderTagID tag, ShaderTagID value)
{
    SetTagIn(m_Tags, tag, value);
}

void SubShader::BuildLightModeTable()
{
    const ShaderTagID lightMode = GetBuiltinShaderTags().lightMode;
    int32_t largest = 0;
    for (const Pass* pass : m_Passes)
    {
        const ShaderTagID value = pass->GetTag(lightMode);
        largest = std::max(largest, value.IsValid() ? value.id : kUnnamedLightModeTag);
    }
    m_LightModeTable.clear();
    if (largest == 0)
        return;
    m_LightModeTable.resize_initialized(size_t(largest), int16_t(-1));
    for (size_t i = m_Passes.size(); i-- > 0;)
    {
        const ShaderTagID value = m_Passes[i]->GetTag(lightMode);
        m_LightModeTable[size_t((value.IsValid() ? value.id : kUnnamedLightModeTag) - 1)] = int16_t(i);
    }
}

SubShader* SubShader::CopyForFallback() const
{
    SubShader* copy = KESTU_NEW(SubShader, MemLabelIdentifier::Shader);
    for (Pass* pass : m_Passes)
    {
        pass->AddRef();
        copy->m_Passes.push_back(pass);
    }
    copy->m_LightModeTable = m_LightModeTable;
    copy->m_Tags = m_Tags;
    copy->m_LOD = m_LOD;
    copy->m_CastsShadows = m_CastsShadows;
    copy->m_ShadowCasterPass = m_ShadowCasterPass;
    copy->m_PerDrawLayout = m_PerDrawLayout;
    copy->m_FromFallback = true;
    return copy;
}

void SubShader::RemovePassAt(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
}

bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    if (!m_Passes.empty())
    {
        uint32_t removedModes = 0;
        uint32_t removedFamilies = 0;
        bool removed = false;
        for (size_t i = 0; i < m_Passes.size();)
        {
            Pass* pass = m_Passes[i];
            pass->ResolveLightMode();
            if (pass->IsSupported())
            {
                ++i;
                continue;
            }
            const ShaderTagID value = pass->GetTag(tags.lightMode);
            if (!value.IsValid() || value == tags.vertex || value == tags.vertexLM || value == tags.vertexLMRGBM)
                return false;
            const int32_t mode = pass->GetLightMode();
            removedModes |= 1u << mode;
            if (kLightModeFamily[mode] >= 0)
                removedFamilies |= 1u << kLightModeFamily[mode];
            RemovePassAt(i);
            removed = true;
        }
        if (removed)
        {
            for (size_t i = 0; i < m_Passes.size();)
            {
                const int32_t mode = m_Passes[i]->GetLightMode();
                const int32_t family = kLightModeFamily[mode];
                if ((removedModes & (1u << mode)) != 0 || (family >= 0 && (removedFamilies & (1u << family)) != 0))
                    RemovePassAt(i);
                else
                    ++i;
            }
            BuildLightModeTable();
            const int32_t entry = tags.shadowCaster.id - 1;
            m_ShadowCasterPass = entry >= 0 && size_t(entry) < m_LightModeTable.size() ? m_LightModeTable[size_t(entry)] : -1;
        }
        if (m_Passes.size() == 1 && m_Passes[0]->GetType() == kPassGrab)
            RemovePassAt(0);
    }
    if (m_Passes.empty())
    {
        PrintConsoleLog("WARNING: Shader Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}

void SubShader::Resolve(const Shader* owner)
{
    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    m_FamilyMask = 0;
    m_ForwardAddShadows = false;
    m_LightingPass = false;
    bool always = false;
    m_ShadowCasterPass = -1;
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        const Pass* pass = m_Passes[i];
        const int32_t mode = pass->GetLightMode();
        if (kLightModeFamily[mode] >= 0)
            m_FamilyMask |= 1u << kLightModeFamily[mode];
        m_LightingPass |= (m_FamilyMask & 0b1101u) != 0;
        if (mode == kLightModeAlways)
            always = true;
        else if (mode == kLightModeForwardBase && (pass->GetPassFlags() & 2) != 0)
            m_ForwardBaseOnlyDirectional = true;
        else if (mode == kLightModeForwardAdd)
        {
            m_HasForwardAdd = true;
            bool shadows = pass->HasTag(tags.shadowSupport);
            for (const Program* program : pass->GetState().programs)
                shadows |= program != nullptr && program->HasShadowVariants();
            m_ForwardAddShadows |= shadows;
        }
        if (m_ShadowCasterPass < 0 && mode == kLightModeShadowCaster)
            m_ShadowCasterPass = int32_t(i);
    }
    if (m_FamilyMask == 0 && always)
        m_FamilyMask = 0b101u;
    if (GetTag(tags.forceNoShadowCasting) == tags.trueValue)
        m_CastsShadows = false;
    m_Queue = -1;
    ReadQueueTag(GetTag(tags.queue), owner, m_Queue);
}

SubShader* BuildSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader& owner)
{
    SubShader* subShader = KESTU_NEW(SubShader, MemLabelIdentifier::Shader);
    subShader->m_Passes.reserve(serialized.m_Passes.size());
    for (const SerializedPass& serializedPass : serialized.m_Passes)
    {
        if (serializedPass.m_Type == kSerializedPassNormal)
        {
            if (Pass* pass = BuildPass(serializedPass, owner))
                subShader->m_Passes.push_back(pass);
        }
        else if (serializedPass.m_Type == kSerializedPassGrab)
            subShader->m_Passes.push_back(BuildGrabPass(serializedPass));
        else if (serializedPass.m_Type == kSerializedPassUse)
        {
            const char* useName = serializedPass.m_UseName.c_str();
            const char* slash = std::strrchr(useName, '/');
            bool added = false;
            if (slash != nullptr && slash != useName)
            {
                // Shader names are bounded: a longer one is cut, never overrun.
                char shaderName[256] = {};
                const size_t length = std::min(size_t(slash - useName), sizeof(shaderName) - 1);
                std::memcpy(shaderName, useName, length);
                Shader* used = FindShaderByName(shaderName, dependencies, baked);
                RuntimeShader* runtime = used != nullptr ? used->GetShaderLabShader() : nullptr;
                if (runtime != nullptr && runtime->GetSubShaderCount() > 0)
                {
                    const SubShader* first = runtime->GetSubShader(0);
                    for (int32_t i = 0; i < first->GetPassCount(); ++i)
                    {
                        Pass* pass = first->GetPass(i);
                        if (EqualsUpper(pass->GetName().c_str(), slash + 1))
                        {
                            pass->AddRef();
                            subShader->m_Passes.push_back(pass);
                            added = true;
                        }
                    }
                }
            }
            if (!added)
            {
                KESTU_DELETE(subShader, MemLabelIdentifier::Shader);
                return nullptr;
            }
        }
    }
    CopyTags(serialized.m_Tags, subShader->m_Tags);
    subShader->m_LOD = serialized.m_LOD;
    subShader->BuildLightModeTable();
    return subShader;
}

// ---- The run-time shader

RuntimeShader::RuntimeShader() = default;

RuntimeShader::~RuntimeShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    FreeRemovedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        KESTU_DELETE(subShader, MemLabelIdentifier::Shader);
}

void RuntimeShader::FreeRemovedSubShaders()
{
    for (SubShader* subShader : m_RemovedSubShaders)
        KESTU_DELETE(subShader, MemLabelIdentifier::Shader);
    m_RemovedSubShaders.clear();
}

void RuntimeShader::AddSubShader(SubShader* subShader)
{
    m_SubShaders.push_back(subShader);
}

const SubShader* RuntimeShader::GetActiveSubShader() const
{
    if (m_ActiveSubShader < 0 || size_t(m_ActiveSubShader) >= m_SubShaders.size())
        return nullptr;
    return m_SubShaders[size_t(m_ActiveSubShader)];
}

SubShader* RuntimeShader::GetActiveSubShader()
{
    return const_cast<SubShader*>(static_cast<const RuntimeShader*>(this)->GetActiveSubShader());
}

int32_t RuntimeShader::GetSubShaderQueue(int32_t index) const
{
    if (index < 0 || index >= GetSubShaderCount())
        return m_Queue;
    const int32_t queue = m_SubShaders[size_t(index)]->GetQueue();
    return queue == -1 ? m_Queue : queue;
}

int32_t RuntimeShader::FindSubShaderWithTag(ShaderTagID tag, ShaderTagID value) const
{
    for (size_t i = 0; i < m_SubShaders.size(); ++i)
        if (m_SubShaders[i]->GetTag(tag) == value)
            return int32_t(i);
    return -1;
}

ShaderTagID RuntimeShader::GetTag(ShaderTagID tag, bool activeOnly) const
{
    if (activeOnly)
    {
        const SubShader* active = GetActiveSubShader();
        return active != nullptr ? active->GetTag(tag) : ShaderTagID();
    }
    for (const SubShader* subShader : m_SubShaders)
        if (subShader->GetTag(tag).IsValid())
            return subShader->GetTag(tag);
    return ShaderTagID();
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->RemoveUnsupportedPasses(m_Name.c_str()))
            continue;
        m_RemovedSubShaders.push_back(m_SubShaders[i]);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}

void RuntimeShader::ResolveActiveSubShader(const Shader* owner)
{
    m_AnyLighting = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->Resolve(owner);
        m_AnyLighting |= subShader->HasLightingPass();
    }
    const int32_t limit = m_MaximumLOD == -1 ? GetGlobalMaximumShaderLOD() : m_MaximumLOD;
    const ShaderTagID pipelineTag = GetBuiltinShaderTags().renderPipeline;
    m_ActiveSubShader = -1;
    for (int32_t family = 0; family < kPassFamilyCount; ++family)
    {
        m_FamilySubShaders[family] = -1;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
        {
            const SubShader* subShader = m_SubShaders[i];
            if (subShader->GetPassCount() == 0 || subShader->GetLOD() > limit)
                continue;
            const ShaderTagID pipeline = subShader->GetTag(pipelineTag);
            if (pipeline.IsValid() && std::strcmp(GetShaderTagName(pipeline), GetRenderPipelineTag().c_str()) != 0)
                continue;
            if (m_ActiveSubShader < 0)
                m_ActiveSubShader = int32_t(i);
            if ((subShader->GetFamilyMask() & (1u << family)) != 0)
            {
                m_FamilySubShaders[family] = int32_t(i);
                break;
            }
        }
    }
    for (int32_t family = 0; family < kPassFamilyCount; ++family)
    {
        if (family == 1 || m_FamilySubShaders[family] < 0)
            continue;
        for (int32_t earlier = 0; earlier < family; ++earlier)
            if (m_FamilySubShaders[earlier] >= 0 && m_FamilySubShaders[earlier] < m_FamilySubShaders[family])
            {
                m_FamilySubShaders[family] = -1;
                break;
            }
    }
    if (m_ActiveSubShader < 0)
        m_ActiveSubShader = 0;
    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    const SubShader* active = GetActiveSubShader();
    m_Queue = 2000;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    if (active == nullptr)
        return;
    ReadQueueTag(active->GetTag(tags.queue), owner, m_Queue);
    m_IgnoreProjector = active->GetTag(tags.ignoreProjector) == tags.trueValue;
    const ShaderTagID batching = active->GetTag(tags.disableBatching);
    m_DisableBatching = batching == tags.trueValue ? 1 : batching == tags.lodFading ? 2 : 0;
}

void RuntimeShader::EnsureStateObjects(int32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    for (SubShader* subShader : m_SubShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            if (subShader->GetPass(i)->GetType() == kPassNormal)
                subShader->GetPass(i)->GetState().EnsureStateObjects(key, local, global);
}

RuntimeShader* BuildRuntimeShader(const SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader& owner)
{
    if (!baked)
        dependencies.clear();
    RuntimeShader* shader = KESTU_NEW(RuntimeShader, MemLabelIdentifier::Shader);
    if (!serialized.m_FallbackName.empty() && serialized.m_FallbackName != serialized.m_Name)
        shader->m_FallbackName.assign(serialized.m_FallbackName.c_str());
    shader->m_Name.assign(serialized.m_Name.c_str());
    shader->m_CustomEditorName.assign(serialized.m_CustomEditorName.c_str());
    for (const SerializedShaderDependency& dependency : serialized.m_Dependencies)
        shader->m_Dependencies.push_back(std::make_pair(basic_string(dependency.from.c_str(), MemLabelIdentifier::Shader),
            basic_string(dependency.to.c_str(), MemLabelIdentifier::Shader)));

    ShaderPropertySheet* defaults = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    shader->m_DefaultProperties = defaults;
    for (const SerializedProperty& property : serialized.m_PropInfo.m_Props)
    {
        const FastPropertyName name(property.m_Name.c_str());
        const bool gamma = (property.m_Flags & kSerializedPropertyFlagGamma) != 0;
        const Vector4f value(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2], property.m_DefValue[3]);
        switch (property.m_Type)
        {
            case kSerializedPropertyFloat:
            case kSerializedPropertyRange:
                defaults->SetFloat(name, property.m_DefValue[0], gamma ? kShaderPropertyFlagColor : kShaderPropertyFlagNone);
                break;
            case kSerializedPropertyColor:
                defaults->SetVector(name, value,
                    ((property.m_Flags & kSerializedPropertyFlagNotGamma) == 0 || gamma) ? kShaderPropertyFlagColor : kShaderPropertyFlagNone);
                break;
            case kSerializedPropertyVector:
                defaults->SetVector(name, value, gamma ? kShaderPropertyFlagColor : kShaderPropertyFlagNone);
                break;
            case kSerializedPropertyTexture:
            {
                // Nothing bound; an unset property samples the built-in texture its default names.
                ShaderTextureValue texture;
                texture.binding.dimension = property.m_DefTexture.m_TexDim;
                texture.defaultName = FastPropertyName(property.m_DefTexture.m_DefaultName.c_str());
                defaults->SetTextureValue(name, texture);
                break;
            }
            default:
                break;
        }
    }

    for (const SerializedSubShader& serializedSubShader : serialized.m_SubShaders)
        if (SubShader* subShader = BuildSubShader(serializedSubShader, dependencies, baked, owner))
            shader->m_SubShaders.push_back(subShader);

    if (!shader->m_FallbackName.empty())
    {
        Shader* fallback = FindShaderByName(shader->m_FallbackName.c_str(), dependencies, baked);
        const RuntimeShader* fallbackRuntime = fallback != nullptr ? fallback->GetShaderLabShader() : nullptr;
        if (fallbackRuntime != nullptr)
        {
            for (const SubShader* subShader : fallbackRuntime->m_SubShaders)
                shader->m_SubShaders.push_back(subShader->CopyForFallback());
        }
        else if (fallback != nullptr)
            PrintConsoleLog("Shader '%s': failed to set fallback shader '%s'\n", serialized.m_Name.c_str(), shader->m_FallbackName.c_str());
        else
            PrintConsoleLog("Shader '%s': fallback shader '%s' not found\n", serialized.m_Name.c_str(), shader->m_FallbackName.c_str());
    }
    for (const SerializedShaderDependency& dependency : serialized.m_Dependencies)
        if (FindShaderByName(dependency.to.c_str(), dependencies, baked) == nullptr)
            PrintConsoleLog("Shader '%s': dependency '%s' shader '%s' not found\n", serialized.m_Name.c_str(), dependency.from.c_str(),
                dependency.to.c_str());

    shader->RemoveUnsupportedSubShaders();
    shader->FreeRemovedSubShaders();
    for (SubShader* subShader : shader->m_SubShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            if (subShader->GetPass(i)->GetType() == kPassNormal)
                subShader->GetPass(i)->GetState().BindToProperties(*defaults, shader->m_UsedPropertyNames);

    if (shader->m_SubShaders.empty())
    {
        if (!serialized.m_DisableNoSubshadersMessage)
            PrintConsoleLog("ERROR: Shader %s shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n",
                serialized.m_Name.c_str());
        KESTU_DELETE(shader, MemLabelIdentifier::Shader);
        return nullptr;
    }
    shader->ResolveActiveSubShader(&owner);
    return shader;
}
} // namespace ShaderLab
