#include <gtest/gtest.h>
#include <string>
#include "Kits/CrashReporter/CrashReporter.h"

using namespace kits::crashreporter;

namespace
{
// A pending report as the writer lays it out, written by hand.
const char kHandWrittenReport[] =
    R"({"format":1,"address_bits":40,"signal":{"name":"SIGBUS","code":"BUS_ADRERR","address":18446744073709551615},)"
    R"("threads":[{"number":3,"crashed":false,"frames":[]},{"number":4,"crashed":true,"frames":[4198400,1152921504606846976]}],)"
    R"("images":[{"base":4194304,"size":8192,"name":"/app/pl\"ayer","uuid":"00ff"}],)"
    R"("managed_exception":{"type":"T","message":"M\u000aline","stack_trace":""},)"
    R"("log_messages":[{"message":"hello","timestamp":12,"frame":-1,"type":3}],)"
    R"("user_metadata":[{"key":"k","value":"v"}]})";
}

TEST(CrashReporterFormat, ReadsAHandWrittenReport)
{
    Report report;
    std::string error;
    ASSERT_TRUE(ParseReport(kHandWrittenReport, sizeof(kHandWrittenReport) - 1, report, error)) << error;
    EXPECT_EQ(40u, report.addressBits);
    EXPECT_EQ("SIGBUS", report.signal.name);
    EXPECT_EQ("BUS_ADRERR", report.signal.code);
    EXPECT_EQ(UINT64_MAX, report.signal.address);
    ASSERT_EQ(2u, report.threads.size());
    EXPECT_EQ(3u, report.threads[0].number);
    EXPECT_FALSE(report.threads[0].crashed);
    EXPECT_TRUE(report.threads[1].crashed);
    EXPECT_EQ((std::vector<uint64_t>{4198400, uint64_t(1) << 60}), report.threads[1].frames);
    ASSERT_EQ(1u, report.images.size());
    EXPECT_EQ(4194304u, report.images[0].base);
    EXPECT_EQ(8192u, report.images[0].size);
    EXPECT_EQ("/app/pl\"ayer", report.images[0].name);
    EXPECT_EQ("00ff", report.images[0].uuid);
    ASSERT_TRUE(report.hasManagedException);
    EXPECT_EQ("M\nline", report.managedException.message);
    ASSERT_EQ(1u, report.logMessages.size());
    EXPECT_EQ(12u, report.logMessages[0].timestamp);
    EXPECT_EQ(-1, report.logMessages[0].frame);
    EXPECT_EQ(3, report.logMessages[0].type);
    ASSERT_EQ(1u, report.userMetadata.size());
    EXPECT_EQ("v", report.userMetadata[0].value);

    // The writer lays out the same bytes.
    EXPECT_EQ(kHandWrittenReport, WriteReport(report));
}

TEST(CrashReporterFormat, WriterEscapesAndRoundTrips)
{
    Report report;
    report.signal = {"SIGSEGV", "SEGV_MAPERR", 0};
    report.threads.push_back({1, true, std::vector<uint64_t>(5000, 0x401000)}); // more than one buffer
    report.logMessages.push_back({std::string("\x01\t\"\\\xC3\xA9", 6), 0, INT32_MIN, INT32_MAX});
    const std::string text = WriteReport(report);
    EXPECT_NE(std::string::npos, text.find(R"("\u0001\u0009\"\\)"));
    EXPECT_EQ(std::string::npos, text.find("managed_exception"));
    Report again;
    std::string error;
    ASSERT_TRUE(ParseReport(text.data(), text.size(), again, error)) << error;
    EXPECT_FALSE(again.hasManagedException);
    EXPECT_EQ(5000u, again.threads[0].frames.size());
    EXPECT_EQ(report.logMessages[0].message, again.logMessages[0].message);
    EXPECT_EQ(INT32_MIN, again.logMessages[0].frame);
    EXPECT_EQ(text, WriteReport(again));
}

TEST(CrashReporterFormat, RefusesMalformedReports)
{
    const std::string good = kHandWrittenReport;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case { std::string text; const char* expected; };
    const Case cases[] = {
        {"", "empty"},
        {std::string("\x00\x01garbage", 9), "not valid JSON"},
        {good.substr(0, good.size() / 2), "not valid JSON"},
        {"[]", "no format version"},
        {replaced("\"format\":1", "\"format\":2"), "unknown format version 2"},
        {replaced("\"address_bits\":40", "\"address_bits\":65"), "address width"},
        {replaced("\"address_bits\":40,", ""), "address width"},
        {replaced("\"address\":18446744073709551615", "\"address\":-1"), "signal"},
        {replaced("\"number\":3", "\"number\":4294967296"), "thread"},
        {replaced("4198400", "\"4198400\""), "frame"},
        {replaced("\"size\":8192", "\"size\":18446744073709551615"), "address space"},
        {replaced("\"type\":3", "\"type\":2147483648"), "log message"},
        {replaced("\"value\":\"v\"", "\"value\":1"), "metadata"},
        {replaced("\"stack_trace\":\"\"", "\"trace\":\"\""), "managed exception"},
        {replaced("\"images\":[", "\"images\":[1,"), "images"},
    };
    for (const Case& c : cases)
    {
        Report report;
        report.threads.resize(3);
        std::string error;
        EXPECT_FALSE(ParseReport(c.text.data(), c.text.size(), report, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.expected)) << error;
        EXPECT_TRUE(report.threads.empty()) << "a refused report leaves nothing behind";
    }
    // Deep nesting is refused without exhausting the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Report report;
    std::string error;
    EXPECT_FALSE(ParseReport(deep.data(), deep.size(), report, error));
    EXPECT_FALSE(ParseReport(good.data(), kMaxReportBytes + 1, report, error)) << "size checked before reading";
    EXPECT_NE(std::string::npos, error.find("larger than"));
}
