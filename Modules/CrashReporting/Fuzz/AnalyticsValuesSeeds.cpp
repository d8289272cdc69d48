// Writes the analytics values fuzz target's seed corpus into the folder given: values files as an
// analytics session leaves them, with and without a whole user id.
#include <cstdio>
#include <string>

namespace
{
bool WriteSeed(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = WriteSeed(folder + "/values.json", "{\"userid\":\"0f1e2d3c4b5a69788796a5b4c3d2e1f0\",\"sessionid\":\"7286514390\",\"sessioncount\":3}");
    ok = WriteSeed(folder + "/unterminated.json", "{\"sessionid\":1,\"userid\":\"0f1e2d3c") && ok;
    ok = WriteSeed(folder + "/empty.json", "{}") && ok;
    return ok ? 0 : 1;
}
