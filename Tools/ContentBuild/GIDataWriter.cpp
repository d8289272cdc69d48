#include "Tools/ContentBuild/GIDataWriter.h"
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <kits/enlighten/data.h>
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
constexpr int32_t kMaxAtlasSize = 4096;

int GIHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class GIDataReader : public ContentJsonChecks
{
public:
    explicit GIDataReader(ContentDescription& description) : m_Description(description) {}

    bool Read(const JsonValue& gi, const ContentLocation& at, DescribedGIData& out)
    {
        if (!Expect(gi, at, gi.IsObject(), "an object of the scene's GI data"))
            return false;
        CheckKeys(gi, at, {"atlases", "systems", "probeSets"});
        if (const JsonValue* atlases = Member(gi, "atlases"); atlases != nullptr && Expect(*atlases, at.Member("atlases"), atlases->IsArray(), "an array of atlases"))
            for (rapidjson::SizeType i = 0; i < atlases->Size(); ++i)
            {
                const ContentLocation where = at.Member("atlases").Element(i);
                const JsonValue& atlas = (*atlases)[i];
                if (!Expect(atlas, where, atlas.IsObject(), "an atlas object"))
                    continue;
                CheckKeys(atlas, where, {"size"});
                const JsonValue* size = Member(atlas, "size");
                if (size == nullptr || !size->IsInt() || size->GetInt() < 1 || size->GetInt() > kMaxAtlasSize)
                    Fail(where.Member("size"), "an atlas's size is a whole number of texels from 1 to 4096");
                else
                    out.atlasSizes.push_back(size->GetInt());
            }
        std::set<std::pair<uint64_t, uint64_t>> guids;
        if (const JsonValue* systems = Member(gi, "systems"); systems != nullptr && Expect(*systems, at.Member("systems"), systems->IsArray(), "an array of systems"))
            for (rapidjson::SizeType i = 0; i < systems->Size(); ++i)
                ReadSystem((*systems)[i], at.Member("systems").Element(i), out, guids);
        if (const JsonValue* probeSets = Member(gi, "probeSets");
            probeSets != nullptr && Expect(*probeSets, at.Member("probeSets"), probeSets->IsArray(), "an array of probe sets"))
            for (rapidjson::SizeType i = 0; i < probeSets->Size(); ++i)
                ReadProbeSet((*probeSets)[i], at.Member("probeSets").Element(i), out, guids);
        // The mapping names each atlas's first system.
        for (size_t a = 0; a < out.atlasSizes.size() && m_Ok; ++a)
        {
            bool used = false;
            for (const DescribedGISystem& system : out.systems)
                used = used || system.atlas == int32_t(a);
            if (!used)
                Fail(at.Member("atlases").Element(rapidjson::SizeType(a)), "no system lies in this atlas");
        }
        return m_Ok;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

    bool Guid(const JsonValue& object, const ContentLocation& at, Hash128& guid, std::set<std::pair<uint64_t, uint64_t>>& guids)
    {
        const JsonValue* value = Member(object, "guid");
        std::string text;
        if (value == nullptr || !value->IsString() || (text = value->GetString()).size() != 32)
            return Fail(at.Member("guid"), "a GUID is 32 hex digits");
        for (size_t i = 0; i < 16; ++i)
        {
            const int high = GIHexDigit(text[2 * i]), low = GIHexDigit(text[2 * i + 1]);
            if (high < 0 || low < 0)
                return Fail(at.Member("guid"), "a GUID is 32 hex digits");
            guid.hashData.u8[i] = uint8_t(high * 16 + low);
        }
        if (!guids.insert({guid.hashData.u64[0], guid.hashData.u64[1]}).second)
            return Fail(at.Member("guid"), "the GUID " + text + " is given twice");
        return true;
    }

    // Two whole numbers of at least minimum.
    bool Pair(const JsonValue& object, const char* key, const ContentLocation& at, int32_t minimum, int32_t out[2])
    {
        const JsonValue* value = Member(object, key);
        if (value == nullptr || !value->IsArray() || value->Size() != 2 || !(*value)[0].IsInt() || !(*value)[1].IsInt() ||
            (*value)[0].GetInt() < minimum || (*value)[1].GetInt() < minimum)
            return Fail(at.Member(key), std::string("the ") + key + " is two whole numbers from " + std::to_string(minimum));
        out[0] = (*value)[0].GetInt();
        out[1] = (*value)[1].GetInt();
        return true;
    }

    void ReadSystem(const JsonValue& value, const ContentLocation& at, DescribedGIData& out, std::set<std::pair<uint64_t, uint64_t>>& guids)
    {
        if (!Expect(value, at, value.IsObject(), "a system object"))
            return;
        CheckKeys(value, at, {"guid", "atlas", "offset", "size", "renderers"});
        DescribedGISystem system;
        bool ok = Guid(value, at, system.guid, guids);
        const JsonValue* atlas = Member(value, "atlas");
        if (atlas == nullptr || !atlas->IsInt() || atlas->GetInt() < 0 || size_t(atlas->GetInt()) >= out.atlasSizes.size())
            ok = Fail(at.Member("atlas"), "a system's atlas is the index of one of the scene's atlases");
        else
            system.atlas = atlas->GetInt();
        ok = Pair(value, "offset", at, 0, system.offset) && ok;
        ok = Pair(value, "size", at, 1, system.size) && ok;
        if (const JsonValue* renderers = Member(value, "renderers"))
        {
            if (!renderers->IsArray())
                ok = Fail(at.Member("renderers"), "a system's renderers are an array of object paths");
            else
                for (rapidjson::SizeType i = 0; i < renderers->Size(); ++i)
                {
                    const JsonValue& path = (*renderers)[i];
                    if (!path.IsString() || path.GetStringLength() == 0)
                    {
                        ok = Fail(at.Member("renderers").Element(i), "a renderer is named by its object's path in the scene");
                        continue;
                    }
                    system.renderers.push_back(path.GetString());
                    system.rendererPlaces.push_back(at.Member("renderers").Element(i));
                }
        }
        if (!ok)
            return;
        const int64_t atlasSize = out.atlasSizes[size_t(system.atlas)];
        if (int64_t(system.offset[0]) + system.size[0] > atlasSize || int64_t(system.offset[1]) + system.size[1] > atlasSize)
        {
            Fail(at, "the system's rectangle lies outside its atlas of " + std::to_string(atlasSize) + " texels");
            return;
        }
        out.systems.push_back(system);
    }

    void ReadProbeSet(const JsonValue& value, const ContentLocation& at, DescribedGIData& out, std::set<std::pair<uint64_t, uint64_t>>& guids)
    {
        if (!Expect(value, at, value.IsObject(), "a probe set object"))
            return;
        CheckKeys(value, at, {"guid", "positions"});
        DescribedGIProbeSet probeSet;
        bool ok = Guid(value, at, probeSet.guid, guids);
        const JsonValue* positions = Member(value, "positions");
        if (positions == nullptr || !positions->IsArray() || positions->Size() == 0)
            ok = Fail(at.Member("positions"), "a probe set's positions are an array of at least one [x, y, z]");
        else
            for (rapidjson::SizeType i = 0; i < positions->Size(); ++i)
            {
                const JsonValue& position = (*positions)[i];
                const ContentLocation where = at.Member("positions").Element(i);
                if (!position.IsArray() || position.Size() != 3)
                {
                    ok = Fail(where, "a position is [x, y, z]");
                    continue;
                }
                for (rapidjson::SizeType c = 0; c < 3; ++c)
                {
                    float coordinate = 0.0f;
                    ok = Float(position[c], where.Element(c), coordinate) && ok;
                    probeSet.positions.push_back(coordinate);
                }
            }
        if (ok)
            out.probeSets.push_back(std::move(probeSet));
    }

    ContentDescription& m_Description;
};

Geo::GeoGuid GeoGuidOf(const Hash128& hash)
{
    Geo::GeoGuid guid;
    guid.A = hash.hashData.u64[0];
    guid.B = hash.hashData.u64[1];
    return guid;
}

Hash128 AtlasHash(const std::string& scenePath, size_t index)
{
    Hash128 hash;
    SpookyHash128(scenePath.data(), scenePath.size(), &hash.hashData.u64[0], &hash.hashData.u64[1]);
    const uint64_t atlas = index;
    SpookyHash128(&atlas, sizeof(atlas), &hash.hashData.u64[0], &hash.hashData.u64[1]);
    return hash;
}

template<class Writer>
bool WriteGIFile(const std::string& folder, const Hash128& guid, const char* extension, Writer write)
{
    const basic_string name = GetGIDataFileName(guid, extension);
    const std::string path = folder + "/" + name.c_str();
    Geo::GeoMemoryStream stream;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    bool written = !error && write(stream);
    if (written)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(stream.GetBytes()), std::streamsize(stream.GetSize()));
        written = bool(file);
    }
    if (!written)
        ErrorStringMsg("The content builder could not write the GI data file '%s'.", path.c_str());
    return written;
}

template<class T>
void PutGIValue(Geo::GeoMemoryStream& stream, const T& value)
{
    stream.Write(&value, sizeof(value), 1);
}

// Records whose blocks the player's GI carries as they are: a few bytes each, so every slot is
// there to be read or skipped.
template<class Record>
void FillOpaqueBlocks(Record& record, int firstSlot)
{
    for (int slot = firstSlot; slot < Record::kBlockCount; ++slot)
    {
        const uint8_t bytes[4] = {uint8_t(slot), 0x47, 0x49, 0x21};
        Enlighten::SetRecordBlock(record, slot, uint16_t(slot + 1), Enlighten::kCurrentTarget, bytes, sizeof(bytes));
    }
}

bool WriteSystemFiles(const DescribedGISystem& system, const std::string& folder)
{
    const Geo::GeoGuid guid = GeoGuidOf(system.guid);
    const int32_t width = system.size[0], height = system.size[1];
    const int32_t texels = width * height;
    const char* iws = "iws.neo";
    const char* rsc = "rsc.neo";
    bool ok = WriteGIFile(folder, system.guid, iws, [&](Geo::GeoMemoryStream& stream) {
        Enlighten::InputWorkspace* record = Enlighten::CreateRecord<Enlighten::InputWorkspace>();
        record->header.systemGuid = guid;
        const Enlighten::InputWorkspaceTexels grid = {width, height};
        Enlighten::SetRecordBlock(*record, 0, 1, Enlighten::kCurrentTarget, &grid, sizeof(grid));
        FillOpaqueBlocks(*record, 1);
        const bool written = Enlighten::WriteInputWorkspace(&stream, *record);
        Enlighten::DeleteRecord(record);
        return written;
    });
    ok = WriteGIFile(folder, system.guid, "vis", [&](Geo::GeoMemoryStream& stream) {
        PutGIValue(stream, uint32_t(texels));
        const std::vector<uint8_t> visible(size_t(texels), 0xFF);
        stream.Write(visible.data(), 1, visible.size());
        return stream.IsOk();
    }) && ok;
    ok = WriteGIFile(folder, system.guid, rsc, [&](Geo::GeoMemoryStream& stream) {
        Enlighten::RadSystemCore* record = Enlighten::CreateRecord<Enlighten::RadSystemCore>();
        record->header.systemGuid = guid;
        record->header.outputWidth = width;
        record->header.outputHeight = height;
        FillOpaqueBlocks(*record, 0);
        const bool written = Enlighten::WriteRadSystemCore(&stream, *record);
        Enlighten::DeleteRecord(record);
        return written;
    }) && ok;
    ok = WriteGIFile(folder, system.guid, "rgb", [&](Geo::GeoMemoryStream& stream) {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::MakeEmpty();
        bool written = texture->Resize(width, height);
        if (written)
            std::memset(texture->Texels(), 0xFF, size_t(texels) * 4);
        written = written && texture->Save(&stream);
        texture->Release();
        return written;
    }) && ok;
    ok = WriteGIFile(folder, system.guid, "ecm", [&](Geo::GeoMemoryStream& stream) {
        PutGIValue(stream, int32_t(2 * width));
        PutGIValue(stream, int32_t(2 * height));
        const std::vector<int32_t> charts(size_t(4 * texels), 0);
        stream.Write(charts.data(), 4, charts.size());
        return stream.IsOk();
    }) && ok;
    ok = WriteGIFile(folder, system.guid, "caw", [&](Geo::GeoMemoryStream& stream) {
        Enlighten::ClusterAlbedoWorkspaceMaterialData* record = Enlighten::CreateRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData>();
        record->header.systemGuid = guid;
        std::vector<uint8_t> materials(4 + sizeof(Enlighten::MaterialTexelRange));
        const uint32_t materialCount = 1;
        const Enlighten::MaterialTexelRange range = {guid, 0, texels};
        std::memcpy(materials.data(), &materialCount, 4);
        std::memcpy(materials.data() + 4, &range, sizeof(range));
        std::vector<int32_t> clusters(size_t(texels) + 1);
        clusters[0] = texels;
        for (int32_t t = 0; t < texels; ++t)
            clusters[size_t(t) + 1] = t;
        Enlighten::SetRecordBlock(*record, 0, 1, Enlighten::kCurrentTarget, materials.data(), int32_t(materials.size()));
        Enlighten::SetRecordBlock(*record, 1, 2, Enlighten::kCurrentTarget, clusters.data(), int32_t(clusters.size() * 4));
        const bool written = Enlighten::WriteClusterAlbedoWorkspaceMaterialData(&stream, *record);
        Enlighten::DeleteRecord(record);
        return written;
    }) && ok;
    return ok;
}

bool WriteProbeSetFiles(const DescribedGIProbeSet& probeSet, const std::string& folder)
{
    const uint32_t count = uint32_t(probeSet.positions.size() / 3);
    bool ok = WriteGIFile(folder, probeSet.guid, "rpc.neo", [&](Geo::GeoMemoryStream& stream) {
        Enlighten::RadProbeSetCore* record = Enlighten::CreateRecord<Enlighten::RadProbeSetCore>();
        record->header.probeSetGuid = GeoGuidOf(probeSet.guid);
        record->header.probeCount = count;
        record->header.shOrder = 1;
        FillOpaqueBlocks(*record, 0);
        const bool written = Enlighten::WriteRadProbeSetCore(&stream, *record);
        Enlighten::DeleteRecord(record);
        return written;
    });
    ok = WriteGIFile(folder, probeSet.guid, "pos", [&](Geo::GeoMemoryStream& stream) {
        PutGIValue(stream, count);
        for (uint32_t p = 0; p < count; ++p)
        {
            const float position[4] = {probeSet.positions[3 * p], probeSet.positions[3 * p + 1], probeSet.positions[3 * p + 2], 1.0f};
            stream.Write(position, sizeof(position), 1);
        }
        return stream.IsOk();
    }) && ok;
    return ok;
}
} // namespace

bool ReadGIDataDescription(const JsonValue& gi, const ContentLocation& at, DescribedGIData& out, ContentDescription& description)
{
    GIDataReader reader(description);
    return reader.Read(gi, at, out);
}

Vector4f GISystemLightmapST(const DescribedGIData& data, const DescribedGISystem& system)
{
    const float atlas = float(data.atlasSizes[size_t(system.atlas)]);
    return Vector4f(float(system.size[0]) / atlas, float(system.size[1]) / atlas, float(system.offset[0]) / atlas, float(system.offset[1]) / atlas);
}

void FillGISceneMapping(const DescribedGIData& data, const std::string& scenePath, const std::vector<std::vector<int32_t>>& rendererIDs,
    EnlightenSceneMapping& mapping)
{
    mapping.m_Renderers.clear();
    mapping.m_Systems.clear();
    mapping.m_Probesets.clear();
    mapping.m_SystemAtlases.clear();
    for (size_t s = 0; s < data.systems.size(); ++s)
    {
        const DescribedGISystem& system = data.systems[s];
        EnlightenSystemInformation information;
        information.rendererIndex = uint32_t(mapping.m_Renderers.size());
        if (s < rendererIDs.size())
            for (int32_t instanceID : rendererIDs[s])
            {
                EnlightenRendererInformation renderer;
                renderer.renderer = PPtr<Object>(instanceID);
                // The renderer's UVs span the whole system.
                renderer.dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
                renderer.systemId = int32_t(s);
                renderer.instanceHash = system.guid;
                mapping.m_Renderers.push_back(renderer);
            }
        information.rendererSize = uint32_t(mapping.m_Renderers.size()) - information.rendererIndex;
        information.atlasIndex = system.atlas;
        information.atlasOffsetX = system.offset[0];
        information.atlasOffsetY = system.offset[1];
        information.inputSystemHash = system.guid;
        information.radiositySystemHash = system.guid;
        mapping.m_Systems.push_back(information);
    }
    for (const DescribedGIProbeSet& probeSet : data.probeSets)
        mapping.m_Probesets.push_back(probeSet.guid);
    for (size_t a = 0; a < data.atlasSizes.size(); ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = data.atlasSizes[a];
        atlas.atlasHash = AtlasHash(scenePath, a);
        for (size_t s = 0; s < data.systems.size(); ++s)
            if (data.systems[s].atlas == int32_t(a))
            {
                atlas.firstSystemId = int32_t(s);
                break;
            }
        mapping.m_SystemAtlases.push_back(atlas);
    }
}

bool WriteGIDataFiles(const DescribedGIData& data, const std::string& scenePath, const std::string& dataFolder)
{
    const std::string folder = dataFolder + "/" + GetSceneGIDataFolder(scenePath.c_str()).c_str();
    bool ok = true;
    for (const DescribedGISystem& system : data.systems)
        ok = WriteSystemFiles(system, folder) && ok;
    for (const DescribedGIProbeSet& probeSet : data.probeSets)
        ok = WriteProbeSetFiles(probeSet, folder) && ok;
    return ok;
}
