#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GI/Enlighten/KestuGeoStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// The GI files are opened read-only with these open flags.
constexpr uint32_t kGIDataFileOpenFlags = 3;

// Whether bytes more can come from the stream (always, when its length is unknown).
bool FitsInGIStream(const Geo::IGeoInputStream& stream, uint64_t bytes)
{
    const uint64_t left = Geo::GetBytesLeft(stream);
    return left == Geo::IGeoInputStream::kUnknownLength || bytes <= left;
}

basic_string GITargetExtension(const char* kind)
{
    return AppendPathNameExtension(basic_string(kind), GetEnlightenTargetName(-1));
}

// Opens the file, runs the reader on it and closes it; the reader's failure is logged here.
template<class Reader>
bool LoadGIDataFile(const char* folder, const Hash128& guid, const basic_string& extension, Reader read)
{
    const basic_string name = GetGIDataFileName(guid, extension.c_str());
    FileAccessor file;
    bool loaded = false;
    if (OpenGIDataFile(file, folder, name.c_str()))
    {
        KestuGeoStream stream(file);
        loaded = read(stream);
        if (!loaded)
            ErrorStringMsg("Failed reading from: '%s'.\n", name.c_str());
    }
    file.Close();
    return loaded;
}
} // namespace

const char* GetEnlightenTargetName(int32_t target)
{
    switch (target)
    {
        case -1:
        case 5: return "neo";
        case 0: return "ref";
        case 1: return "sse";
        default: return "nil";
    }
}

basic_string GetGIDataFileName(const Hash128& guid, const char* extension)
{
    const basic_string hex = Hash128ToString(guid);
    basic_string name(MemLabelIdentifier::String);
    name.append(hex.c_str(), 2);
    name.append("/");
    name.append(hex.c_str());
    return AppendPathNameExtension(name, extension);
}

bool OpenGIDataFile(FileAccessor& file, const char* baseFolder, const char* relativeName)
{
    basic_string path = AppendPathName(baseFolder, relativeName);
    if (!PathIsAbsolute(baseFolder))
        path = PathToAbsolute(path.c_str());
    FileEntryData entry(path.c_str());
    if (file.OpenEntry(entry, kFileRead, kGIDataFileOpenFlags))
        return true;
    ErrorStringMsg("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relativeName, path.c_str());
    return false;
}

void* ReadVisibilityData(Geo::IGeoInputStream* stream)
{
    uint32_t length = 0;
    if (stream == nullptr || stream->Read(&length, 4, 1) != 1 || !FitsInGIStream(*stream, length))
        return nullptr;
    void* data = Geo::Allocate(std::max<size_t>(length, 16), 16, kVisibilityDataAllocationName);
    if (data == nullptr)
        return nullptr;
    if (length != 0)
        stream->Read(data, 1, length);
    if (stream->IsOk())
        return data;
    Geo::Free(data, kVisibilityDataAllocationName);
    return nullptr;
}

bool ReadChartMap(ChartMap& map, Geo::IGeoInputStream* stream)
{
    int32_t width = 0, height = 0;
    if (stream == nullptr || stream->Read(&width, 4, 1) != 1 || stream->Read(&height, 4, 1) != 1 || width < 0 || height < 0)
        return false;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    if (!FitsInGIStream(*stream, count * 4))
        return false;
    int32_t* values = nullptr;
    if (count != 0)
    {
        values = static_cast<int32_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GI, size_t(count) * 4, 16));
        if (stream->Read(values, 4, size_t(count)) != count)
        {
            KESTU_FREE(MemLabelIdentifier::GI, values);
            return false;
        }
    }
    KESTU_FREE(MemLabelIdentifier::GI, map.values);
    map.values = values;
    map.width = width;
    map.height = height;
    return true;
}

bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoInputStream* stream)
{
    uint32_t count = 0;
    if (stream == nullptr || stream->Read(&count, 4, 1) != 1 || !FitsInGIStream(*stream, uint64_t(count) * sizeof(Vector4f)))
        return false;
    positions.positions.resize_uninitialized(count);
    return count == 0 || stream->Read(positions.positions.data(), sizeof(Vector4f), count) == count;
}

bool LoadInputWorkspaceFile(const char* folder, const Hash128& guid, RadiosityData& data)
{
    return LoadGIDataFile(folder, guid, GITargetExtension("iws"), [&](KestuGeoStream& stream) {
        Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(&stream, ~0u);
        if (workspace == nullptr)
            return false;
        Enlighten::DeleteRecord(data.inputWorkspace);
        data.inputWorkspace = workspace;
        return true;
    });
}

bool LoadVisibilityDataFile(const char* folder, const Hash128& guid, RadiosityData& data)
{
    return LoadGIDataFile(folder, guid, basic_string("vis"), [&](KestuGeoStream& stream) {
        void* visibility = ReadVisibilityData(&stream);
        if (visibility == nullptr)
            return false;
        Geo::Free(data.visibilityData, kVisibilityDataAllocationName);
        data.visibilityData = visibility;
        return true;
    });
}

bool LoadRadSystemCoreFile(const char* folder, const Hash128& guid, RadiosityData& data)
{
    return LoadGIDataFile(folder, guid, GITargetExtension("rsc"), [&](KestuGeoStream& stream) {
        Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(&stream, 4);
        if (core == nullptr)
            return false;
        Enlighten::DeleteRecord(data.systemCore);
        data.systemCore = core;
        return true;
    });
}

bool LoadRGBXTextureFile(const char* folder, const Hash128& guid, RadiosityData& data)
{
    return LoadGIDataFile(folder, guid, basic_string("rgb"), [&](KestuGeoStream& stream) {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::MakeEmpty();
        if (texture == nullptr)
            return false;
        if (!texture->Load(&stream, ~0u))
        {
            texture->Release();
            return false;
        }
        if (data.rgbTexture != nullptr)
            data.rgbTexture->Release();
        data.rgbTexture = texture;
        return true;
    });
}

bool LoadChartMapFile(const char* folder, const Hash128& guid, RadiosityData& data)
{
    return LoadGIDataFile(folder, guid, basic_string("ecm"), [&](KestuGeoStream& stream) {
        ChartMap* map = ChartMap::Create();
        if (!ReadChartMap(*map, &stream))
        {
            ChartMap::Destroy(map);
            return false;
        }
        ChartMap::Destroy(data.chartMap);
        data.chartMap = map;
        return true;
    });
}

bool LoadMaterialDataFile(const char* folder, const Hash128& guid, RadiosityData& data)
{
    return LoadGIDataFile(folder, guid, basic_string("caw"), [&](KestuGeoStream& stream) {
        Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&stream);
        if (materials == nullptr)
            return false;
        Enlighten::DeleteRecord(data.materialData);
        data.materialData = materials;
        return true;
    });
}

bool LoadRadProbeSetCoreFile(const char* folder, const Hash128& guid, ProbeSetData& data)
{
    return LoadGIDataFile(folder, guid, GITargetExtension("rpc"), [&](KestuGeoStream& stream) {
        Enlighten::RadProbeSetCore* probeSet = Enlighten::ReadRadProbeSetCore(&stream, ~0u);
        if (probeSet == nullptr)
            return false;
        Enlighten::DeleteRecord(data.probeSet);
        data.probeSet = probeSet;
        return true;
    });
}

bool LoadProbeSetPositionsFile(const char* folder, const Hash128& guid, ProbeSetData& data)
{
    return LoadGIDataFile(folder, guid, basic_string("pos"), [&](KestuGeoStream& stream) {
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        if (positions == nullptr)
            return false;
        if (!ReadProbeSetPositions(*positions, &stream))
        {
            ProbeSetPositions::Destroy(positions);
            return false;
        }
        ProbeSetPositions::Destroy(data.positions);
        data.positions = positions;
        return true;
    });
}

bool LoadRadiosityData(const char* folder, const Hash128& guid, RadiosityData& data)
{
    // Every file is tried, so one load reports everything that is missing.
    bool loaded = LoadInputWorkspaceFile(folder, guid, data);
    loaded = LoadVisibilityDataFile(folder, guid, data) && loaded;
    loaded = LoadRadSystemCoreFile(folder, guid, data) && loaded;
    loaded = LoadRGBXTextureFile(folder, guid, data) && loaded;
    loaded = LoadChartMapFile(folder, guid, data) && loaded;
    loaded = LoadMaterialDataFile(folder, guid, data) && loaded;
    data.systemGuid = guid;
    if (!loaded)
        data.Destroy();
    return loaded;
}

bool LoadProbeSetData(const char* folder, const Hash128& guid, ProbeSetData& data)
{
    bool loaded = LoadRadProbeSetCoreFile(folder, guid, data);
    loaded = LoadProbeSetPositionsFile(folder, guid, data) && loaded;
    data.probeSetGuid = guid;
    if (!loaded)
        data.Destroy();
    return loaded;
}

basic_string GetSceneGIDataFolder(const char* scenePath)
{
    const basic_string folder = AppendPathName(DeleteLastPathNameComponent(scenePath), "GI");
    return AppendPathName(folder, DeletePathNameExtension(GetLastPathNameComponent(scenePath)));
}
