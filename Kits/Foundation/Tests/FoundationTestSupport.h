// A fresh simulator for each test: its own home and bundle folders (removed afterwards).
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"

namespace foundationtest
{
using testfiles::ReadWholeFile;
using testfiles::WriteWholeFile;

// While it lives, the simulator starts from its defaults with a home and a bundle folder of
// its own.
class SimulatorScope
{
public:
    SimulatorScope()
        : m_Home("kits-home")
        , m_Bundle("kits-bundle")
    {
        kits::sim::Reset();
        kits::sim::GetConfig().homePath = m_Home.Path();
        kits::sim::GetConfig().bundlePath = m_Bundle.Path();
    }

    // The folders go after the simulator has let go of them.
    ~SimulatorScope() { kits::sim::Reset(); }
    SimulatorScope(const SimulatorScope&) = delete;
    SimulatorScope& operator=(const SimulatorScope&) = delete;

    const std::string& Home() const { return m_Home.Path(); }
    const std::string& Bundle() const { return m_Bundle.Path(); }

private:
    TemporaryFolder m_Home;
    TemporaryFolder m_Bundle;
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
