// Writes the seed corpus of the GI data fuzz target (the form of GIDataInput.h): the content
// builder's GI data of a scene with two systems and a probe set, every file as a seed of its kind,
// and each system's "iws", "rsc" and "caw" together as a system seed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/GI/Enlighten/Fuzz/GIDataInput.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuild/GIDataWriter.h"

namespace
{
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

void AppendPiece(std::vector<uint8_t>& out, const std::vector<uint8_t>& piece)
{
    const uint32_t size = uint32_t(piece.size());
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
    out.insert(out.end(), piece.begin(), piece.end());
}
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    DescribedGIData data;
    data.atlasSizes = {16};
    DescribedGISystem wide, square;
    wide.guid = Hash128(0x0123456789abcdefull, 0x1122334455667788ull);
    wide.size[0] = 8;
    wide.size[1] = 4;
    square.guid = Hash128(0x0a0b0c0d0e0f0001ull, 0x99aabbccddeeff00ull);
    square.offset[0] = 8;
    square.size[0] = square.size[1] = 4;
    data.systems = {wide, square};
    DescribedGIProbeSet probes;
    probes.guid = Hash128(7, 7);
    probes.positions = {0, 1, 0, 2, 1, 0, 0, 1, 2};
    data.probeSets = {probes};
    TemporaryFolder folder("kestu-gi-seeds");
    const std::string scenePath = "Assets/Scenes/Seed.scene";
    if (folder.Path().empty() || !WriteGIDataFiles(data, scenePath, folder.Path()))
        return 1;
    const std::string base = folder.Path() + "/" + GetSceneGIDataFolder(scenePath.c_str()).c_str() + "/";
    const char* const kinds[8] = {"iws.neo", "vis", "rsc.neo", "rgb", "ecm", "caw", "rpc.neo", "pos"};
    for (int corpus = 1; corpus < argc; ++corpus)
    {
        int written = 0;
        for (const DescribedGISystem& system : data.systems)
        {
            std::vector<uint8_t> bundle = {gidatafuzz::kSystemBundle};
            for (uint8_t kind = 0; kind < 6; ++kind)
            {
                std::vector<uint8_t> seed = ReadFile(base + GetGIDataFileName(system.guid, kinds[kind]).c_str());
                if (kind == 0 || kind == 2 || kind == 5)
                    AppendPiece(bundle, seed);
                seed.insert(seed.begin(), kind);
                if (!WriteSeed(std::string(argv[corpus]) + "/seed" + std::to_string(written++), seed))
                    return 1;
            }
            if (!WriteSeed(std::string(argv[corpus]) + "/seed" + std::to_string(written++), bundle))
                return 1;
        }
        for (uint8_t kind = 6; kind < 8; ++kind)
        {
            std::vector<uint8_t> seed = ReadFile(base + GetGIDataFileName(probes.guid, kinds[kind]).c_str());
            seed.insert(seed.begin(), kind);
            if (!WriteSeed(std::string(argv[corpus]) + "/seed" + std::to_string(written++), seed))
                return 1;
        }
    }
    return 0;
}
