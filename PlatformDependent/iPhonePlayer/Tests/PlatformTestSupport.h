// Shared by the iOS layer's tests: a simulator of its own for each test (home and bundle
// folders, removed afterwards), file helpers and console capture.
#pragma once
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Logging/LogSystem.h"

namespace platformtest
{
inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

inline std::string MakeFolder(const char* name)
{
    std::string pattern = std::string("/tmp/kestu-ios-") + name + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

inline void RemoveFolder(const std::string& path)
{
    if (!path.empty())
        nftw(path.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

inline void WriteFile(const std::string& path, const std::string& contents)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
}

class SimulatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Home = MakeFolder("home");
        m_Bundle = MakeFolder("bundle");
        ASSERT_FALSE(m_Home.empty());
        ASSERT_FALSE(m_Bundle.empty());
        kits::sim::Reset();
        kits::sim::GetConfig().homePath = m_Home;
        kits::sim::GetConfig().bundlePath = m_Bundle;
    }

    void TearDown() override
    {
        kits::sim::Reset();
        RemoveFolder(m_Home);
        RemoveFolder(m_Bundle);
    }

    std::string m_Home;
    std::string m_Bundle;
};

// Console lines printed while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Lines().clear();
        SetConsoleHook(&Capture);
    }
    ~ConsoleCapture() { SetConsoleHook(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }

private:
    static bool Capture(int, const char* format, va_list arguments)
    {
        char text[2048];
        vsnprintf(text, sizeof(text), format, arguments);
        Lines().push_back(text);
        return false;
    }
};
}
