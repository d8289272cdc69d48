#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSDataAsset.h"
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSKeyValueObserving.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSProcessInfo.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/NSURL.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/SimClock.h"

using foundationtest::ReadWholeFile;
using foundationtest::SimulatorTest;
using foundationtest::WriteWholeFile;

namespace
{
kits::Ref<NSString> S(const char* text)
{
    return NSString::string(text);
}

std::vector<std::string> s_Logged;
void CaptureLog(const char* text)
{
    s_Logged.push_back(text);
}

class LogCapture
{
public:
    LogCapture()
    {
        s_Logged.clear();
        NSLogSetCaptureHook(&CaptureLog);
    }
    ~LogCapture() { NSLogSetCaptureHook(nullptr); }
};
}

TEST(NSString, LengthsAreUTF16Units)
{
    EXPECT_EQ(5u, S("hello")->length());
    EXPECT_EQ(2u, S("\xC3\xA9t")->length());              // é t
    EXPECT_EQ(2u, S("\xF0\x9F\x98\x80")->length());       // one emoji, a surrogate pair
    EXPECT_EQ(0xD83Du, S("\xF0\x9F\x98\x80")->characterAtIndex(0));
    EXPECT_THROW(S("a")->characterAtIndex(1), NSException);
    // Bytes that are not UTF-8 have no UTF-8 form.
    EXPECT_EQ(nullptr, S("\xC3")->UTF8String());
    EXPECT_EQ(nullptr, S("\xED\xA0\x80")->UTF8String()); // an encoded surrogate
    EXPECT_EQ(nullptr, NSString::stringWithUTF8String(nullptr).get());
    EXPECT_EQ("/a/b", S("/a/")->stringByAppendingPathComponent(S("/b").get())->utf8());
}

TEST(NSNumber, KeepsItsTypeCode)
{
    struct Case { kits::Ref<NSNumber> number; const char* type; double value; };
    const Case cases[] = {
        {NSNumber::numberWithInteger(-5), "q", -5},
        {NSNumber::numberWithInt(7), "i", 7},
        {NSNumber::numberWithBool(true), "c", 1},
        {NSNumber::numberWithFloat(0.1f), "f", double(0.1f)},
        {NSNumber::numberWithDouble(0.1), "d", 0.1},
        {kits::New<NSNumber>('C', 300, 0.0), "C", 44}, // kept as the C type keeps it
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.type, c.number->objCType());
        EXPECT_EQ(c.value, c.number->doubleValue()) << c.type;
    }
}

TEST_F(SimulatorTest, BundleReadsInfoPlist)
{
    // An XML property list laid out by hand.
    WriteWholeFile(m_Bundle + "/Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>CFBundleIdentifier</key><string>com.example.game</string>\n"
        "  <key>CFBundleExecutable</key><string>game</string>\n"
        "  <key>CFBundleVersion</key><string>12</string>\n"
        "  <key>Count</key><integer>-3</integer>\n"
        "  <key>Scale</key><real>2.5</real>\n"
        "  <key>Flag</key><true/>\n"
        "  <key>Orientations</key><array><string>a</string><string>b</string></array>\n"
        "  <key>Blob</key><data>AAEC</data>\n"
        "</dict></plist>\n");
    WriteWholeFile(m_Bundle + "/level0.assets", "x");
    NSBundle* bundle = NSBundle::mainBundle();
    EXPECT_EQ(m_Bundle, bundle->bundlePath()->utf8());
    EXPECT_EQ("com.example.game", bundle->bundleIdentifier()->utf8());
    EXPECT_EQ(m_Bundle + "/game", bundle->executablePath()->utf8());
    EXPECT_EQ(-3, kits::Cast<NSNumber>(bundle->objectForInfoDictionaryKey("Count"))->integerValue());
    EXPECT_STREQ("d", kits::Cast<NSNumber>(bundle->objectForInfoDictionaryKey("Scale"))->objCType());
    EXPECT_TRUE(kits::Cast<NSNumber>(bundle->objectForInfoDictionaryKey("Flag"))->boolValue());
    EXPECT_EQ(2u, kits::Cast<NSArray>(bundle->objectForInfoDictionaryKey("Orientations"))->count());
    EXPECT_EQ(3u, kits::Cast<NSData>(bundle->objectForInfoDictionaryKey("Blob"))->length());
    EXPECT_EQ(m_Bundle + "/level0.assets", bundle->pathForResource("level0", "assets")->utf8());
    EXPECT_EQ(nullptr, bundle->pathForResource("level1", "assets").get());
}

TEST_F(SimulatorTest, BundleInfoJsonAndBrokenInformationFiles)
{
    WriteWholeFile(m_Bundle + "/Info.json", "{\"CFBundleIdentifier\": \"com.example.json\", \"CFBundleVersion\": \"3\"}");
    EXPECT_EQ("com.example.json", NSBundle::mainBundle()->bundleIdentifier()->utf8());

    struct Case { const char* contents; };
    const Case cases[] = {
        {"<plist><dict><key>A</key></dict></plist>"},
        {"<plist><dict><string>no key</string></dict></plist>"},
        {"<plist><dict><key>A</key><integer>12x</integer></dict></plist>"},
        {"<plist><dict><key>A</key><unknown/></dict></plist>"},
        {"<plist><dict>"},
        {""},
    };
    for (const Case& c : cases)
    {
        kits::sim::Reset();
        kits::sim::GetConfig().bundlePath = m_Bundle;
        WriteWholeFile(m_Bundle + "/Info.plist", c.contents);
        LogCapture log;
        EXPECT_EQ(0u, NSBundle::mainBundle()->infoDictionary()->count()) << c.contents;
        EXPECT_EQ(1u, s_Logged.size()) << c.contents;
    }
    // Nesting beyond 64 levels is refused, not recursed into.
    std::string deep = "<plist>";
    for (int i = 0; i < 100; ++i)
        deep += "<array>";
    for (int i = 0; i < 100; ++i)
        deep += "</array>";
    kits::sim::Reset();
    kits::sim::GetConfig().bundlePath = m_Bundle;
    WriteWholeFile(m_Bundle + "/Info.plist", deep + "</plist>");
    LogCapture log;
    EXPECT_EQ(0u, NSBundle::mainBundle()->infoDictionary()->count());
}

TEST_F(SimulatorTest, SearchPathsLiveInTheHomeFolder)
{
    struct Case { NSSearchPathDirectory directory; const char* relative; };
    const Case cases[] = {{NSDocumentDirectory, "/Documents"}, {NSLibraryDirectory, "/Library"}, {NSCachesDirectory, "/Library/Caches"}};
    for (const Case& c : cases)
    {
        kits::Ref<NSArray> expanded = NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, true);
        ASSERT_EQ(1u, expanded->count());
        const std::string path = kits::Cast<NSString>(expanded->firstObject())->utf8();
        EXPECT_EQ(m_Home + c.relative, path);
        struct stat status;
        EXPECT_EQ(0, stat(path.c_str(), &status)) << "made on first use";
        kits::Ref<NSArray> tilde = NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, false);
        EXPECT_EQ(std::string("~") + c.relative, kits::Cast<NSString>(tilde->firstObject())->utf8());
    }
    EXPECT_EQ(0u, NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory(99), NSUserDomainMask, true)->count());
    EXPECT_EQ(0u, NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, 2, true)->count());
}

TEST_F(SimulatorTest, ProcessInfoAnswersTheSimulatedDevice)
{
    kits::sim::GetConfig().physicalMemory = uint64_t(2900) << 20;
    kits::sim::GetConfig().processorCount = 6;
    EXPECT_EQ(uint64_t(2900) << 20, NSProcessInfo::processInfo()->physicalMemory());
    EXPECT_EQ(6u, NSProcessInfo::processInfo()->processorCount());
    kits::sim::Reset();
    EXPECT_GT(NSProcessInfo::processInfo()->physicalMemory(), 0u);
}

TEST_F(SimulatorTest, UserDefaultsKeepTypesThroughTheirFile)
{
    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(42, S("int").get());
    defaults->setFloat(0.1f, S("float").get());
    defaults->setDouble(0.1, S("double").get());
    defaults->setObject(S("caf\xC3\xA9").get(), S("string").get());
    defaults->setObject(NSData::dataWithBytes("\x00\x01\xFF", 3).get(), S("data").get());
    kits::Ref<NSMutableArray> array = kits::New<NSMutableArray>();
    array->addObject(S("a").get());
    array->addObject(NSNumber::numberWithBool(true).get());
    defaults->setObject(array.get(), S("array").get());
    EXPECT_THROW(defaults->setObject(kits::New<NSObject>().get(), S("object").get()), NSException);
    ASSERT_TRUE(defaults->synchronize());

    // A new instance reads the file again.
    NSUserDefaults::resetStandardUserDefaults();
    defaults = NSUserDefaults::standardUserDefaults();
    kits::Ref<NSNumber> integer(kits::Cast<NSNumber>(defaults->objectForKey(S("int").get())));
    ASSERT_TRUE(integer);
    EXPECT_STREQ("q", integer->objCType());
    EXPECT_EQ(42, integer->integerValue());
    kits::Ref<NSNumber> real(kits::Cast<NSNumber>(defaults->objectForKey(S("float").get())));
    ASSERT_TRUE(real);
    EXPECT_STREQ("f", real->objCType());
    EXPECT_EQ(0.1f, real->floatValue());
    EXPECT_STREQ("d", kits::Cast<NSNumber>(defaults->objectForKey(S("double").get()))->objCType());
    EXPECT_EQ("caf\xC3\xA9", defaults->stringForKey(S("string").get())->utf8());
    EXPECT_TRUE(kits::Cast<NSData>(defaults->objectForKey(S("data").get()))->isEqualToData(NSData::dataWithBytes("\x00\x01\xFF", 3).get()));
    ASSERT_EQ(2u, defaults->arrayForKey(S("array").get())->count());
    EXPECT_EQ(nullptr, defaults->objectForKey(S("object").get()).get());

    // The global domain's languages, under the application's values.
    EXPECT_EQ(kits::sim::GetConfig().languages.front(), kits::Cast<NSString>(defaults->arrayForKey(S("AppleLanguages").get())->firstObject())->utf8());
    EXPECT_NE(nullptr, defaults->dictionaryRepresentation()->objectForKey(std::string("AppleLanguages")));
    EXPECT_NE(nullptr, defaults->dictionaryRepresentation()->objectForKey(std::string("int")));

    // Temporary files do not stay behind.
    EXPECT_NE(std::string::npos, defaults->filePath().find(m_Home + "/Library/Preferences/"));
    EXPECT_EQ("<missing>", ReadWholeFile(defaults->filePath() + ".tmp-" + std::to_string(getpid())));
}

TEST_F(SimulatorTest, CorruptUserDefaultsAreSetAsideNotOverwritten)
{
    const std::string path = NSUserDefaults::standardUserDefaults()->filePath();
    NSUserDefaults::resetStandardUserDefaults();
    mkdir((m_Home + "/Library").c_str(), 0755);
    mkdir((m_Home + "/Library/Preferences").c_str(), 0755);
    const char* const broken[] = {
        "{\"format\":\"kits-user-defaults\",\"values\":{\"a\":{\"t\":\"q\",\"v\":1}",     // cut short
        "{\"format\":\"kits-user-defaults\",\"values\":{\"a\":{\"t\":\"q\",\"v\":\"1\"}}}", // a number that is text
        "{\"format\":\"other\",\"values\":{}}",
        "[1,2,3]",
    };
    for (const char* contents : broken)
    {
        WriteWholeFile(path, contents);
        LogCapture log;
        NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
        EXPECT_EQ(nullptr, defaults->objectForKey(S("a").get()).get()) << contents;
        ASSERT_EQ(1u, s_Logged.size()) << contents;
        EXPECT_NE(std::string::npos, s_Logged[0].find("could not be read")) << s_Logged[0];
        EXPECT_EQ(contents, ReadWholeFile(path + ".corrupt")) << "the bad file is kept aside";
        NSUserDefaults::resetStandardUserDefaults();
    }
}

TEST_F(SimulatorTest, UserDefaultsRoundTripAcrossTwoProcesses)
{
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
        defaults->setInteger(7, NSString::string("fromChild").get());
        defaults->setObject(NSString::string("hello").get(), NSString::string("text").get());
        _exit(defaults->synchronize() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));

    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(7, defaults->integerForKey(S("fromChild").get()));
    EXPECT_EQ("hello", defaults->stringForKey(S("text").get())->utf8());
}

namespace
{
class Observer : public NSObject
{
    KITS_OBJC_CLASS(Observer, NSObject)

public:
    void onEvent(NSNotification* notification) { received.push_back(notification->name()); }
    std::vector<std::string> received;
};

KITS_OBJC_IMPLEMENT_CLASS(Observer, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "onEvent:", std::function<void(kits::objc::Object*, NSNotification*)>([](kits::objc::Object* self, NSNotification* note) {
        static_cast<Observer*>(self)->onEvent(note);
    }));
})
}

TEST_F(SimulatorTest, NotificationsReachObserversByNameAndSender)
{
    kits::Ref<Observer> observer = kits::New<Observer>();
    kits::Ref<NSObject> sender = kits::New<NSObject>();
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(observer.get(), "onEvent:", "A", nullptr);
    center->addObserver(observer.get(), "onEvent:", nullptr, sender.get());
    std::vector<std::string> blockCalls;
    kits::Ref<NSObject> token;
    token = center->addObserverForName("A", nullptr, nullptr, [&](NSNotification* note) {
        blockCalls.push_back(note->name());
        center->removeObserver(token.get()); // once
    });

    center->postNotificationName("A", nullptr);
    center->postNotificationName("B", sender.get());
    center->postNotificationName("B", nullptr);
    center->postNotificationName("A", nullptr);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "A"}), observer->received);
    EXPECT_EQ(std::vector<std::string>{"A"}, blockCalls);
    center->removeObserver(observer.get());
    center->postNotificationName("A", sender.get());
    EXPECT_EQ(3u, observer->received.size());
}

TEST_F(SimulatorTest, DelayedPerformsAndTheMainQueueRunOnTheRunLoop)
{
    kits::sim::SetVirtualTime(true);
    kits::Ref<Observer> observer = kits::New<Observer>();
    kits::Ref<NSNotification> note = kits::New<NSNotification>("later", nullptr, nullptr);
    performSelectorAfterDelay(observer.get(), "onEvent:", note.get(), 0.5);
    kits::Ref<Observer> cancelled = kits::New<Observer>();
    performSelectorAfterDelay(cancelled.get(), "onEvent:", note.get(), 0.1);
    cancelPreviousPerformRequestsWithTarget(cancelled.get());
    int queued = 0;
    dispatch_async(dispatch_get_main_queue(), [&] { ++queued; });

    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.25).get());
    EXPECT_EQ(1, queued);
    EXPECT_TRUE(observer->received.empty());
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.25).get());
    EXPECT_EQ(std::vector<std::string>{"later"}, observer->received);
    EXPECT_TRUE(cancelled->received.empty());
}

TEST_F(SimulatorTest, DataAssetsExistFromSystemVersionNine)
{
    mkdir((m_Bundle + "/DataAssets").c_str(), 0755);
    WriteWholeFile(m_Bundle + "/DataAssets/name", "bytes");
    kits::Ref<NSDataAsset> asset = NSDataAsset::initWithName("name");
    ASSERT_TRUE(asset);
    EXPECT_EQ(5u, asset->data()->length());
    EXPECT_FALSE(NSDataAsset::initWithName("../DataAssets/name"));
    EXPECT_FALSE(NSDataAsset::initWithName("missing"));
    EXPECT_NE(nullptr, kits::objc::NSClassFromString("NSDataAsset"));
    kits::sim::GetConfig().systemVersion = "8.4";
    EXPECT_EQ(nullptr, kits::objc::NSClassFromString("NSDataAsset"));
}

TEST(NSLog, CaptureHookReceivesTheText)
{
    LogCapture log;
    NSLog("value %d", 3);
    EXPECT_EQ(std::vector<std::string>{"value 3"}, s_Logged);
}

namespace
{
void LogAt(kits::LogLevel level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    kits::LogvAtLevel(level, format, arguments);
    va_end(arguments);
}

// What the log prints on standard error while the function runs.
template <typename Function>
std::string StandardError(Function function)
{
    char path[] = "/tmp/kits-nslog-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    function();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    const std::string text = ReadWholeFile(path);
    unlink(path);
    return text;
}
}

// The level shows on the printed line only: the capture hook keeps the text alone.
TEST(NSLog, TheErrorLevelShowsBeforeThePrintedText)
{
    const std::string printed = StandardError([] {
        NSLog("plain %d", 1);
        LogAt(kits::LogLevel::Error, "broken %s", "scene");
        LogAt(kits::LogLevel::Default, "fine");
    });
    const std::string process = NSProcessInfo::processInfo()->processName()->utf8();
    std::vector<std::string> texts;
    size_t start = 0;
    for (size_t end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = printed.substr(start, end - start);
        const size_t bracket = line.find("] ");
        ASSERT_NE(std::string::npos, bracket) << line;
        EXPECT_NE(std::string::npos, line.find(" " + process + "[")) << line;
        texts.push_back(line.substr(bracket + 2));
    }
    EXPECT_EQ((std::vector<std::string>{"plain 1", "<Error> broken scene", "fine"}), texts);

    LogCapture log;
    LogAt(kits::LogLevel::Error, "captured");
    EXPECT_EQ(std::vector<std::string>{"captured"}, s_Logged);
}

namespace
{
// A property "value" that tells its observers.
class KVOTestObservable : public NSKeyValueObservable
{
    KITS_OBJC_CLASS(KVOTestObservable, NSKeyValueObservable)

public:
    void setValue(NSObject* value)
    {
        kits::Ref<NSObject> old = m_Value;
        m_Value = value;
        didChangeValueForKey("value", old.get());
    }
    kits::Ref<NSObject> valueForKey(const char* key) const override { return std::string_view(key) == "value" ? m_Value : nullptr; }

private:
    kits::Ref<NSObject> m_Value;
};
KITS_OBJC_IMPLEMENT_CLASS(KVOTestObservable, nullptr)

class KVOTestObserver : public NSObject
{
    KITS_OBJC_CLASS(KVOTestObserver, NSObject)

public:
    std::vector<std::string> seen;
};

std::string KVOTestDescribe(NSObject* value)
{
    if (value == nullptr)
        return "-";
    if (kits::Cast<NSNull>(value) != nullptr)
        return "null";
    NSNumber* number = kits::Cast<NSNumber>(value);
    return number != nullptr ? std::to_string(number->intValue()) : "?";
}

KITS_OBJC_IMPLEMENT_CLASS(KVOTestObserver, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, NSKeyValueObserverSelector,
        std::function<void(kits::objc::Object*, NSString*, NSObject*, NSDictionary*, void*)>([](kits::objc::Object* self, NSString* key, NSObject* object, NSDictionary* change, void* context) {
            static_cast<KVOTestObserver*>(self)->seen.push_back(key->utf8() + " new " + KVOTestDescribe(change->objectForKey(std::string(NSKeyValueChangeNewKey))) + " old " +
                                                                KVOTestDescribe(change->objectForKey(std::string(NSKeyValueChangeOldKey))) + " ctx " +
                                                                std::to_string(reinterpret_cast<uintptr_t>(context)) + (object != nullptr ? "" : " no object"));
        }));
})
}

TEST(NSKeyValueObserving, ObserversHearTheInitialValueAndEachChangeUntilRemoved)
{
    kits::Ref<KVOTestObservable> observable = kits::New<KVOTestObservable>();
    kits::Ref<KVOTestObserver> observer = kits::New<KVOTestObserver>();
    observable->setValue(NSNumber::numberWithInt(1).get());
    observable->addObserver(observer.get(), "value", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld | NSKeyValueObservingOptionInitial, reinterpret_cast<void*>(7));
    observable->addObserver(observer.get(), "value", NSKeyValueObservingOptionNew, reinterpret_cast<void*>(8));
    observable->setValue(nullptr);
    observable->removeObserver(observer.get(), "value", reinterpret_cast<void*>(7));
    observable->setValue(NSNumber::numberWithInt(3).get());
    observable->removeObserver(observer.get(), "value");
    observable->removeObserver(observer.get(), "value"); // not observing: nothing happens
    observable->setValue(NSNumber::numberWithInt(4).get());
    EXPECT_EQ((std::vector<std::string>{"value new 1 old - ctx 7", "value new null old 1 ctx 7", "value new null old - ctx 8", "value new 3 old - ctx 8"}), observer->seen);
    EXPECT_EQ(0u, observable->observationCount("value"));
}

TEST(NSURL, URLsFromTextKeepTheirSchemeAndDecodeTheirPath)
{
    const struct
    {
        const char* text;
        const char* scheme; // null: none; "!" the text is refused
        const char* path;
    } cases[] = {
        {"kestuvideo:///data/level%200.bin", "kestuvideo", "/data/level 0.bin"},
        {"HTTPS://host:80/a/b?x=1#f", "HTTPS", "/a/b"},
        {"file:///tmp/clip.mov", "file", "/tmp/clip.mov"},
        {"relative/clip.mov", nullptr, "relative/clip.mov"},
        {"1http://x/y", nullptr, "1http://x/y"},
        {"has space", "!", nullptr},
        {"bad%2", "!", nullptr},
        {"bad%zz", "!", nullptr},
        {"back\\slash", "!", nullptr},
        {"caf\xc3\xa9", "!", nullptr},
    };
    for (const auto& c : cases)
    {
        kits::Ref<NSURL> url = NSURL::URLWithString(NSString::string(c.text).get());
        if (std::string_view(c.scheme ? c.scheme : "") == "!")
        {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        ASSERT_TRUE(url) << c.text;
        kits::Ref<NSString> scheme = url->scheme();
        EXPECT_EQ(c.scheme != nullptr, bool(scheme)) << c.text;
        if (scheme && c.scheme)
        {
            EXPECT_EQ(c.scheme, scheme->utf8());
        }
        EXPECT_EQ(c.path, url->path()->utf8()) << c.text;
        EXPECT_EQ(c.text, url->absoluteString()->utf8());
        EXPECT_EQ(std::string_view(c.text).starts_with("file:"), url->isFileURL());
    }
    EXPECT_EQ("file", NSURL::fileURLWithPath(NSString::string("/x").get())->scheme()->utf8());
}

TEST(NSString, PercentEscapesKeepWhatAURLCarriesAndCaseFoldingComparesASCII)
{
    kits::Ref<NSString> text = NSString::string("kestuvideo:///a b/caf\xc3\xa9%#?[x]@!$&'()*+,;=~.mov");
    EXPECT_EQ("kestuvideo:///a%20b/caf%C3%A9%25#?[x]@!$&'()*+,;=~.mov", text->stringByAddingPercentEscapesUsingEncoding(NSUTF8StringEncoding)->utf8());
    EXPECT_FALSE(text->stringByAddingPercentEscapesUsingEncoding(1));
    EXPECT_EQ(NSOrderedSame, NSString::string("HTTPS")->caseInsensitiveCompare(NSString::string("https").get()));
    EXPECT_EQ(NSOrderedAscending, NSString::string("http")->caseInsensitiveCompare(NSString::string("HTTPS").get()));
    EXPECT_EQ(NSOrderedDescending, NSString::string("b")->caseInsensitiveCompare(NSString::string("A").get()));
    EXPECT_EQ(NSOrderedDescending, NSString::string("a")->caseInsensitiveCompare(nullptr));
}

TEST(NSData, DataWithoutACopyHandsItsBytesToTheDeallocator)
{
    static uint8_t s_Buffer[4] = {1, 2, 3, 4};
    std::vector<std::pair<void*, NSUInteger>> returned;
    {
        kits::Ref<NSData> data = kits::New<NSData>(s_Buffer, 3, [&](void* bytes, NSUInteger length) { returned.emplace_back(bytes, length); });
        EXPECT_EQ(static_cast<const void*>(s_Buffer), data->bytes());
        EXPECT_EQ(3u, data->length());
        EXPECT_TRUE(data->isEqualToData(NSData::dataWithBytes(s_Buffer, 3).get()));
        EXPECT_TRUE(returned.empty());
    }
    EXPECT_EQ((std::vector<std::pair<void*, NSUInteger>>{{s_Buffer, 3}}), returned);
}

TEST_F(SimulatorTest, TimerSourcesFireOnTheirQueueEveryIntervalUntilCancelled)
{
    kits::sim::SetVirtualTime(true);
    // In nanoseconds: virtual time starts at the machine's uptime, and seconds as doubles that
    // large do not subtract exactly.
    std::vector<int64_t> fired;
    const int64_t start = kits::sim::UptimeNanoseconds();
    dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0));
    ASSERT_NE(nullptr, timer);
    dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, 500000000), NSEC_PER_SEC, NSEC_PER_SEC);
    dispatch_source_set_event_handler(timer, [&] {
        fired.push_back(kits::sim::UptimeNanoseconds() - start);
        if (fired.size() == 3)
            dispatch_source_cancel(timer);
    });
    kits::sim::RunUntil(double(start) * 1e-9 + 1.0);
    EXPECT_TRUE(fired.empty()); // not resumed
    // The start has passed: the first firing comes at once, the next ones a whole interval
    // after the start.
    dispatch_resume(timer);
    kits::sim::RunUntil(double(start) * 1e-9 + 10.0);
    EXPECT_EQ((std::vector<int64_t>{1000000000, 1500000000, 2500000000}), fired);
    dispatch_release(timer);
    EXPECT_EQ(nullptr, dispatch_source_create(nullptr, 0, 0, nullptr));
}
