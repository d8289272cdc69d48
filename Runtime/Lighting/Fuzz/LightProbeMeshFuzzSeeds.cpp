// Writes the seed corpus of the light-probe mesh fuzz target (the form of LightProbeMeshInput.h):
// one inner tetrahedron; two inner tetrahedra sharing a face; a tetrahedron with an outer cell of
// each form on one face; and one mesh whose corner names a probe it does not have.
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Renderer/LightProbeData.h"

namespace
{
struct Seed
{
    std::vector<Vector3f> positions;
    std::vector<Tetrahedron> tetrahedra;
    std::vector<std::pair<Vector3f, int32_t>> queries;
};

void Append(std::vector<uint8_t>& out, const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

bool Write(const std::string& path, const Seed& seed)
{
    std::vector<uint8_t> out;
    const size_t probes = seed.positions.size();
    const size_t count = seed.tetrahedra.size();
    // As many SH records as probes; one occlusion record naming light 0 on channel 0.
    const uint8_t header[6] = {uint8_t(probes), uint8_t(probes), uint8_t(count & 0xFF), uint8_t(count >> 8), uint8_t(probes), 1};
    Append(out, header, sizeof(header));
    Append(out, seed.positions.data(), probes * sizeof(Vector3f));
    // Rays straight out from the centre of the unit cube.
    for (const Vector3f& p : seed.positions)
    {
        const Vector3f ray = p - Vector3f(0.25f, 0.25f, 0.25f);
        Append(out, &ray, sizeof(ray));
    }
    for (const Tetrahedron& cell : seed.tetrahedra)
    {
        Append(out, cell.indices, sizeof(cell.indices));
        Append(out, cell.neighbours, sizeof(cell.neighbours));
        Append(out, cell.matrix, sizeof(cell.matrix));
    }
    const LightProbeOcclusion occlusion = {{0, -1, -1, -1}, {0.5f, 0, 0, 0}, {0, -1, -1, -1}};
    Append(out, occlusion.lightIndices, sizeof(occlusion.lightIndices));
    Append(out, occlusion.occlusion, sizeof(occlusion.occlusion));
    Append(out, occlusion.channels, sizeof(occlusion.channels));
    for (const auto& query : seed.queries)
    {
        Append(out, &query.first, sizeof(query.first));
        Append(out, &query.second, sizeof(query.second));
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
    return fclose(file) == 0 && ok;
}

// Corners 0-2 are corner 3 plus the unit axes: the matrix is the identity.
Tetrahedron Unit(int32_t a, int32_t b, int32_t c, int32_t d, int32_t n0, int32_t n1, int32_t n2, int32_t n3)
{
    return Tetrahedron{{a, b, c, d}, {n0, n1, n2, n3}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <light-probe mesh corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<Vector3f> unit = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    bool ok = true;

    Seed one{unit, {Unit(0, 1, 2, 3, -1, -1, -1, -1)}, {{{0.25f, 0.25f, 0.25f}, 0}, {{1, 0, 0}, -5}, {{3, 3, 3}, 7}}};
    ok = ok && Write(folder + "/one_tetrahedron", one);

    // The second shares the face (0, 1, 2) and lies beyond it; its matrix takes (p - (1, 1, 1)).
    Seed two{unit, {}, {}};
    two.positions.push_back({1, 1, 1});
    two.tetrahedra.push_back(Unit(0, 1, 2, 3, -1, -1, -1, 1));
    two.tetrahedra.push_back(Tetrahedron{{0, 1, 2, 4}, {-1, -1, -1, 0}, {0, -1, -1, -1, 0, -1, -1, -1, 0, 0, 0, 0}});
    two.queries = {{{0.8f, 0.8f, 0.8f}, 0}, {{0.1f, 0.1f, 0.1f}, 1}, {{5, 5, 5}, 0}};
    ok = ok && Write(folder + "/two_tetrahedra", two);

    // Outer cells over the face (0, 1, 2): the cubic form and the quadratic one.
    Seed outer{unit, {Unit(0, 1, 2, 3, -1, -1, -1, 1)}, {{{2, 2, 2}, 0}, {{2, 2, 2}, 1}, {{-1, 4, 0.5f}, 2}}};
    outer.tetrahedra.push_back(Tetrahedron{{0, 1, 2, -1}, {-1, -1, -1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, -2, -3}});
    outer.tetrahedra.push_back(Tetrahedron{{0, 1, 2, -2}, {-1, -1, -1, 0}, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, -1}});
    ok = ok && Write(folder + "/outer_cells", outer);

    Seed damaged{unit, {Unit(0, 1, 9, 3, -1, -1, -1, -1)}, {{{0.25f, 0.25f, 0.25f}, 0}}};
    ok = ok && Write(folder + "/damaged_corner", damaged);

    if (!ok)
        fprintf(stderr, "could not write the light-probe mesh seeds into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
