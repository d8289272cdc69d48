#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIDevice.h"

namespace
{
class DeviceIdentifierForVendor : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = getenv("TMPDIR");
        m_Path = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kestu-machine-id-XXXXXX";
        const int fd = mkstemp(m_Path.data());
        ASSERT_GE(fd, 0);
        close(fd);
        kits::uikit::SetMachineIdentifierPath(m_Path.c_str());
    }

    void TearDown() override
    {
        kits::uikit::SetMachineIdentifierPath(nullptr);
        kits::sim::Reset();
        unlink(m_Path.c_str());
    }

    void WriteMachineID(const char* contents)
    {
        FILE* file = fopen(m_Path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        fputs(contents, file);
        fclose(file);
    }

    bool Query(std::string& out)
    {
        kits::Ref<NSUUID> identifier = UIDevice::currentDevice()->identifierForVendor();
        if (!identifier)
            return false;
        out = identifier->UUIDString()->utf8();
        return true;
    }

    std::string m_Path;
};
}

TEST_F(DeviceIdentifierForVendor, IsAStableUUIDTextDerivedFromTheMachine)
{
    WriteMachineID("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    std::string first, second;
    ASSERT_TRUE(Query(first));
    ASSERT_TRUE(Query(second));
    EXPECT_EQ(first, second);
    ASSERT_EQ(36u, first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ('-', first[i]) << first;
        else
            EXPECT_TRUE(isxdigit(static_cast<unsigned char>(first[i])) && !islower(static_cast<unsigned char>(first[i]))) << first;
    }
    EXPECT_EQ(std::string::npos, first.find("3D1219C7")) << "the machine identifier is not exposed";

    WriteMachineID("3d1219c7c4c5404aaa1f6d2a48adfda5\n");
    std::string other;
    ASSERT_TRUE(Query(other));
    EXPECT_NE(first, other);
}

TEST_F(DeviceIdentifierForVendor, NoneWithoutAUsableMachineIdentifier)
{
    std::string out;
    for (const char* contents : {"", "3d1219c7c4c5404aaa1f6d2a48adfda\n", "3d1219c7c4c5404aaa1f6d2a48adfdaz\n", "3d1219c7c4c5404aaa1f6d2a48adfda44\n"})
    {
        WriteMachineID(contents);
        EXPECT_FALSE(Query(out)) << contents;
    }
    unlink(m_Path.c_str());
    EXPECT_FALSE(Query(out));
}

TEST_F(DeviceIdentifierForVendor, SimulatorSettingsWin)
{
    WriteMachineID("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    std::string out;
    kits::sim::GetConfig().vendorIdentifier = "01234567-89ab-cdef-0123-456789ABCDEF";
    ASSERT_TRUE(Query(out));
    EXPECT_EQ("01234567-89AB-CDEF-0123-456789ABCDEF", out);
    kits::sim::GetConfig().hasVendorIdentifier = false;
    EXPECT_FALSE(Query(out));
}

TEST(UIDevice, AnswersTheSimulatedSystem)
{
    kits::sim::Reset();
    kits::sim::GetConfig().systemVersion = "12.4";
    kits::sim::GetConfig().idiom = 1;
    EXPECT_EQ("iOS", UIDevice::currentDevice()->systemName()->utf8());
    EXPECT_EQ("12.4", UIDevice::currentDevice()->systemVersion()->utf8());
    EXPECT_EQ(UIUserInterfaceIdiomPad, UIDevice::currentDevice()->userInterfaceIdiom());
    kits::sim::Reset();
}
