// Writes the seed corpus of the polygon decomposition fuzz target: an L, a square with a square
// hole, a 20-point circle, two identical squares, a path with a NaN point and one with a far
// point, each in the target's input form (see DecomposeFuzzer.cpp).
// Usage: kestu_fuzz_kb2_decompose_seeds <corpus folder>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
typedef std::vector<std::pair<float, float>> Path;

bool Write(const std::string& file, const std::vector<Path>& paths, uint8_t options, const std::vector<float>& extra)
{
    std::vector<uint8_t> bytes{uint8_t(paths.size() - 1), options};
    auto add = [&bytes](float value) {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    };
    for (float value : extra)
        add(value);
    for (const Path& path : paths)
    {
        bytes.push_back(uint8_t(path.size()));
        for (const auto& point : path)
        {
            add(point.first);
            add(point.second);
        }
    }
    FILE* out = fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const Path ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    const Path outer{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const Path inner{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    Path circle;
    for (int i = 0; i < 20; ++i)
        circle.push_back({std::cos(float(i) * 0.31415927f), std::sin(float(i) * 0.31415927f)});
    const Path bad{{0, 0}, {NAN, 1}, {1, 1}};
    const Path far{{0, 0}, {1e7f, 0}, {0, 1}};
    bool ok = Write(folder + "/ell", {ell}, 0, {});
    ok = ok && Write(folder + "/ring", {outer, inner}, 0, {});
    ok = ok && Write(folder + "/circle_turned", {circle}, 3, {0.8f, -0.6f, 1.0f, 0.6f, 0.8f, -2.0f, 0.5f, 0.5f});
    ok = ok && Write(folder + "/twice", {outer, outer}, 0, {});
    ok = ok && Write(folder + "/bad", {bad, far, ell}, 0, {});
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
