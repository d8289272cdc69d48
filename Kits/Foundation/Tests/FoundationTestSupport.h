// A fresh simulator for each test: its own home and bundle folders (removed afterwards).
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include "Kits/Sim/SimConfig.h"

namespace foundationtest
{
inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

inline std::string MakeFolder(const char* name)
{
    std::string pattern = std::string("/tmp/kits-") + name + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

inline void WriteFile(const std::string& path, const std::string& contents)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
}

inline std::string ReadFile(const std::string& path)
{
    std::string contents;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return contents;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
        contents.append(buffer, count);
    fclose(file);
    return contents;
}

// While it lives, the simulator starts from its defaults with a home and a bundle folder of
// its own.
class SimulatorScope
{
public:
    SimulatorScope()
        : m_Home(MakeFolder("home"))
        , m_Bundle(MakeFolder("bundle"))
    {
        kits::sim::Reset();
        kits::sim::GetConfig().homePath = m_Home;
        kits::sim::GetConfig().bundlePath = m_Bundle;
    }

    ~SimulatorScope()
    {
        kits::sim::Reset();
        if (!m_Home.empty())
            nftw(m_Home.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        if (!m_Bundle.empty())
            nftw(m_Bundle.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    SimulatorScope(const SimulatorScope&) = delete;
    SimulatorScope& operator=(const SimulatorScope&) = delete;

    const std::string& Home() const { return m_Home; }
    const std::string& Bundle() const { return m_Bundle; }

private:
    std::string m_Home;
    std::string m_Bundle;
};

class SimulatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Home.empty());
        ASSERT_FALSE(m_Bundle.empty());
    }

    SimulatorScope m_Simulator;
    const std::string& m_Home = m_Simulator.Home();
    const std::string& m_Bundle = m_Simulator.Bundle();
};
}
