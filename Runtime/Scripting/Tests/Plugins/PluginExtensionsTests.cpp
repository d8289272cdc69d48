#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Scripting/PluginExtensions.h"

namespace
{
std::vector<std::string>& ExtensionCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
void FirstExtensionEvent(int32_t a, int32_t b) { ExtensionCalls().push_back("first event " + std::to_string(a) + " " + std::to_string(b)); }
void SecondExtensionEvent(int32_t a, int32_t b) { ExtensionCalls().push_back("second event " + std::to_string(a) + " " + std::to_string(b)); }
bool FirstExtensionQuery(int32_t a, int32_t kind)
{
    ExtensionCalls().push_back("first query " + std::to_string(a) + " " + std::to_string(kind));
    return false;
}
// Answers true for a = 7 only.
bool SecondExtensionQuery(int32_t a, int32_t kind)
{
    ExtensionCalls().push_back("second query " + std::to_string(a) + " " + std::to_string(kind));
    return a == 7;
}

struct RendererQueryCase
{
    int32_t a;
    int32_t kind;
    bool emptyAnswer;
    bool filledAnswer;
};
const RendererQueryCase kRendererQueryCases[] = {
    {7, 0, true, false}, // "none answers true": one does
    {3, 0, true, true},
    {7, 1, false, true}, // "some answers true"
    {3, 1, false, false},
    {7, 2, false, false}, // every query is told; the answer is false
    {7, 3, false, false},
    {7, -1, false, false},
};
} // namespace

// Runs first: the lists do not exist yet, and no query creates them.
TEST(PluginExtensions, QueriesOverTheEmptyListsAnswerAsForNoExtension)
{
    InvokeRendererExtensions(1, 2);
    for (const RendererQueryCase& c : kRendererQueryCases)
        EXPECT_EQ(c.emptyAnswer, QueryRendererExtensions(c.a, c.kind)) << "kind " << c.kind;
    for (int32_t bit : {0, 5, 31, 32, -1})
    {
        EXPECT_FALSE(ShaderExtensionsWantFirstMask(bit));
        EXPECT_FALSE(ShaderExtensionsWantSecondMask(bit));
    }
    EXPECT_TRUE(GetRendererExtensions().empty());
    EXPECT_TRUE(GetShaderExtensions().empty());
    for (const RendererQueryCase& c : kRendererQueryCases)
        EXPECT_EQ(c.emptyAnswer, QueryRendererExtensions(c.a, c.kind)) << "created, still empty: kind " << c.kind;
}

TEST(PluginExtensions, RendererExtensionsAreCalledInOrderAndAnswerByKind)
{
    dynamic_array<RendererExtensionEntry>& list = GetRendererExtensions();
    list.push_back(RendererExtensionEntry{0, &FirstExtensionEvent, &FirstExtensionQuery});
    list.push_back(RendererExtensionEntry{0, nullptr, nullptr}); // a half-filled entry is skipped
    list.push_back(RendererExtensionEntry{0, &SecondExtensionEvent, &SecondExtensionQuery});
    ExtensionCalls().clear();
    InvokeRendererExtensions(4, -9);
    EXPECT_EQ((std::vector<std::string>{"first event 4 -9", "second event 4 -9"}), ExtensionCalls());
    for (const RendererQueryCase& c : kRendererQueryCases)
        EXPECT_EQ(c.filledAnswer, QueryRendererExtensions(c.a, c.kind)) << "a " << c.a << " kind " << c.kind;

    ExtensionCalls().clear();
    QueryRendererExtensions(7, 2);
    EXPECT_EQ((std::vector<std::string>{"first query 7 2", "second query 7 2"}), ExtensionCalls());
    ExtensionCalls().clear();
    QueryRendererExtensions(7, 3);
    EXPECT_TRUE(ExtensionCalls().empty()) << "an unknown kind asks nobody";
    list.clear();
}

TEST(PluginExtensions, ShaderExtensionMasksAreTestedBitModulo32)
{
    dynamic_array<ShaderExtensionEntry>& list = GetShaderExtensions();
    list.push_back(ShaderExtensionEntry{0, 1u << 3, 0});
    list.push_back(ShaderExtensionEntry{0, 0, (1u << 0) | (1u << 31)});
    struct
    {
        int32_t bit;
        bool first, second;
    } const cases[] = {{3, true, false}, {35, true, false}, {0, false, true}, {32, false, true}, {31, false, true},
        {-1, false, true}, {4, false, false}, {2, false, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.first, ShaderExtensionsWantFirstMask(c.bit)) << c.bit;
        EXPECT_EQ(c.second, ShaderExtensionsWantSecondMask(c.bit)) << c.bit;
    }
    list.clear();
    EXPECT_FALSE(ShaderExtensionsWantFirstMask(3));
}
