#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceBootConfig.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
typedef std::vector<std::pair<std::string, std::vector<std::string> > > Contents;

Contents Dump(const BootConfig::Data& store)
{
    Contents contents;
    for (const BootConfig::KeyNode* key = store.FirstKey(); key != nullptr; key = key->next)
    {
        contents.emplace_back(key->key, std::vector<std::string>());
        for (const BootConfig::ValueNode* value = key->firstValue; value != nullptr; value = value->next)
            contents.back().second.push_back(value->text);
    }
    return contents;
}

// A scratch folder for boot.config files, removed with its files.
class BootConfigFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kestu_bootconfig_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override
    {
        for (const std::string& file : m_Files)
            unlink(file.c_str());
        rmdir(m_Folder.c_str());
        BootConfig::GetBootConfig().Clear();
    }
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        if (file != nullptr)
        {
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
        }
        m_Files.push_back(path);
        return path;
    }
    std::string m_Folder;
    std::vector<std::string> m_Files;
};
} // namespace

TEST(BootConfig, ParseLines)
{
    struct Case
    {
        const char* text;
        Contents expected;
    };
    const Case cases[] = {
        {"  two words  =  a value  ", {{"two words", {"a value"}}}},
        {"flag", {{"flag", {}}}},
        {"flag\n", {{"flag", {}}}},
        {"a=1\nb = \n\n c\t=\tx  y \r\nd", {{"a", {"1"}}, {"b", {""}}, {"c", {"x  y"}}, {"d", {}}}},
        {"k=1\nK=2\nk", {{"k", {"1", "2"}}}},           // keys match ignoring case
        {"=v", {{"", {"v"}}}},
        {"key = value = more", {{"key", {"value = more"}}}},
        {" \t\r\n\v\f", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        BootConfig::Data store;
        store.Parse(nullptr, 0, c.text);
        EXPECT_EQ(c.expected, Dump(store)) << '"' << c.text << '"';
    }
}

TEST(BootConfig, CommandLineAfterFile)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> arguments;
        Contents expected;
    };
    const Case cases[] = {
        // A key repeated on the command line without values ends up with no values.
        {"key=file\nother=x\n", {"-key"}, {{"key", {}}, {"other", {"x"}}}},
        {"key=file\n", {"-KEY", "v1", "v2", "-flag"}, {{"key", {"v1", "v2"}}, {"flag", {}}}},
        // A dash followed by a digit, and a lone dash, are values.
        {"", {"-key", "-5", "-", "-x"}, {{"key", {"-5", "-"}}, {"x", {}}}},
        // Values before the first key land under the empty key.
        {"a=1", {"loose", "", "-b"}, {{"a", {"1"}}, {"", {"loose", ""}}, {"b", {}}}},
    };
    for (const Case& c : cases)
    {
        BootConfig::Data store;
        store.Parse(c.arguments.data(), c.arguments.size(), c.text);
        EXPECT_EQ(c.expected, Dump(store)) << '"' << c.text << '"';
    }
}

TEST(BootConfig, AppendSetAndLookup)
{
    BootConfig::Data store;
    store.Append("Key", "a");
    store.Append("key", "b");
    store.Append("flag", nullptr);
    EXPECT_TRUE(BootConfig::HasKey(store, "KEY"));
    EXPECT_FALSE(BootConfig::HasKey(store, "ke"));
    EXPECT_FALSE(BootConfig::HasKey(store, "keys"));
    EXPECT_STREQ("a", BootConfig::GetValue(store, "key", 0));
    EXPECT_STREQ("b", BootConfig::GetValue(store, "key", 1));
    EXPECT_EQ(nullptr, BootConfig::GetValue(store, "key", 2));
    EXPECT_EQ(nullptr, BootConfig::GetValue(store, "flag", 0));
    EXPECT_EQ(nullptr, BootConfig::GetValue(store, "missing", 0));

    store.Set("KEY", "c");
    EXPECT_EQ((Contents{{"Key", {"c"}}, {"flag", {}}}), Dump(store));
    store.Set("new", nullptr);
    EXPECT_TRUE(BootConfig::HasKey(store, "new"));
    store.Clear();
    EXPECT_EQ(nullptr, store.FirstKey());
}

TEST(BootConfig, ValueConversions)
{
    struct BoolCase
    {
        const char* text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const BoolCase bools[] = {
        {nullptr, true, true}, {"", true, true}, {"TRUE", true, true}, {"Yes", true, true}, {"1", true, true}, {"oN", true, true},
        {"false", false, false}, {"NO", false, false}, {"0", false, false}, {"OFF", false, false},
        {"maybe", false, true}, {"2", false, true}, {" true", false, true},
    };
    for (const BoolCase& c : bools)
    {
        EXPECT_EQ(c.whenDefaultFalse, BootConfig::ParseBool(c.text, false)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.whenDefaultTrue, BootConfig::ParseBool(c.text, true)) << (c.text ? c.text : "null");
    }

    struct IntCase
    {
        const char* text;
        int32_t asInt;
        uint32_t asUInt;
    };
    const IntCase ints[] = {
        {"42", 42, 42},
        {" -7", -7, 99},
        {"+8x", 8, 8},
        {"abc", -99, 99},
        {"", -99, 99},
        {nullptr, -99, 99},
        {"2147483647", 2147483647, 2147483647u},
        {"-2147483648", INT32_MIN, 99},
        {"4294967295", -99, 4294967295u},
        // Out of range falls back to the default instead of a wrapped value.
        {"2147483648", -99, 2147483648u},
        {"4294967296", -99, 99},
        {"99999999999999999999", -99, 99},
    };
    for (const IntCase& c : ints)
    {
        EXPECT_EQ(c.asInt, BootConfig::ParseInt(c.text, -99)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.asUInt, BootConfig::ParseUInt(c.text, 99)) << (c.text ? c.text : "null");
    }
}

TEST(BootConfig, TypedParameters)
{
    BootConfig::Data store;
    store.Parse(nullptr, 0, "Max-Num-Loops = 25\nflag\nsilly = perhaps\nlist = 1\nlist = x\nname = abc\n");

    EXPECT_EQ(25, BootConfig::Parameter<int32_t>(store, "max-num-loops", 10).Get());
    EXPECT_EQ(10, BootConfig::Parameter<int32_t>(store, "absent", 10).Get());
    EXPECT_TRUE(BootConfig::Parameter<bool>(store, "flag", false).Get());
    EXPECT_TRUE(BootConfig::Parameter<bool>(store, "silly", true).Get());
    EXPECT_FALSE(BootConfig::Parameter<bool>(store, "silly", false).Get());

    const BootConfig::Parameter<uint32_t> list(store, "list", 7);
    EXPECT_EQ(1u, list[0]);
    EXPECT_EQ(7u, list[1]); // malformed
    EXPECT_EQ(7u, list[2]); // fewer values

    const BootConfig::Parameter<const char*> name(store, "name", "none");
    EXPECT_STREQ("abc", name.Get());
    EXPECT_EQ(nullptr, name[1]);
    EXPECT_STREQ("none", BootConfig::Parameter<const char*>(store, "absent", "none").Get());
}

TEST(BootConfig, GraphicsDeviceParametersReadTheGlobalStore)
{
    BootConfig::Data& global = BootConfig::GetBootConfig();
    global.Clear();
    EXPECT_FALSE(g_GfxDisableMTRendering);
    EXPECT_FALSE(g_ForceGfxDirect);
    EXPECT_FALSE(g_ForceGfxST);
    EXPECT_FALSE(g_ForceGfxMT);
    EXPECT_EQ(nullptr, g_GfxJobsSync.Get());
    EXPECT_FALSE(g_GfxEnableGfxJobs);
    EXPECT_FALSE(g_DisableGpuSkinning);

    const char* arguments[] = {"-gfx-disable-mt-rendering", "-force-gfx-st", "1", "-gfx-jobs-sync", "wait-for-present", "-force-gfx-mt", "off"};
    global.Parse(arguments, sizeof(arguments) / sizeof(arguments[0]), "GFX-ENABLE-GFX-JOBS\n");
    EXPECT_TRUE(g_GfxDisableMTRendering);
    EXPECT_TRUE(g_ForceGfxST);
    EXPECT_FALSE(g_ForceGfxMT);
    EXPECT_FALSE(g_ForceGfxDirect);
    EXPECT_STREQ("wait-for-present", g_GfxJobsSync.Get());
    EXPECT_TRUE(g_GfxEnableGfxJobs);
    global.Clear();
}

TEST_F(BootConfigFiles, LoadFileAppliesArgumentsAfterTheText)
{
    const std::string path = Write("boot.config", "key=file\r\nflag\n");
    const char* arguments[] = {"-flag", "on", "-extra"};
    BootConfig::Data store;
    store.Append("stale", "x"); // loading replaces what was there
    ASSERT_TRUE(store.LoadFile(arguments, 3, path.c_str()));
    EXPECT_EQ((Contents{{"key", {"file"}}, {"flag", {"on"}}, {"extra", {}}}), Dump(store));

    EXPECT_FALSE(store.LoadFile(arguments, 3, (m_Folder + "/missing").c_str()));
    EXPECT_FALSE(store.LoadFile(arguments, 3, m_Folder.c_str())); // a folder is not a file
}

TEST_F(BootConfigFiles, LoadFileLargerThanTheStackBuffer)
{
    // 1998 bytes of text fit the stack buffer with their terminator; 1999 do not.
    for (size_t size : {size_t(1998), size_t(1999), size_t(50000)})
    {
        std::string text = "key = ";
        text += std::string(size - text.size() - 4, 'v');
        text += "\nend";
        ASSERT_EQ(size, text.size());
        const std::string path = Write("big.config", text);
        BootConfig::Data store;
        ASSERT_TRUE(store.LoadFile(nullptr, 0, path.c_str()));
        ASSERT_NE(nullptr, BootConfig::GetValue(store, "key", 0));
        EXPECT_EQ(size - 10, strlen(BootConfig::GetValue(store, "key", 0))) << size;
        EXPECT_TRUE(BootConfig::HasKey(store, "end")) << size;
    }
}

TEST_F(BootConfigFiles, LoadFromPathAndCommandLineOnlyUseTheGlobalStore)
{
    Write("boot.config", "from-file = 1\n");
    const char* arguments[] = {"-arg", "v"};
    ASSERT_TRUE(BootConfig::LoadFromPath(arguments, 2, "%s/%s", m_Folder.c_str(), "boot.config"));
    EXPECT_EQ((Contents{{"from-file", {"1"}}, {"arg", {"v"}}}), Dump(BootConfig::GetBootConfig()));

    EXPECT_FALSE(BootConfig::LoadFromPath(arguments, 2, "%s/%s", m_Folder.c_str(), "nothing.config"));
    BootConfig::ClearAndApplyCommandLine(arguments, 2);
    EXPECT_EQ((Contents{{"arg", {"v"}}}), Dump(BootConfig::GetBootConfig()));

    // A path that does not fit is refused rather than cut into another path.
    const std::string longName(4000, 'n');
    EXPECT_FALSE(BootConfig::LoadFromPath(arguments, 2, "%s/%s", m_Folder.c_str(), longName.c_str()));
}
