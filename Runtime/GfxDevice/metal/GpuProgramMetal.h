// The Metal program of one stage, made from a compiled sub-program's blob: Metal source text, its
// entry point's name and the tessellation settings of the blob's header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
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

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize);

    const std::vector<uint8_t>& GetCode() const { return m_Code; }
    const GpuProgramHeaderMetal& GetHeader() const { return m_Header; }
    // Empty for a blob without (readable) source.
    const std::string& GetSourceText() const { return m_SourceText; }
    const std::string& GetEntryName() const { return m_EntryName; }
    bool HasSource() const { return m_HasSource; }

private:
    void ReadBlob();

    std::vector<uint8_t> m_Code;
    GpuProgramHeaderMetal m_Header;
    std::string m_SourceText;
    std::string m_EntryName;
    bool m_HasSource = false;
};

// A vertex (type 23) or fragment (type 24) program, label GfxDevice; null for any other type.
GpuProgram* CreateGpuProgramMetal(int32_t programType, const uint8_t* blob, size_t blobSize);
