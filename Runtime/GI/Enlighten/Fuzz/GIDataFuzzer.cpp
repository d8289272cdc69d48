// Fuzz target of the GI data files (the form of GIDataInput.h), read through the GI input stream
// over an engine file in memory, as the loaders read them. Counts and lengths the file cannot hold
// must be refused before anything is allocated or read; whatever a reader keeps must be freed
// again by its record's Destroy: the kit's allocator must hold no block after each input.
#include <cstdint>
#include <cstring>
#include <vector>
#include <kits/enlighten/data.h>
#include <kits/enlighten/materials.h>
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/GI/Enlighten/Fuzz/GIDataInput.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/KestuGeoStream.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
// Runs read over a stream of the bytes.
template<class Read>
void OverStream(const uint8_t* data, size_t size, Read read)
{
    FileAccessor file;
    if (OpenMemoryFileForReading(file, data, size, MemLabelIdentifier::File))
    {
        KestuGeoStream stream(file);
        read(stream);
    }
    file.Close();
}

void ReadOne(uint8_t kind, const uint8_t* data, size_t size)
{
    OverStream(data, size, [&](KestuGeoStream& stream) {
        RadiosityData system;
        ProbeSetData probes;
        switch (kind)
        {
            case 0: system.inputWorkspace = Enlighten::ReadInputWorkspace(&stream, ~0u); break;
            case 1: system.visibilityData = ReadVisibilityData(&stream); break;
            case 2: system.systemCore = Enlighten::ReadRadSystemCore(&stream, 4); break;
            case 3:
                system.rgbTexture = Geo::GeoRGBXTexture::MakeEmpty();
                system.rgbTexture->Load(&stream, ~0u);
                break;
            case 4:
                system.chartMap = ChartMap::Create();
                ReadChartMap(*system.chartMap, &stream);
                break;
            case 5: system.materialData = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&stream); break;
            case 6: probes.probeSet = Enlighten::ReadRadProbeSetCore(&stream, ~0u); break;
            default:
                probes.positions = ProbeSetPositions::Create();
                ReadProbeSetPositions(*probes.positions, &stream);
                break;
        }
        system.Destroy();
        probes.Destroy();
    });
}

// Splits the rest into pieces of a u32 byte count each; false when a count runs past the end.
bool TakePiece(const uint8_t*& data, size_t& size, const uint8_t*& piece, size_t& pieceSize)
{
    uint32_t count = 0;
    if (size < 4)
        return false;
    std::memcpy(&count, data, 4);
    data += 4;
    size -= 4;
    if (count > size)
        return false;
    piece = data;
    pieceSize = count;
    data += count;
    size -= count;
    return true;
}

void ReadSystem(const uint8_t* data, size_t size)
{
    const uint8_t* pieces[3];
    size_t sizes[3];
    for (int i = 0; i < 3; ++i)
        if (!TakePiece(data, size, pieces[i], sizes[i]))
            return;
    RadiosityData system;
    OverStream(pieces[0], sizes[0], [&](KestuGeoStream& s) { system.inputWorkspace = Enlighten::ReadInputWorkspace(&s, ~0u); });
    OverStream(pieces[1], sizes[1], [&](KestuGeoStream& s) { system.systemCore = Enlighten::ReadRadSystemCore(&s, 4); });
    OverStream(pieces[2], sizes[2], [&](KestuGeoStream& s) { system.materialData = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&s); });
    // Systems of more texels take the same path, only slower.
    int32_t width = 0, height = 0;
    system.GetTextureSize(width, height);
    if (int64_t(width) * height <= 256 * 256 && system.CreateRuntimeBuffers())
    {
        const Enlighten::InputTextureSamplerParameters albedo = {system.albedoTextureData, width, height, width * 4};
        const Enlighten::InputTextureSamplerParameters emission = {system.emissiveTextureData, width, height, width * 8};
        Enlighten::InitialiseAlbedoBufferFromTexture(system.dynamicMaterialWorkspace, system.materialData, albedo, 1, system.albedoBuffer);
        std::vector<uint8_t> lookup(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(system.materialData) + 1);
        const Geo::GeoGuid all = {~0ull, ~0ull};
        const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        Geo::GeoGuid material = {};
        if (system.materialData->blocks[0].length >= 4 + 16)
            std::memcpy(static_cast<void*>(&material), static_cast<const uint8_t*>(system.materialData->blocks[0].payload) + 4, sizeof(material));
        Enlighten::InitialiseMaterialEmissiveAsDynamic(system.dynamicMaterialWorkspace, system.materialData, material, all, all, lookup.data());
        Enlighten::SetMaterialEmissiveColour(system.dynamicMaterialWorkspace, system.materialData, material, all, all, colour, lookup.data());
        Enlighten::InitialiseEmissiveBufferFromTexture(system.dynamicMaterialWorkspace, system.materialData, emission, 1, system.emissiveBuffer);
    }
    system.Destroy();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    Geo::SetErrorHandler([](int32_t, const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int64_t before = Geo::GetLiveAllocationCount();
    const uint8_t kind = uint8_t(data[0] % gidatafuzz::kKindCount);
    if (kind == gidatafuzz::kSystemBundle)
        ReadSystem(data + 1, size - 1);
    else
        ReadOne(kind, data + 1, size - 1);
    if (Geo::GetLiveAllocationCount() != before)
        __builtin_trap();
    return 0;
}
