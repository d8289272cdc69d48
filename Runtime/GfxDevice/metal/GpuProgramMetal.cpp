#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
uint32_t ReadWordMetal(const uint8_t* bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}
} // namespace

GpuProgramMetal::GpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize)
    : m_Code(blob, blob + blobSize)
{
    m_Kind = programType == kShaderGpuProgramMetalVS ? 1 : 2;
    m_BackEnd = 2;
    ReadBlob();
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
