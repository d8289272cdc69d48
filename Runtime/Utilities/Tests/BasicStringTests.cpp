#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Tests/StringTestPrinters.h"

namespace
{
const MemLabelId kString = MemLabelIdentifier::String;
const MemLabelId kTest = MemLabelIdentifier::Test;
const MemLabelId kTemp = MemLabelIdentifier::TempAlloc;
const size_t npos = basic_string::npos;

static_assert(sizeof(basic_string) == 40, "four machine words plus the label");

bool IsInsideObject(const basic_string& s)
{
    const char* object = reinterpret_cast<const char*>(&s);
    return s.data() >= object && s.data() < object + sizeof(s);
}

std::string Std(const basic_string& s)
{
    return std::string(s.data(), s.size());
}

// Text of exactly length bytes in its own heap block, with nothing readable behind it, so
// the sanitizer catches a read past the end of borrowed text.
std::unique_ptr<char[]> ExactText(const char* text, size_t length)
{
    std::unique_ptr<char[]> block(new char[length]);
    memcpy(block.get(), text, length);
    return block;
}
} // namespace

TEST(BasicString, InlineUpTo15CharactersThenExactHeapBlock)
{
    basic_string s;
    EXPECT_EQ(15u, s.capacity());
    EXPECT_STREQ("", s.c_str());

    s.assign("0123456789abcde"); // 15
    EXPECT_EQ(15u, s.capacity());
    EXPECT_TRUE(s.owns_data());
    EXPECT_TRUE(IsInsideObject(s));

    s.assign("0123456789abcdef"); // 16
    EXPECT_EQ(16u, s.capacity());
    EXPECT_FALSE(IsInsideObject(s));
    EXPECT_EQ('\0', s.c_str()[16]);

    // A shorter assignment reuses the block; an owned string never goes back inline.
    const char* block = s.data();
    s.assign("ab");
    EXPECT_EQ(block, s.data());
    EXPECT_EQ(16u, s.capacity());
    EXPECT_EQ("ab", s);
}

TEST(BasicString, GrowthByAppendDoublesButRangeAppendGrowsExactly)
{
    basic_string byAppend;
    basic_string byRange;
    const char* digits = "0123456789012345678901234567890123456789";
    std::vector<size_t> appendCapacities;
    std::vector<size_t> rangeCapacities;
    for (int i = 0; i < 32; ++i)
    {
        byAppend.push_back(digits[i]);
        byRange.append(digits + i, digits + i + 1);
        appendCapacities.push_back(byAppend.capacity());
        rangeCapacities.push_back(byRange.capacity());
    }
    EXPECT_EQ(15u, appendCapacities[14]);
    EXPECT_EQ(30u, appendCapacities[15]); // sixteenth character
    EXPECT_EQ(30u, appendCapacities[29]);
    EXPECT_EQ(60u, appendCapacities[30]);
    EXPECT_EQ(16u, rangeCapacities[15]);
    EXPECT_EQ(32u, rangeCapacities[31]);
    EXPECT_EQ(std::string(digits, 32), Std(byAppend));
    EXPECT_EQ(std::string(digits, 32), Std(byRange));

    // One append needing more than double takes exactly what it needs.
    basic_string big("a");
    big.append(digits, 40);
    EXPECT_EQ(41u, big.capacity());

    // Any other iterator kind goes one character at a time as well.
    const std::vector<char> source(digits, digits + 20);
    basic_string fromIterators(source.begin(), source.end(), kTest);
    EXPECT_EQ(20u, fromIterators.capacity());
    EXPECT_EQ(std::string(digits, 20), Std(fromIterators));
    EXPECT_EQ(kTest, fromIterators.get_memory_label());
}

TEST(BasicString, LabelsOfConstructorsAssignmentAndConcatenation)
{
    const basic_string labelled("left", kTest);
    const basic_string borrowed(core::kBorrowText, "static text", kTemp);
    const char* text = "some text";
    const std::vector<char> range(text, text + 4);
    struct Case
    {
        const char* name;
        basic_string value;
        MemLabelId label;
        const char* contents;
    } cases[] = {
        {"empty", basic_string(), kString, ""},
        {"empty with label", basic_string(kTest), kTest, ""},
        {"C string", basic_string(text), kString, "some text"},
        {"C string with label", basic_string(text, kTest), kTest, "some text"},
        {"pointer and length", basic_string(text, 4, kTest), kTest, "some"},
        {"view", basic_string(basic_string_ref(text + 5, 4), kTest), kTest, "text"},
        {"range", basic_string(range.begin(), range.end(), kTest), kTest, "some"},
        {"copy", basic_string(labelled), kTest, "left"},
        {"copy with label", basic_string(labelled, kTemp), kTemp, "left"},
        {"borrowed", basic_string(core::kBorrowText, text, kTest), kTest, "some text"},
        {"string + C string", labelled + "+c", kTest, "left+c"},
        {"string + string", labelled + basic_string("+s", kTemp), kTest, "left+s"},
        {"C string + string", "c+" + labelled, kTest, "c+left"},
        {"borrowed + C string", borrowed + "!", kTemp, "static text!"},
        {"default string + C string", core::Concat(labelled, "+d"), kString, "left+d"},
        {"two C strings", core::Concat("a", "b"), kString, "ab"},
        {"ToUpper", ToUpper(labelled), kTest, "LEFT"},
        {"ToLower", ToLower(basic_string("MiXeD", kTemp)), kTemp, "mixed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label, c.value.get_memory_label());
        EXPECT_EQ(c.contents, c.value);
    }

    // Assignment keeps the destination's label, whatever the source.
    basic_string destination(kTemp);
    destination = labelled;
    EXPECT_EQ(kTemp, destination.get_memory_label());
    destination = basic_string("a long text that does not fit inline", kTest);
    EXPECT_EQ(kTemp, destination.get_memory_label());
    EXPECT_EQ("a long text that does not fit inline", destination);
}

TEST(BasicString, BorrowedTextIsSharedAndCopiedOnlyBeforeWrites)
{
    static const char kStatic[] = "borrowed text that is long enough";
    const basic_string source(core::kBorrowText, kStatic, kTest);
    EXPECT_EQ(kStatic, source.data());
    EXPECT_FALSE(source.owns_data());
    EXPECT_EQ(source.size(), source.capacity());

    basic_string copy(source);
    EXPECT_EQ(kStatic, copy.data()) << "copying borrowed text allocates nothing";
    basic_string assigned("an owned string replaced by borrowed text");
    assigned = source;
    EXPECT_EQ(kStatic, assigned.data());

    copy.begin()[0] = 'B';
    EXPECT_TRUE(copy.owns_data());
    EXPECT_EQ("Borrowed text that is long enough", copy);
    EXPECT_EQ(kStatic, source.data());
    EXPECT_STREQ("borrowed text that is long enough", kStatic);
    EXPECT_EQ(kStatic, assigned.data());

    // Every writing operation gives the string its own copy first.
    struct Case
    {
        const char* name;
        void (*write)(basic_string&);
        const char* expected;
    } cases[] = {
        {"erase", [](basic_string& s) { s.erase(0, 3); }, "row"},
        {"replace", [](basic_string& s) { s.replace(0, 1, "g", 1); }, "garrow"},
        {"resize smaller", [](basic_string& s) { s.resize(2); }, "ba"},
        {"resize larger", [](basic_string& s) { s.resize(8, '!'); }, "barrow!!"},
        {"append", [](basic_string& s) { s.append("s"); }, "barrows"},
        {"reserve", [](basic_string& s) { s.reserve(40); }, "barrow"},
        {"operator[]", [](basic_string& s) { s[0] = 'n'; }, "narrow"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Borrowed text with no terminator readable behind it.
        std::unique_ptr<char[]> exact = ExactText("barrow", 6);
        basic_string s(core::kBorrowText, exact.get(), 6, kTest);
        c.write(s);
        EXPECT_TRUE(s.owns_data());
        EXPECT_EQ(c.expected, s);
        EXPECT_EQ(0, memcmp(exact.get(), "barrow", 6));
    }

    basic_string external("an owned string of some length", kTest);
    external.assign_external(kStatic, 8);
    EXPECT_EQ(kStatic, external.data());
    EXPECT_EQ(8u, external.size());
    EXPECT_EQ(kTest, external.get_memory_label());
}

TEST(BasicString, AssignAndAppendFromInsideTheString)
{
    basic_string s("0123456789abcdefghij");
    const char* block = s.data();
    s.assign(s.data(), 100); // the length is clamped to the size
    EXPECT_EQ("0123456789abcdefghij", s);
    s.assign(s.data() + 5, 100);
    EXPECT_EQ("56789abcdefghij", s);
    EXPECT_EQ(block, s.data()) << "moved in place, no allocation";
    s.assign(s.data() + 10, 3);
    EXPECT_EQ("fgh", s);

    // Appending (part of) itself across a reallocation: inline to heap, then heap to heap.
    basic_string grow("0123456789");
    grow.append(grow.data(), grow.size());
    EXPECT_EQ("01234567890123456789", grow);
    grow.append(grow.data() + 5, 15);
    EXPECT_EQ("01234567890123456789567890123456789", grow);
    grow += grow;
    EXPECT_EQ(70u, grow.size());
    EXPECT_EQ("0123456789012345678956789012345678901234567890123456789567890123456789", grow);

    basic_string self("self assignment of an owned string");
    const basic_string& alias = self;
    self = alias;
    EXPECT_EQ("self assignment of an owned string", self);
}

TEST(BasicString, EraseTable)
{
    struct Case
    {
        size_t pos;
        size_t count;
        const char* expected;
    } cases[] = {
        {2, npos, "ab"}, {2, 100, "ab"}, {2, 0, "abcdef"}, {0, 1, "bcdef"},
        {1, 2, "adef"}, {5, 1, "abcde"}, {6, 1, "abcdef"}, {10, 1, "abcdef"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pos << ", " << c.count);
        basic_string s("abcdef");
        s.erase(c.pos, c.count);
        EXPECT_EQ(c.expected, s);
        EXPECT_EQ('\0', s.c_str()[s.size()]);
    }
}

TEST(BasicString, ReplaceTable)
{
    struct Case
    {
        const char* text;
        size_t pos;
        size_t count;
        const char* with;
        const char* expected;
    } cases[] = {
        {"abcdef", 1, 2, "XYZ", "aXYZdef"},
        {"abcdef", 1, 3, "Z", "aZef"},
        {"abcdef", 0, 6, "", ""},
        {"abc", 1, 100, "Q", "aQ"},
        {"abc", 3, 0, "de", "abcde"},
        {"abc", 0, 0, "0123456789abcdefghij", "0123456789abcdefghijabc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        basic_string s(c.text);
        s.replace(c.pos, c.count, c.with, strlen(c.with));
        EXPECT_EQ(c.expected, s);
    }

    // A null source opens a gap for the caller to fill.
    basic_string gap("ab");
    gap.replace(1, 0, nullptr, 3);
    ASSERT_EQ(5u, gap.size());
    memcpy(gap.begin() + 1, "123", 3);
    EXPECT_EQ("a123b", gap);
}

TEST(BasicString, ReplaceWithSourceInsideTheString)
{
    basic_string small("abcdef");
    small.replace(0, 2, small.data() + 2, 4);
    EXPECT_EQ("cdefcdef", small);
    basic_string atEnd("abc");
    atEnd.replace(1, 1, atEnd.data() + 1, 10); // clamped to the characters behind the source
    EXPECT_EQ("abcc", atEnd);

    // Sources of up to 1999 bytes are copied on the stack, longer ones through TempAlloc;
    // both must survive the reallocation that the replacement causes.
    for (size_t length : {size_t(1999), size_t(2000), size_t(5000)})
    {
        SCOPED_TRACE(length);
        std::string model;
        for (size_t i = 0; i < length + 100; ++i)
            model.push_back(static_cast<char>('a' + i % 26));
        basic_string s(model.data(), model.size(), kTest);
        s.replace(50, 10, s.data() + 20, length);
        model.replace(50, 10, model.substr(20, length));
        EXPECT_EQ(model, Std(s));
    }
}

TEST(BasicString, FindAndRfindTable)
{
    const basic_string s("abcabc");
    struct Case
    {
        const char* pattern;
        size_t pos;
        size_t find;
        size_t rfind;
    } cases[] = {
        {"", 0, 0, 0},
        {"", 4, 4, 4},
        {"", 10, 10, 6}, // an empty pattern: find keeps pos, rfind gives min(pos, size)
        {"a", 0, 0, 0},
        {"a", npos, npos, 3},
        {"bc", 0, 1, npos},
        {"bc", 2, 4, 1},
        {"bc", npos, npos, 4},
        {"abc", 4, npos, 3},
        {"abca", 0, 0, 0},
        {"abcabcx", 0, npos, npos},
        {"x", 0, npos, npos},
        {"c", 6, npos, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.pattern << "\" at " << c.pos);
        EXPECT_EQ(c.find, s.find(c.pattern, c.pos));
        EXPECT_EQ(c.rfind, s.rfind(c.pattern, c.pos));
    }
    EXPECT_EQ(2u, s.find('c'));
    EXPECT_EQ(5u, s.rfind('c'));
}

TEST(BasicString, FindFirstNotOfAndLastOfTable)
{
    const basic_string s("xxaxbxx");
    EXPECT_EQ(2u, s.find_first_not_of("x"));
    EXPECT_EQ(4u, s.find_first_not_of("xa"));
    EXPECT_EQ(npos, s.find_first_not_of("xab"));
    EXPECT_EQ(3u, s.find_first_not_of("", 3)); // an empty set returns pos
    EXPECT_EQ(npos, s.find_first_not_of("", 7));

    EXPECT_EQ(4u, s.find_last_of("ab"));
    EXPECT_EQ(2u, s.find_last_of("ab", 3));
    EXPECT_EQ(npos, s.find_last_of("ab", 1));
    EXPECT_EQ(npos, s.find_last_of(""));

    EXPECT_EQ(4u, s.find_last_not_of("x"));
    EXPECT_EQ(2u, s.find_last_not_of("xb"));
    EXPECT_EQ(6u, s.find_last_not_of("")); // an empty set returns the start
    EXPECT_EQ(npos, s.find_last_not_of("xab"));

    const basic_string empty;
    EXPECT_EQ(npos, empty.find_last_of("x"));
    EXPECT_EQ(npos, empty.find_last_not_of(""));

    // A NUL inside the string is never a member of a set.
    const basic_string withNul("x\0x", 3, kString);
    EXPECT_EQ(1u, withNul.find_first_not_of("x"));
}

TEST(BasicString, CompareTable)
{
    struct Case
    {
        const char* text;
        const char* other;
        int mode;
        int expected; // sign only, unless exact
        bool exact;
    } cases[] = {
        {"abc", "abd", 0, -1, false},
        {"abc", "ab", 0, 1, false},
        {"ab", "abc", 0, -'c', true},
        {"abc", "abc", 0, 0, true},
        {"ABC", "abc", 1, 0, true},
        {"ABC", "abc", 0, -1, false},
        {"abc", "ABD", 1, -1, false},
        {"", "", 0, 0, true},
        {"", "a", 0, -'a', true},
        {"\xC3", "z", 0, 1, false}, // bytes compare unsigned
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " vs " << c.other << " mode " << c.mode);
        const basic_string s(c.text);
        const int withCString = s.compare(c.other, c.mode);
        const int withString = s.compare(basic_string(c.other), c.mode);
        if (c.exact)
        {
            EXPECT_EQ(c.expected, withCString);
        }
        EXPECT_EQ(c.expected > 0, withCString > 0);
        EXPECT_EQ(c.expected < 0, withCString < 0);
        EXPECT_EQ(c.expected > 0, withString > 0);
        EXPECT_EQ(c.expected < 0, withString < 0);
    }
    // A string holding a NUL where the C string ends compares greater.
    EXPECT_EQ(1, basic_string("a\0b", 3, kString).compare("a"));
    EXPECT_EQ(-2, basic_string("ab").compare(basic_string("abcd")));
}

TEST(BasicString, EqualityAndOrdering)
{
    const basic_string ab("ab");
    EXPECT_TRUE(ab < basic_string("b"));
    EXPECT_FALSE(basic_string("b") < ab);
    EXPECT_TRUE(ab < basic_string("abc"));
    EXPECT_FALSE(basic_string("abc") < ab);
    EXPECT_FALSE(ab < ab);
    EXPECT_TRUE(basic_string("z") < basic_string("\xC3\xA9"));
    EXPECT_TRUE(basic_string("") < ab);

    EXPECT_TRUE(ab == basic_string("ab", kTest)) << "labels do not take part";
    EXPECT_FALSE(ab == basic_string("abc"));
    EXPECT_TRUE(ab != "a");
    EXPECT_TRUE(basic_string("a\0b", 3, kString) != basic_string("a\0c", 3, kString));
}

TEST(BasicString, ResizeReserveAndDeallocate)
{
    basic_string s("ab");
    s.resize(20, 'x');
    EXPECT_EQ("abxxxxxxxxxxxxxxxxxx", s);
    EXPECT_EQ(20u, s.capacity());
    s.resize(3);
    EXPECT_EQ("abx", s);
    EXPECT_EQ(20u, s.capacity());

    basic_string geometric("0123456789abcde");
    geometric.resize(20, true);
    EXPECT_EQ(30u, geometric.capacity());
    EXPECT_EQ(20u, geometric.size());
    EXPECT_EQ('\0', geometric.c_str()[20]);
    geometric.resize(61, true);
    EXPECT_EQ(61u, geometric.capacity());

    basic_string reserved;
    reserved.reserve(10);
    EXPECT_EQ(15u, reserved.capacity());
    reserved.reserve(100);
    EXPECT_EQ(100u, reserved.capacity());
    reserved.reserve(50);
    EXPECT_EQ(100u, reserved.capacity());

    reserved.assign("text");
    reserved.deallocate();
    EXPECT_EQ(0u, reserved.size());
    EXPECT_EQ(15u, reserved.capacity());
    EXPECT_STREQ("", reserved.c_str());
}

TEST(BasicString, MoveTransfersStorage)
{
    basic_string source("a heap string that is long enough", kTest);
    const char* block = source.data();
    basic_string moved(std::move(source));
    EXPECT_EQ(block, moved.data());
    EXPECT_EQ(kTest, moved.get_memory_label());
    EXPECT_TRUE(source.empty());
    EXPECT_STREQ("", source.c_str());

    basic_string sameLabel(kTest);
    sameLabel = std::move(moved);
    EXPECT_EQ(block, sameLabel.data());

    // A block changes hands only between strings of one label.
    basic_string otherLabel(kTemp);
    otherLabel = std::move(sameLabel);
    EXPECT_NE(block, otherLabel.data());
    EXPECT_EQ(kTemp, otherLabel.get_memory_label());
    EXPECT_EQ("a heap string that is long enough", otherLabel);

    basic_string inlineSource("short");
    basic_string inlineMoved(std::move(inlineSource));
    EXPECT_EQ("short", inlineMoved);
}

TEST(BasicString, ToUpperAndToLowerTouchOnlyAsciiLetters)
{
    const basic_string mixed("aZ09_\xC3\xA9{@[`");
    EXPECT_EQ("AZ09_\xC3\xA9{@[`", ToUpper(mixed));
    EXPECT_EQ("az09_\xC3\xA9{@[`", ToLower(mixed));
    EXPECT_EQ("aZ09_\xC3\xA9{@[`", mixed);
}

TEST(BasicString, RefViewCompareAndFind)
{
    const char* text = "Extension.PNG";
    const basic_string_ref view(text + 10, 3);
    EXPECT_EQ(0, view.compare("PNG"));
    EXPECT_NE(0, view.compare("png"));
    EXPECT_EQ(0, view.compare("png", 1));
    EXPECT_LT(view.compare("PNGX"), 0);
    EXPECT_GT(view.compare("PN"), 0);
    EXPECT_EQ(1u, view.find('N'));
    EXPECT_EQ(basic_string_ref::npos, view.find('E')) << "outside the view";

    const basic_string owner("owner");
    const basic_string_ref fromString = owner;
    EXPECT_EQ(owner.data(), fromString.data());
    EXPECT_EQ(5u, fromString.size());
    EXPECT_TRUE(fromString == basic_string_ref("owner"));
}
