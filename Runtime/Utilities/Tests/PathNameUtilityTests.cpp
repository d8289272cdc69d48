#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Tests/StringTestPrinters.h"

namespace
{
struct UnaryCase
{
    const char* path;
    const char* expected;
};

// Runs a one-argument path function over a table and checks the String label of each result.
template<size_t N>
void CheckTable(basic_string (*function)(basic_string_ref), const UnaryCase (&cases)[N])
{
    for (const UnaryCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.path << '"');
        const basic_string result = function(c.path);
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(MemLabelIdentifier::String, result.get_memory_label());
    }
}
} // namespace

TEST(PathUtilities, AppendPathName)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
        {"", "b", "b"}, {"a", "", "a"}, {"", "", ""}, {"/", "/b", "/b"}, {"a//", "b", "a//b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        const basic_string joined = AppendPathName(c.a, c.b);
        EXPECT_EQ(c.expected, joined);
        EXPECT_EQ(MemLabelIdentifier::String, joined.get_memory_label());
    }
}

TEST(PathUtilities, AppendPathNameExtension)
{
    const basic_string path("dir/file", MemLabelIdentifier::Test);
    const basic_string withExtension = AppendPathNameExtension(path, "txt");
    EXPECT_EQ("dir/file.txt", withExtension);
    EXPECT_EQ(MemLabelIdentifier::String, withExtension.get_memory_label());
    const basic_string unchanged = AppendPathNameExtension(path, "");
    EXPECT_EQ("dir/file", unchanged);
    EXPECT_EQ(MemLabelIdentifier::Test, unchanged.get_memory_label());
}

TEST(PathUtilities, DeleteLastPathNameComponent)
{
    const UnaryCase cases[] = {
        {"a/b/c", "a/b"}, {"a/b/", "a"}, {"/a", "/"}, {"a", ""}, {"a//b", "a"},
        {"//a", "/"}, {"a/b//", "a"}, {"", ""}, {"/", ""},
    };
    CheckTable(DeleteLastPathNameComponent, cases);
}

TEST(PathUtilities, LastAndFirstComponents)
{
    const UnaryCase last[] = {{"a/b", "b"}, {"b", "b"}, {"a/", ""}, {"/a/b.c", "b.c"}, {"", ""}};
    CheckTable(GetLastPathNameComponent, last);
    const UnaryCase deleteFirst[] = {{"a/b/c", "b/c"}, {"a", ""}, {"/a", "a"}, {"a/", ""}};
    CheckTable(DeleteFirstPathNameComponent, deleteFirst);
}

TEST(PathUtilities, Extensions)
{
    const UnaryCase get[] = {
        {"a/b.c", "c"}, {"a.b/c", ""}, {".bashrc", "bashrc"}, {"a/b.", ""}, {"a/b.c.d", "d"}, {"abc", ""},
    };
    CheckTable(GetPathNameExtension, get);
    const UnaryCase remove[] = {
        {"a.b/c", "a.b/c"}, {"a/b.c.d", "a/b.c"}, {"a/b.c", "a/b"}, {"abc", "abc"}, {".bashrc", ""},
    };
    CheckTable(DeletePathNameExtension, remove);
}

TEST(PathUtilities, StripLeadingSlash)
{
    const struct
    {
        const char* path;
        const char* expected;
        MemLabelId label;
    } cases[] = {
        {"/a", "a", MemLabelIdentifier::String},
        {"//a", "//a", MemLabelIdentifier::Test},
        {"a", "a", MemLabelIdentifier::Test},
        {"/", "/", MemLabelIdentifier::Test},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const basic_string stripped = StripLeadingSlash(basic_string(c.path, MemLabelIdentifier::Test));
        EXPECT_EQ(c.expected, stripped);
        EXPECT_EQ(c.label, stripped.get_memory_label());
    }
}

TEST(PathUtilities, ConvertToForwardSlashes)
{
    char text[] = "a\\b\\\\c/d";
    char* end = ConvertToForwardSlashes(text);
    EXPECT_STREQ("a/b//c/d", text);
    EXPECT_EQ(text + strlen(text), end);

    basic_string s("C:\\dir\\file");
    ConvertToForwardSlashes(s);
    EXPECT_EQ("C:/dir/file", s);

    // Text without a backslash is left as it is, borrowed text included.
    static const char kStatic[] = "already/forward";
    basic_string borrowed(core::kBorrowText, kStatic, MemLabelIdentifier::Test);
    ConvertToForwardSlashes(borrowed);
    EXPECT_EQ(kStatic, borrowed.data());
    EXPECT_FALSE(IsPathSeparator('\\'));
    EXPECT_TRUE(IsPathSeparator('/'));
}

TEST(PathUtilities, SkipPathPrefix)
{
    const char* path = "/data/app//Assets/x";
    struct Case
    {
        const char* prefix;
        bool atStart;
        size_t offset;
    } cases[] = {
        {"/data/app", true, 11},  // behind the prefix and the slashes after it
        {"/data/app", false, 11},
        {"data/app", true, 0},    // not at the start: unchanged, slashes kept
        {"data/app", false, 11},  // anywhere: behind the first occurrence
        {"missing", false, 1},    // not found: from the start, leading slashes skipped
        {"", true, 1},
        {"Assets", false, 18},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.prefix << (c.atStart ? " at start" : " anywhere"));
        EXPECT_EQ(path + c.offset, SkipPathPrefix(path, c.prefix, strlen(c.prefix), c.atStart));
    }
}

TEST(PathUtilities, ReplacePathPrefix)
{
    struct Case
    {
        const char* path;
        const char* oldPrefix;
        const char* newPrefix;
        const char* expected;
    } cases[] = {
        {"/old/root/file.txt", "/old/root", "/new", "/new/file.txt"},
        {"C:\\old\\file", "C:\\old", "D:\\new\\", "D:/new/file"},
        {"/old", "/old", "/new", "/new"},
        {"abc", "abcdef", "n", "n"}, // an old prefix longer than the path leaves nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, ReplacePathPrefix(c.path, c.oldPrefix, c.newPrefix));
    }
}
