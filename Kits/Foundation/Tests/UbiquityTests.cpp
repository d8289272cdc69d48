#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Kits/Foundation/NSFileManager.h"
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSURL.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"

namespace
{
using foundationtest::SimulatorTest;

std::string JsonText(const NSObject* object, std::string* error = nullptr)
{
    kits::Ref<NSData> data = NSJSONSerialization::dataWithJSONObject(object, 0, error);
    return data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : std::string("<null>");
}

kits::Ref<NSObject> Parse(const std::string& text, std::string* error = nullptr)
{
    kits::Ref<NSData> data = NSData::dataWithBytes(text.data(), text.size());
    return NSJSONSerialization::JSONObjectWithData(data.get(), 0, error);
}

TEST(NSJSONSerialization, ReadsTextBackAsItWasWritten)
{
    const char* const texts[] = {"{\"a\":[1,-2,2.5,true,false,null,\"x\xc3\xa9\"],\"b\":{}}", "[]", "[9223372036854775807]"};
    for (const char* text : texts)
        EXPECT_EQ(text, JsonText(Parse(text).get())) << text;
    EXPECT_STREQ("text", Parse("\"text\"")->description()); // any value at the top when reading
    EXPECT_STREQ("x\xc3\xa9", Parse("\"x\\u00e9\"")->description());
}

TEST(NSJSONSerialization, RefusesWhatIsNotJsonWithAReason)
{
    const std::string deep64 = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(Parse(deep64));
    const std::pair<std::string, const char*> refused[] = {
        {std::string(65, '[') + std::string(65, ']'), "JSON text nested deeper than 64 levels"},
        {std::string(1000000, '['), "JSON text nested deeper than 64 levels"},
        {"{\"a\":1} x", "Garbage at end of JSON text at offset 8"},
        {"\xc3\x28", "The data couldn't be read because it isn't valid UTF-8."},
        {"", "The document is empty. at offset 0"},
        {"{\"a\":}", "Invalid value. at offset 5"},
    };
    for (const auto& [text, reason] : refused)
    {
        std::string error;
        EXPECT_FALSE(Parse(text, &error)) << text.substr(0, 20);
        EXPECT_EQ(reason, error) << text.substr(0, 20);
    }
}

TEST(NSJSONSerialization, WritesOnlyContainersOfJsonValues)
{
    std::string error;
    EXPECT_EQ("<null>", JsonText(NSString::string("top").get(), &error));
    EXPECT_EQ("Invalid top-level type in JSON write", error);
    kits::Ref<NSArray> nan = kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{NSNumber::numberWithDouble(NAN)});
    EXPECT_EQ("<null>", JsonText(nan.get(), &error));
    EXPECT_EQ("Invalid number value (NaN or infinity) in JSON write", error);
    kits::Ref<NSArray> date = kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{kits::New<NSDate>(1.0)});
    EXPECT_EQ("<null>", JsonText(date.get(), &error));
    EXPECT_EQ("Invalid type in JSON write (NSDate)", error);
}

TEST(NSURL, AbsoluteStringIsPercentEncodedAndPathIsPlain)
{
    kits::Ref<NSURL> url = NSURL::fileURLWithPath(NSString::string("/a b/ä%.json").get());
    EXPECT_EQ("file:///a%20b/%C3%A4%25.json", url->absoluteString()->utf8());
    EXPECT_EQ("/a b/ä%.json", url->path()->utf8());
    EXPECT_EQ("/a b/ä%.json/c", url->URLByAppendingPathComponent(NSString::string("c").get())->path()->utf8());
}

TEST_F(SimulatorTest, IdentityTokenIsStablePerAccountAndAbsentSignedOut)
{
    kits::Ref<NSObject> first = NSFileManager::defaultManager()->ubiquityIdentityToken();
    ASSERT_TRUE(first);
    const std::string text = first->description();
    EXPECT_EQ(37u, text.size());
    EXPECT_EQ('<', text.front());
    EXPECT_EQ('>', text.back());
    EXPECT_EQ(text, std::string(NSFileManager::defaultManager()->ubiquityIdentityToken()->description()));
    kits::sim::cloud::SignIn("someone-else");
    EXPECT_NE(text, std::string(NSFileManager::defaultManager()->ubiquityIdentityToken()->description()));
    kits::sim::cloud::SignOut();
    EXPECT_FALSE(NSFileManager::defaultManager()->ubiquityIdentityToken());
}
}
