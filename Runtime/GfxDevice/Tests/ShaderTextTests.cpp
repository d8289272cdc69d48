#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <string>
#include "Runtime/GfxDevice/ShaderSourceHelpers.h"

namespace
{
std::string Text(const basic_string& text)
{
    return std::string(text.data(), text.size());
}

struct Extracted
{
    std::string result;
    std::string rest;
};

Extracted Extract(const char* name, const std::string& source)
{
    basic_string rest("untouched");
    const basic_string result = ExtractIfdefSection(name, basic_string(source.data(), source.size()), &rest);
    return Extracted{Text(result), Text(rest)};
}
}

TEST(ShaderText, ExtractIfdefSectionCases)
{
    struct Case
    {
        const char* source;
        const char* result;
        const char* rest;
    };
    const Case cases[] = {
        // The key must be followed by whitespace.
        {"#ifdef VERTEXLIGHT\nx\n#endif\n", "", "#ifdef VERTEXLIGHT\nx\n#endif\n"},
        {"shared\n", "", "shared\n"},
        // A nested conditional stays inside the block; the rest is what follows "#endif\n".
        {"#ifdef VERTEX\na\n#if B\nb\n#endif\nc\n#endif\nD\n", "\na\n#if B\nb\n#endif\nc\n", "D\n"},
        // Two blocks are concatenated; the text between them stays without the first "#endif\n".
        {"h\n#ifdef VERTEX\n1\n#endif\nmid\n#ifdef VERTEX\t2\n#endif\nt", "\n1\n\t2\n", "h\nmid\nt"},
        {"#ifdef FRAGMENT\nf\n#endif\n#ifdef VERTEX\nv\n#endif", "\nv\n", "#ifdef FRAGMENT\nf\n#endif\n"},
        // An unterminated block and everything after it stay in the rest.
        {"#ifdef VERTEX\n1\n#endif\nx#ifdef VERTEX\n#if A\n#endif\n", "\n1\n", "x#ifdef VERTEX\n#if A\n#endif\n"},
        {"#ifdef VERTEX", "", "#ifdef VERTEX"},
        // "#endif" right before the next key: nothing between them.
        {"#ifdef VERTEX\n1\n#endif#ifdef VERTEX\n2\n#endif", "\n1\n\n2\n", ""},
    };
    for (const Case& c : cases)
    {
        const Extracted extracted = Extract("VERTEX", c.source);
        EXPECT_EQ(c.result, extracted.result) << c.source;
        EXPECT_EQ(c.rest, extracted.rest) << c.source;
    }
    EXPECT_EQ("\nv\n", Text(ExtractIfdefSection("VERTEX", basic_string("#ifdef VERTEX\nv\n#endif\n"), nullptr)));
}

// The back end's five calls in a row leave the text all stages share.
TEST(ShaderText, ChainedStagesLeaveTheSharedText)
{
    std::string source = "#version 300 es\n#ifdef VERTEX\nvs\n#endif\n#ifdef FRAGMENT\nfs\n#endif\nshared\n";
    std::string results;
    for (const char* stage : {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"})
    {
        const Extracted extracted = Extract(stage, source);
        results += extracted.result;
        source = extracted.rest;
    }
    EXPECT_EQ("\nvs\n\nfs\n", results);
    EXPECT_EQ("#version 300 es\nshared\n", source);
}

TEST(ShaderText, IsArrayUniformName)
{
    struct Case
    {
        const char* name;
        int32_t arraySize;
        bool result;
        bool endsInZero;
    };
    const Case cases[] = {{"a[0]", 1, true, true}, {"abc", 4, true, false}, {"a", 1, false, false}, {"[0]", 1, false, false},
                          {"b[1]", 1, false, false}};
    for (const Case& c : cases)
    {
        bool endsInZero = !c.endsInZero;
        EXPECT_EQ(c.result, IsArrayUniformName(c.name, std::strlen(c.name), c.arraySize, &endsInZero)) << c.name;
        EXPECT_EQ(c.endsInZero, endsInZero) << c.name;
        EXPECT_EQ(c.result, IsArrayUniformName(c.name, std::strlen(c.name), c.arraySize, nullptr)) << c.name;
    }
}

TEST(ShaderText, ParseStructArrayParameterName)
{
    struct Case
    {
        const char* name;
        bool result;
        const char* structName;
        const char* memberName;
        int32_t index;
        const char* error;
    };
    const Case cases[] = {
        {"data[3].color", true, "data", "color", 3, ""},
        {"PropsArray.member", true, "PropsArray", "member", 0, ""},
        {"a[0].c", true, "a", "c", 0, ""},
        {"s[1].a[2].b", true, "-", "-", -7, "struct parameter 's[1].a[2].b' has nested arrays"},
        {"a[b].c", true, "-", "-", 0, "array index of struct parameter 'a[b].c' cannot be recognized"},
        {"x].y", true, "-", "-", 0, "array index of struct parameter 'x].y' cannot be recognized"},
        {"a[99999999999].c", true, "a", "c", INT32_MAX, ""},
        {"plain", false, "-", "-", -7, ""},
        {"m[2]", false, "-", "-", -7, ""},
    };
    for (const Case& c : cases)
    {
        basic_string structName("-");
        basic_string memberName("-");
        basic_string error;
        int32_t index = -7;
        EXPECT_EQ(c.result, ParseStructArrayParameterName(c.name, &structName, &memberName, &index, &error)) << c.name;
        EXPECT_EQ(c.structName, Text(structName)) << c.name;
        EXPECT_EQ(c.memberName, Text(memberName)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
        EXPECT_EQ(c.error, Text(error)) << c.name;
    }
}
