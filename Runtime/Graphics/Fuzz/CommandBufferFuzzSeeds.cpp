// Writes the seed corpus of the command-buffer fuzz target: a header that lists every candidate
// object, then every command kind once with a record of its stored size (zeros, names -1), on the
// graphics queue and on an asynchronous one; and a temporary taken, blitted into and released.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Stored record sizes after the kind (the array and value kinds without their payload).
const int kRecordBytes[50] = {12, 80, 88, 88, 16, 24, 12, 28, 16, 28, 20, 28, 144, 16, 16, 0, 16, 16, 0, 68, 16, 48, 28, 56, 4, 8, 20, 68,
    16, 8, 8, 8, 8, 8, 132, 8, 16, 16, 8, 8, 16, 16, 4, 8, 24, 48, 24, 1, 24, 56};

bool HoldsPointer(int kind)
{
    return kind == 10 || kind == 14 || (kind >= 37 && kind <= 41) || (kind >= 44 && kind <= 46) || kind == 48 || kind == 49;
}

struct StreamWriter
{
    Bytes bytes;
    void Align(size_t alignment)
    {
        while (bytes.size() % alignment != 0)
            bytes.push_back(0);
    }
    void I32(int32_t value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
    }
    void Kind(int kind)
    {
        Align(4);
        I32(kind);
        if (HoldsPointer(kind))
            Align(8);
    }
};

Bytes Header(uint8_t queue)
{
    // Three render textures, three textures, three materials, two sheets, two node entries.
    Bytes header = {queue, 3, 3, 3, 2, 2, 1, 2, 7, 1, 2, 3, 3, 0, 3, 1, 0, 4, 0, 0, 0, 4, 0, 1};
    return header;
}

bool Write(const std::string& path, const Bytes& header, const Bytes& stream)
{
    Bytes out = header;
    out.insert(out.end(), stream.begin(), stream.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <command buffer corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    StreamWriter every;
    for (int kind = 0; kind < 50; ++kind)
    {
        every.Kind(kind);
        for (int i = 0; i < kRecordBytes[kind]; ++i)
            every.bytes.push_back(0);
    }
    // A temporary of 8 x 8 under name 5, blitted from render texture 0 into it, released.
    StreamWriter temporary;
    temporary.Kind(23);
    temporary.I32(5);
    const int32_t desc[11] = {8, 8, 1, 1, 0, 0, 2, 2, 0, 0x82, 0};
    for (int32_t value : desc)
        temporary.I32(value);
    temporary.I32(1);
    temporary.I32(0);
    temporary.Kind(21);
    for (int32_t value : {0, 0, -1, -1, 0, 5, -1, 0})
        temporary.I32(value);
    for (float value : {1.0f, 1.0f, 0.0f, 0.0f})
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        temporary.I32(bits);
    }
    temporary.Kind(24);
    temporary.I32(5);
    bool ok = Write(folder + "/every_kind", Header(0), every.bytes);
    ok = ok && Write(folder + "/every_kind_async", Header(1), every.bytes);
    ok = ok && Write(folder + "/temporary_blit", Header(0), temporary.bytes);
    return ok ? 0 : 1;
}
