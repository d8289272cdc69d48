// OpenEXR's own library reading a file from memory: the independent check of the writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace imagetest
{
struct ExrChannelRead
{
    std::string name;
    int32_t type; // 0 UINT, 1 HALF, 2 FLOAT
    std::vector<float> samples; // top line first, as floats
};

struct ExrRead
{
    std::string error; // empty when the file was read
    int32_t width = 0;
    int32_t height = 0;
    int32_t compression = -1;
    std::vector<ExrChannelRead> channels; // in the file's order
};

ExrRead ReadExr(const std::vector<uint8_t>& file);
} // namespace imagetest
