// Test helpers: a whole file written or read in one call.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace testfiles
{
inline void WriteWholeFile(const std::string& path, const std::string& contents)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
}

// "<missing>" when the file cannot be opened, so a missing file never passes for an empty one.
inline std::string ReadWholeFile(const std::string& path)
{
    std::string contents;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "<missing>";
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
        contents.append(buffer, count);
    fclose(file);
    return contents;
}
}
