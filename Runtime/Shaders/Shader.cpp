#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Material.h"
#include <algorithm>
#include <cstring>
#include <type_traits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/BinaryProgramData.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderCompilerPlatform.h"
#include "Runtime/Streaming/Decompressor.h"

IMPLEMENT_REGISTER_CLASS(Shader, 48);
IMPLEMENT_OBJECT_SERIALIZE(Shader)


namespace
{
Shader* s_ErrorShader = nullptr;
ShaderLab::RuntimeShader* s_SharedErrorRuntimeShader = nullptr;
Shader* s_ClearShader = nullptr;
bool s_ErrorShaderRequested = false;
int32_t s_GlobalMaximumShaderLOD = 2147483647;

dynamic_array<int32_t>& PendingErrorShaders()
{
    static dynamic_array<int32_t> list(MemLabelIdentifier::Shader);
    return list;
}

dynamic_array<int32_t>& PendingRecheckShaders()
{
    static dynamic_array<int32_t> list(MemLabelIdentifier::Shader);
    return list;
}

Shader* LoadBuiltinShader(const char* name)
{
    Object* object = GetBuiltinResourceManager().GetResource(TypeOf<Shader>(), basic_string(core::kBorrowText, name, MemLabelIdentifier::TempAlloc));
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}
} // namespace


Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_ParsedForm(KESTU_NEW(SerializedShader, MemLabelIdentifier::Shader))
    , m_ProgramData(MemLabelIdentifier::Shader)
    , m_Dependencies(MemLabelIdentifier::Shader)
    , m_NonModifiableTextures(MemLabelIdentifier::Shader)
    , m_ProgramBlobsToWrite(nullptr)
    , m_ShaderIsBaked(false)
    , m_NeedsParsing(false)
    , m_Shader(s_SharedErrorRuntimeShader)
{
    if (mode != ObjectCreationMode::Deferred)
        PostParse();
}

Shader::~Shader()
{
    ReleaseParsedForm();
    if (m_ProgramBlobsToWrite != nullptr)
        KESTU_DELETE(m_ProgramBlobsToWrite, MemLabelIdentifier::Shader);
    if (m_Shader != s_SharedErrorRuntimeShader)
        KESTU_DELETE(m_Shader, MemLabelIdentifier::Shader);
    // Other shaders may still use the shared form: it lives until the engine releases it.
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
}

void Shader::SetShaderLabShader(ShaderLab::RuntimeShader* shader)
{
    if (shader == m_Shader)
        return;
    if (m_Shader != s_SharedErrorRuntimeShader)
        KESTU_DELETE(m_Shader, MemLabelIdentifier::Shader);
    m_Shader = shader;
    if (s_ErrorShader == this)
        s_SharedErrorRuntimeShader = shader;
}

void Shader::PostLoadThreaded()
{
    if (m_Shader != s_SharedErrorRuntimeShader)
        return;
    m_Shader = nullptr;
    m_NeedsParsing = true;
}

void Shader::PostLoad(int32_t)
{
    if (!m_NeedsParsing && m_Shader != nullptr)
        return;
    ParseAndBuild();
    PostParse();
}

void Shader::ParseAndBuild()
{
    m_NeedsParsing = false;
    if (m_Shader != nullptr && m_Shader != s_SharedErrorRuntimeShader)
        KESTU_DELETE(m_Shader, MemLabelIdentifier::Shader);
    m_Shader = nullptr;
    if (m_ParsedForm != nullptr)
    {
        if (!m_ParsedForm->m_Name.empty())
            NamedObject::SetName(m_ParsedForm->m_Name.c_str());
        m_Shader = ShaderLab::BuildRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, *this);
    }
    ReleaseParsedForm();
    if (m_Shader == nullptr)
        m_Shader = s_SharedErrorRuntimeShader;
    ComputePerMaterialLayout();
}

ShaderLab::Pass* Shader::GetShadowCasterPass(int32_t* passIndex) const
{
    // Searched at each call: rechecks and fallbacks change the sub-shaders, and there are few.
    if (passIndex != nullptr)
        *passIndex = 0;
    if (m_Shader == nullptr)
        return nullptr;
    for (int32_t s = 0; s < m_Shader->GetSubShaderCount(); ++s)
    {
        const ShaderLab::SubShader* subShader = m_Shader->GetSubShader(s);
        const int32_t index = subShader->GetShadowCasterPass();
        if (index >= 0 && index < subShader->GetPassCount())
        {
            if (passIndex != nullptr)
                *passIndex = index;
            return subShader->GetPass(index);
        }
    }
    return nullptr;
}

ShaderLab::Pass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const
{
    passIndex = 0;
    if (m_Shader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_Shader->GetSubShaderCount())
        return nullptr;
    const ShaderLab::SubShader* subShader = m_Shader->GetSubShader(subShaderIndex);
    if (!subShader->CastsShadows())
        return nullptr;
    const int32_t own = subShader->GetShadowCasterPass();
    if (own >= 0 && own < subShader->GetPassCount())
    {
        passIndex = own;
        return subShader->GetPass(own);
    }
    return GetShadowCasterPass(&passIndex);
}

void Shader::PostParse()
{
    // The run-time form resolves its own active sub-shader when built; an unresolved one takes
    // the first.
    if (m_Shader != nullptr && m_Shader != s_SharedErrorRuntimeShader && m_Shader->GetActiveSubShaderIndex() < 0 && m_Shader->GetSubShaderCount() > 0)
        m_Shader->SetActiveSubShaderIndex(0);
}

void Shader::CleanupBeforeDestroy()
{
    // Materials built from this shader draw with the error shader from now on.
    Material::ReplaceDestroyedShader(this);
    if (m_Shader != s_SharedErrorRuntimeShader)
        KESTU_DELETE(m_Shader, MemLabelIdentifier::Shader);
    m_Shader = nullptr;
    ReleaseParsedForm();
    NamedObject::CleanupBeforeDestroy();
}

Shader* Shader::GetDefaultErrorShader()
{
    if (s_ErrorShader == nullptr && !s_ErrorShaderRequested)
    {
        // Asked once: without the built-in resources the engine runs on without it.
        s_ErrorShaderRequested = true;
        // Loading parsed it: its own form is the one every unusable shader shares.
        s_ErrorShader = LoadBuiltinShader("Internal-ErrorShader.shader");
        if (s_ErrorShader != nullptr)
            s_SharedErrorRuntimeShader = s_ErrorShader->m_Shader;
    }
    return s_ErrorShader;
}

Shader* Shader::GetDefaultErrorShaderIfLoaded()
{
    return s_ErrorShader;
}

Shader* Shader::GetInternalClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = LoadBuiltinShader("Internal-Clear.shader");
    return s_ClearShader;
}

ShaderLab::RuntimeShader* Shader::GetSharedErrorRuntimeShader()
{
    return s_SharedErrorRuntimeShader;
}

void Shader::ReleaseDefaultErrorShader()
{
    if (s_ErrorShader != nullptr && s_ErrorShader->m_Shader == s_SharedErrorRuntimeShader)
        s_ErrorShader->m_Shader = nullptr;
    KESTU_DELETE(s_SharedErrorRuntimeShader, MemLabelIdentifier::Shader);
    s_SharedErrorRuntimeShader = nullptr;
    s_ErrorShader = nullptr;
    s_ErrorShaderRequested = false;
    s_ClearShader = nullptr;
    ClearShaderErrorQueues();
}

int32_t GetGlobalMaximumShaderLOD()
{
    return s_GlobalMaximumShaderLOD;
}

void SetGlobalMaximumShaderLOD(int32_t lod)
{
    s_GlobalMaximumShaderLOD = lod;
}

void QueueShaderForErrorShader(const Shader* shader)
{
    PendingErrorShaders().push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void QueueShaderForRecheck(const Shader* shader)
{
    PendingRecheckShaders().push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

namespace
{
Shader* FindQueuedShader(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    if (object == nullptr || !object->Is<Shader>())
        return nullptr;
    Shader* shader = static_cast<Shader*>(object);
    return shader->GetShaderLabShaderFast() != Shader::GetSharedErrorRuntimeShader() ? shader : nullptr;
}
} // namespace

void ShaderHandleErrors()
{
    dynamic_array<int32_t>& errors = PendingErrorShaders();
    dynamic_array<int32_t>& rechecks = PendingRecheckShaders();
    if (errors.empty() && rechecks.empty())
        return;
    for (int32_t instanceID : rechecks)
    {
        Shader* shader = FindQueuedShader(instanceID);
        if (shader == nullptr)
            continue;
        // A pass whose variants all failed is unsupported now: its sub-shader goes.
        ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShaderFast();
        if (runtime != nullptr)
        {
            const int32_t before = runtime->GetSubShaderCount();
            runtime->RemoveUnsupportedSubShaders();
            // The active index named a place in the old list.
            if (runtime->GetSubShaderCount() != before && runtime->GetSubShaderCount() > 0)
                runtime->ResolveActiveSubShader(shader);
        }
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            errors.push_back(instanceID);
    }
    rechecks.free_storage();
    for (int32_t instanceID : errors)
        if (Shader* shader = FindQueuedShader(instanceID))
            shader->SetShaderLabShader(Shader::GetSharedErrorRuntimeShader());
    errors.free_storage();
}

void ClearShaderErrorQueues()
{
    PendingErrorShaders().free_storage();
    PendingRecheckShaders().free_storage();
}

const char* Shader::GetShaderName() const
{
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        return m_ParsedForm->m_Name.c_str();
    return NamedObject::GetName();
}

const char* Shader::GetName() const
{
    return GetShaderName();
}

void Shader::ReleaseParsedForm()
{
    if (m_ParsedForm != nullptr)
        KESTU_DELETE(m_ParsedForm, MemLabelIdentifier::Shader);
    m_ParsedForm = nullptr;
    m_ProgramData.free_storage();
}

bool Shader::FindBinaryProgramData(uint32_t blobIndex, const uint8_t*& entry, uint32_t& length) const
{
    return ::FindBinaryProgramData(m_ProgramData, blobIndex, entry, length);
}

void Shader::SetNonModifiableTexture(const char* name, PPtr<Texture> texture)
{
    auto at = std::lower_bound(m_NonModifiableTextures.begin(), m_NonModifiableTextures.end(), name,
        [](const ShaderNonModifiableTexture& entry, const char* text) { return entry.first < basic_string(core::kBorrowText, text, MemLabelIdentifier::TempAlloc); });
    if (at != m_NonModifiableTextures.end() && at->first == name)
    {
        at->second = texture;
        return;
    }
    ShaderNonModifiableTexture entry;
    entry.first = name;
    entry.second = texture;
    m_NonModifiableTextures.insert(at, entry);
}

void Shader::SetProgramBlobsToWrite(const ShaderProgramBlobs& blobs)
{
    if (m_ProgramBlobsToWrite == nullptr)
        m_ProgramBlobsToWrite = KESTU_NEW(ShaderProgramBlobs, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    m_ProgramBlobsToWrite->platforms = blobs.platforms;
    m_ProgramBlobsToWrite->offsets = blobs.offsets;
    m_ProgramBlobsToWrite->compressedLengths = blobs.compressedLengths;
    m_ProgramBlobsToWrite->decompressedLengths = blobs.decompressedLengths;
    m_ProgramBlobsToWrite->compressedBlob = blobs.compressedBlob;
}

template<class TransferFunction>
void Shader::TransferNonModifiableTextures(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::IsReading())
        transfer.TransferWithTypeString(m_NonModifiableTextures, "m_NonModifiableTextures", "map");
    else
    {
        dynamic_array<ShaderNonModifiableTexture> pairs(MemLabelIdentifier::Shader);
        if (SerializedShaderDetail::TransferMapPairs(transfer, pairs, "m_NonModifiableTextures"))
        {
            SerializedShaderDetail::OrderPairsFirstKeyWins(pairs);
            m_NonModifiableTextures.swap(pairs);
        }
    }
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    using SerializedShaderDetail::TransferVector;
    // Writing is cloning (the builder's shaders aside): the copy gets no compiled programs.
    constexpr bool kLayoutWriter = std::is_same_v<TransferFunction, LayoutBinaryWriter>;
    if constexpr (kLayoutWriter)
    {
        if (m_ParsedForm == nullptr)
        {
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
                "Trying to clone shader (%s) at runtime.\nAs we unload shader source data after loading it, we cannot create a copy, so error shader will be used instead.",
                GetName());
            m_ParsedForm = KESTU_NEW(SerializedShader, MemLabelIdentifier::Shader);
        }
    }
    NamedObject::Transfer(transfer);

    // The parsed form holds no references: the reference visitor passes it by.
    if constexpr (!std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        if (TransferFunction::IsReading() && m_ParsedForm == nullptr)
            m_ParsedForm = KESTU_NEW(SerializedShader, MemLabelIdentifier::Shader);
        if (m_ParsedForm != nullptr)
            transfer.Transfer(*m_ParsedForm, "m_ParsedForm");
        else
        {
            SerializedShader released;
            transfer.Transfer(released, "m_ParsedForm");
        }
    }

    ShaderProgramBlobs blobs(MemLabelIdentifier::TempAlloc);
    ShaderProgramBlobs& stored = kLayoutWriter && m_ProgramBlobsToWrite != nullptr ? *m_ProgramBlobsToWrite : blobs;
    TransferVector(transfer, stored.platforms, "platforms");
    TransferVector(transfer, stored.offsets, "offsets");
    TransferVector(transfer, stored.compressedLengths, "compressedLengths");
    TransferVector(transfer, stored.decompressedLengths, "decompressedLengths");
    TransferVector(transfer, stored.compressedBlob, "compressedBlob");
    if constexpr (TransferFunction::IsReading())
        DecodeShaderProgramData(blobs, m_ProgramData, GetName(), GetInstanceID());

    TransferVector(transfer, m_Dependencies, "m_Dependencies");
    TransferNonModifiableTextures(transfer);
    if constexpr (kLayoutWriter)
    {
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}

int32_t SelectShaderPlatformIndex(const dynamic_array<uint32_t>& platforms)
{
    const int32_t renderer = IsRealGfxDeviceCreated() ? int32_t(GetRealGfxDevice()->GetRenderer()) : int32_t(kGfxRendererNull);
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t platform = uint32_t(GetShaderCompilerPlatform(renderer));
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == platform)
            return int32_t(i);
    }
    ErrorStringMsg("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

namespace
{
// An LZ4 block decodes to at most 255 bytes per byte it holds.
constexpr uint64_t kMaxLz4Expansion = 255;

void DecodeProgramDataEntry(IDecompressor& decompressor, const ShaderProgramBlobs& blobs, uint32_t index, dynamic_array<uint8_t>& programData,
    const char* shaderName, int32_t instanceID)
{
    if (index >= blobs.offsets.size() || index >= blobs.compressedLengths.size())
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID, "Shader '%s': program data entry %u is out of range", shaderName, index);
        return;
    }
    const uint32_t decompressedLength = blobs.decompressedLengths[index];
    const uint32_t compressedLength = blobs.compressedLengths[index];
    const uint32_t offset = blobs.offsets[index];
    const size_t blobSize = blobs.compressedBlob.size();
    if (compressedLength == 0 || decompressedLength == 0 || offset >= blobSize)
        return;
    if (uint64_t(offset) + compressedLength > blobSize || decompressedLength > Shader::kMaxProgramDataSize ||
        decompressedLength > kMaxLz4Expansion * compressedLength)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID, "Shader '%s': program data entry %u is out of range", shaderName, index);
        return;
    }
    programData.resize_uninitialized(decompressedLength, true);
    size_t sourceSize = compressedLength;
    size_t destinationSize = decompressedLength;
    const bool decoded = decompressor.DecompressMemory(blobs.compressedBlob.data() + offset, sourceSize, programData.data(), destinationSize);
    if (!decoded || destinationSize != decompressedLength)
    {
        // Half-decoded data would be read as sub-programs.
        programData.free_storage();
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID, "Shader '%s': program data could not be decompressed", shaderName);
    }
}
} // namespace

void DecodeShaderProgramData(const ShaderProgramBlobs& blobs, dynamic_array<uint8_t>& programData, const char* shaderName, int32_t instanceID)
{
    if (blobs.platforms.empty())
        return;
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, MemLabelIdentifier::TempAlloc);
    const int32_t index = SelectShaderPlatformIndex(blobs.platforms);
    if (decompressor != nullptr && size_t(index) < blobs.decompressedLengths.size())
        DecodeProgramDataEntry(*decompressor, blobs, uint32_t(index), programData, shaderName, instanceID);
    KESTU_DELETE(decompressor, MemLabelIdentifier::TempAlloc);
}


