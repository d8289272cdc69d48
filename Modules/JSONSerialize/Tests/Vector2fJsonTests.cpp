// Arrays of Vector2f read from JSON: the one array form every value type shares, with the float
// members read by name.
#include <gtest/gtest.h>
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Runtime/Math/Vector2.h"

using namespace jsontest;

namespace
{
dynamic_array<Vector2f> Points(std::initializer_list<Vector2f> values)
{
    dynamic_array<Vector2f> points(MemLabelIdentifier::TempAlloc);
    for (const Vector2f& value : values)
        points.push_back(value);
    return points;
}
} // namespace

TEST(Vector2fJson, NullEmptiesAndKeepsTheStorage)
{
    dynamic_array<Vector2f> points = Points({Vector2f(1, 2), Vector2f(3, 4)});
    const size_t capacity = points.capacity();
    EXPECT_TRUE(ReadField("{\"v\":null}", points));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(capacity, points.capacity());
}

TEST(Vector2fJson, OtherNodesAreLoggedAndLeaveTheArray)
{
    for (const char* json : {"{\"v\":5}", "{\"v\":{\"x\":1}}", "{\"v\":\"1,2\"}"})
    {
        LogRecorder log;
        dynamic_array<Vector2f> points = Points({Vector2f(1, 2)});
        EXPECT_TRUE(ReadField(json, points)) << json;
        ASSERT_EQ(1u, points.size()) << json;
        EXPECT_EQ(Vector2f(1, 2), points[0]) << json;
        ASSERT_EQ(1u, log.reports.size()) << json;
        EXPECT_EQ("Unexpected node type.", log.reports[0].message);
        EXPECT_EQ("", log.reports[0].file);
        EXPECT_EQ(kLogModeError, log.reports[0].mode);
    }
}

TEST(Vector2fJson, ElementsReadTheirMembersByName)
{
    LogRecorder log;
    // Numbers and number texts are read, other kinds give 0; a member that is absent leaves an
    // existing element's component alone and an added element's at zero.
    dynamic_array<Vector2f> points = Points({Vector2f(7, 8)});
    ASSERT_TRUE(ReadField("{\"v\":[{\"y\":\"1.5\"},{\"x\":2,\"y\":true},{\"x\":\"abc\"},{},7]}", points));
    ASSERT_EQ(5u, points.size());
    EXPECT_EQ(Vector2f(7, 1.5f), points[0]);
    EXPECT_EQ(Vector2f(2, 0), points[1]);
    EXPECT_EQ(Vector2f(0, 0), points[2]);
    EXPECT_EQ(Vector2f(0, 0), points[3]);
    EXPECT_EQ(Vector2f(0, 0), points[4]) << "an element that is no object reads nothing";
    EXPECT_TRUE(log.reports.empty());

    // Fewer elements shrink the array; the order of members does not matter.
    ASSERT_TRUE(ReadField("{\"v\":[{\"y\":-1,\"x\":-2}]}", points));
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ(Vector2f(-2, -1), points[0]);
}
