#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "Runtime/Utilities/FormatStringTemplate.h"

namespace
{
std::string FormatText(const basic_string& s) { return std::string(s.data(), s.size()); }
}

TEST(FormatStringTemplate, WorkerNameTemplate)
{
    const basic_string name = FormatStringTemplate("{0}.{1} {2}", "Job", "Worker", 3);
    EXPECT_EQ("Job.Worker 3", FormatText(name));
    EXPECT_EQ(MemLabelIdentifier::TempAlloc, name.get_memory_label());

    const basic_string group("Background Job");
    EXPECT_EQ("Background Job.Worker 15", FormatText(FormatStringTemplate("{0}.{1} {2}", group, "Worker", 15)));
}

TEST(FormatStringTemplate, BracesAndUnknownPlaceholders)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"{{0}}", "{0}"},             // doubled braces, no argument used
        {"{5}", "{5}"},               // index past the count: copied as written
        {"a{5,3:X}b", "a{5,3:X}b"},
        {"ab{0", "ab{0"},             // unclosed: the rest is copied
        {"a}b}}c", "a}b}c"},          // a single closing brace stays, a double one halves
        {"{nope}", "{nope}"},         // no argument has that name
        {"{-1}", "{-1}"},
        {"{99999999999}", "{99999999999}"},
        {"{0}{1}{2}", "xy7"},
        {"{1:D3}{0}", "yx"},          // the text formatter ignores its format
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FormatText(FormatStringTemplate(c.format, "x", "y", 7))) << c.format;
}

TEST(FormatStringTemplate, Alignment)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"[{0,4}]", "[   7]"},
        {"[{0,-4}]", "[7   ]"},
        {"[{0, 4}]", "[   7]"},      // white space before the number is allowed
        {"[{0,1}]", "[7]"},          // never cut
        {"[{0,0}]", "[7]"},
        {"[{0,6:X2}]", "[    07]"},  // alignment, then format
        {"[{1,-5}]", "[abc  ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FormatText(FormatStringTemplate(c.format, 7, "abc"))) << c.format;
}

TEST(FormatStringTemplate, Int32Formats)
{
    struct Case
    {
        const char* format;
        int32_t value;
        const char* expected;
    };
    const Case cases[] = {
        {"{0:X4}", 255, "00FF"},
        {"{0:x}", 4095, "0fff"},              // whole bytes
        {"{0:x}", 0, "00"},
        {"{0:X}", -255, "-FF"},
        {"{0:E2}", 12345, "1.23E+004"},
        {"{0:e2}", 12355, "1.24e+004"},       // rounded by the first digit cut
        {"{0:E2}", 99960, "1.00E+005"},       // a carry through nines moves the exponent
        {"{0:E}", 7, "7.000000E+000"},
        {"{0:E0}", -45, "-5E+001"},
        {"{0:F2}", 12, "12.00"},
        {"{0:F}", -3, "-3"},
        {"{0:D5}", -42, "-00042"},
        {"{0:d}", INT32_MIN, "-2147483648"},
        {"{0}", INT32_MIN, "-2147483648"},
        {"{0:G2}", 12345, "1.23E+04"},        // above 10^precision: scientific
        {"{0:g2}", 100, "100"},
        {"{0:g2}", 101, "1.01e+02"},
        {"{0:G}", INT32_MAX, "2147483647"},   // default precision 10: always decimal
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FormatText(FormatStringTemplate(c.format, c.value))) << c.format << " " << c.value;
}

TEST(FormatStringTemplate, NamedArguments)
{
    EXPECT_EQ("Job.Worker 2", FormatText(FormatStringTemplate("{group}.{1} {index}", NamedArg("group", "Job"), "Worker", NamedArg("index", 2))));
    // A name is found in order; numbers still address named arguments by position.
    EXPECT_EQ("a a b", FormatText(FormatStringTemplate("{x} {0} {y}", NamedArg("x", "a"), NamedArg("y", "b"))));
    EXPECT_EQ("[  5]{X}", FormatText(FormatStringTemplate("[{n,3}]{X}", NamedArg("n", 5))));
}

TEST(FormatStringTemplate, ExplicitArgumentList)
{
    const char* text = "k";
    const int32_t number = 12;
    const FormatArgumentInfo infos[] = {{&FormatArgumentAsText, kFormatArgumentText}, {&FormatArgumentAsInt32, kFormatArgumentInt32}};
    const void* values[] = {&text, &number};
    const FormatArgumentList list = {2, 0, infos, values};
    EXPECT_EQ("k=0C", FormatText(FormatStringTemplate(basic_string_ref("{0}={1:X}"), list)));
}

// The checks the job system and scripts rely on, each with its arguments.
TEST(CompositeFormat, Table)
{
    struct Case
    {
        const char* format;
        int32_t value;
        const char* expected;
    };
    const Case cases[] = {
        {"{0}.{1} {2}", 3, "Job.Worker 3"},
        {"{{0}}", 3, "{0}"},
        {"{5}", 3, "{5}"},
        {"{2}{0", 3, "3{0"},
        {"[{2,4}]", 7, "[   7]"},
        {"[{2,-4}]", 7, "[7   ]"},
        {"{2:X4}", 255, "00FF"},
        {"{2:x}", 4095, "0fff"},
        {"{2:E2}", 12345, "1.23E+004"},
        {"{2:F2}", 12, "12.00"},
        {"{2:D5}", -42, "-00042"},
        // A rounded 9 carries into the digit before it instead of becoming "10".
        {"{2:E2}", 12995, "1.30E+004"},
        {"{2:E1}", 1950, "2.0E+003"},
        {"{2:e0}", 95, "1e+002"},
        {"{2:G1}", 995, "1.0E+03"},
        // The smallest int32: its magnitude does not fit an int32, every format still gets it.
        {"{2}", INT32_MIN, "-2147483648"},
        {"{2:D}", INT32_MIN, "-2147483648"},
        {"{2:D12}", INT32_MIN, "-002147483648"},
        {"{2:E}", INT32_MIN, "-2.147484E+009"},
        {"{2:e2}", INT32_MIN, "-2.15e+009"},
        {"{2:F1}", INT32_MIN, "-2147483648.0"},
        {"{2:X}", INT32_MIN, "-80000000"},
        {"{2:x10}", INT32_MIN, "-0080000000"},
        {"{2:G}", INT32_MIN, "-2147483648"},
        {"{2:G3}", INT32_MIN, "-2.147E+09"},
        {"{2:g9}", INT32_MIN, "-2.147483648e+09"},
        {"{2:Q}", INT32_MIN, "-2147483648"},
        {"[{2,12}]", INT32_MIN, "[ -2147483648]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FormatText(FormatStringTemplate(c.format, "Job", "Worker", c.value))) << c.format << " " << c.value;
}
