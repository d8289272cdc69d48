// The run checker against inputs laid out by hand: a log, a channel trace, and a mono float WAV
// written byte by byte from the RIFF layout (with the audio kit's "dspc" clock chunk).
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Tools/PlayScript/PlayScript.h"

namespace
{
class PlayChecker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/kestu-playcheck-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
    }

    void TearDown() override
    {
        for (const std::string& file : m_Files)
            std::remove(file.c_str());
        rmdir((m_Folder + "/Documents").c_str());
        rmdir(m_Folder.c_str());
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        m_Files.push_back(path);
        return path;
    }

    static void U32(std::string& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    }

    static void U16(std::string& bytes, uint16_t value)
    {
        bytes += char(value & 0xFF);
        bytes += char(value >> 8);
    }

    // RIFF, "fmt " (IEEE float, mono, 48 kHz, 32 bits), "dspc" (the first frame's clock), "data".
    static std::string Wav(uint64_t firstClock, const std::vector<float>& samples, uint32_t declaredExtra = 0)
    {
        std::string bytes = "RIFF";
        const uint32_t data = uint32_t(samples.size() * 4);
        U32(bytes, 4 + 24 + 16 + 8 + data + declaredExtra);
        bytes += "WAVEfmt ";
        U32(bytes, 16);
        U16(bytes, 3);
        U16(bytes, 1);
        U32(bytes, 48000);
        U32(bytes, 48000 * 4);
        U16(bytes, 4);
        U16(bytes, 32);
        bytes += "dspc";
        U32(bytes, 8);
        U32(bytes, uint32_t(firstClock));
        U32(bytes, uint32_t(firstClock >> 32));
        bytes += "data";
        U32(bytes, data + declaredExtra);
        for (float sample : samples)
        {
            uint32_t bits;
            std::memcpy(&bits, &sample, 4);
            U32(bytes, bits);
        }
        return bytes;
    }

    playscript::CheckResult Check(const std::string& expectations)
    {
        return playscript::CheckRun(expectations, "run.expect", m_Inputs);
    }

    std::string m_Folder;
    std::vector<std::string> m_Files;
    playscript::CheckInputs m_Inputs;
};

const char kLog[] =
    "2020-09-13 12:43:20.000 kestu_player[757:757] Bootstrap started\n"
    "2020-09-13 12:43:20.000 kestu_player[757:757] TRACE 95744 1.984 LevelEntered Home\n"
    "2020-09-13 12:43:20.000 kestu_player[757:757] Loaded level 'Home'\n"
    "TRACE 100000 2.5 Play\n"
    "TRACE 120000 2.9 FigureLevel 1\n"
    "TRACE 130000 3.1 FigureLevel 12\n"
    "TRACE 140000 3.3 FigureLevel 2\n"
    "TRACE 140000 3.3 Log Warning the store is slow\n"
    "2020-09-13 12:43:20.000 kestu_player[757:757] Warning: the file logger is logging\n";

TEST_F(PlayChecker, PrintsOneLinePerExpectationAndTheCounts)
{
    // 96000 is a bar boundary (2 s) of the mix: 0.25 there, -0.125 a beat later; the clip's end
    // leaves silence.
    std::vector<float> longer(40000, 0.0f);
    longer[6000] = 0.25f;
    longer[30000] = -0.125f;
    m_Inputs.wav = Write("mix.wav", Wav(90000, longer));
    m_Inputs.logs = {Write("log.txt", kLog)};
    m_Inputs.trace = Write("trace.txt", "start 96000 /data/sharedassets0.resource 0\nstart 148000 sharedassets0.resource 8452736\nend 124416 sharedassets0.resource 0\n");
    ::mkdir((m_Folder + "/Documents").c_str(), 0700);
    Write("Documents/progress.json", "{\"current\":2,\"highest\":2}\n");
    m_Inputs.filesFolder = m_Folder;
    const playscript::CheckResult result = Check(
        "rate 48000\n"
        "expect a:1 log \"TRACE * LevelEntered Home\"\n"
        "expect a:2 order \"Bootstrap\" \"Loaded level\"\n"
        "expect a:3 order \"Loaded level\" \"Bootstrap\"\n"
        "expect a:4 nolog \"Error\"\n"
        "expect a:5 noerrors\n"
        // The first bar after game time 1.984 is 2.0 s, sample 96000 of the time line; the line's
        // own sample, read a block later, does not move it.
        "expect a:6 channel home_loop@sharedassets0.resource:0 at grid 2 after event LevelEntered \"Home\"\n"
        "expect a:7 channel hit@sharedassets0.resource:8452736 at event Play + 48100 within 64\n"
        "expect a:8 channel hit@sharedassets0.resource:8452736 at event Play + 48050 within 64\n"
        "expect a:9 wav start home_loop@sharedassets0.resource:0 = 0.25,-0.125 every 24000 count 2\n"
        "expect a:10 wav 96000 = 0.25 every 24000 count 2\n"
        "expect a:11 nowav 0.25 from end home_loop@sharedassets0.resource:0\n"
        "expect a:12 nowav 0.25 from 95000\n"
        "expect a:13 trace FigureLevel \"2\" time 3.3\n"
        "expect a:14 trace FigureLevel \"1\" @2 at 0\n"
        "expect a:15 trace Play at 100000\n"
        "expect a:16 file \"Documents/progress.json\" has \"\\\"highest\\\":2\"\n"
        "expect a:17 file \"Documents/progress.json\" has \"\\\"highest\\\":3\"\n"
        "expect a:18 wav 200000 = 0\n"
        "expect a:19 onset 96000 within 64\n"
        "expect a:20 onset 95000 within 64\n"
        "expect a:21 onset 120000 within 0 above 0.2\n");
    ASSERT_TRUE(result.errors.empty()) << result.errors[0];
    const std::vector<std::string> wanted = {
        "pass a:1: log \"TRACE * LevelEntered Home\"",
        "pass a:2: order \"Bootstrap\" \"Loaded level\"",
        "FAIL a:3: order \"Loaded level\" \"Bootstrap\": no line holds \"Bootstrap\" after the line holding \"Loaded level\"",
        "pass a:4: nolog \"Error\"",
        "pass a:5: noerrors",
        "pass a:6: channel home_loop@sharedassets0.resource:0 at grid 2 after event LevelEntered \"Home\"",
        "FAIL a:7: channel hit@sharedassets0.resource:8452736 at event Play + 48100 within 64: no channel of hit starts at 148100 ± 64 (starts: 148000)",
        "pass a:8: channel hit@sharedassets0.resource:8452736 at event Play + 48050 within 64",
        "pass a:9: wav start home_loop@sharedassets0.resource:0 = 0.25,-0.125 every 24000 count 2",
        "FAIL a:10: wav 96000 = 0.25 every 24000 count 2: the mix holds -0.125 at DSP sample 120000, not 0.25",
        "pass a:11: nowav 0.25 from end home_loop@sharedassets0.resource:0",
        "FAIL a:12: nowav 0.25 from 95000: the mix holds 0.25 at DSP sample 96000",
        "pass a:13: trace FigureLevel \"2\" time 3.3",
        "FAIL a:14: trace FigureLevel \"1\" @2 at 0: the log traces 1 FigureLevel \"1\" event(s), not @2",
        "pass a:15: trace Play at 100000",
        "pass a:16: file \"Documents/progress.json\" has \"\\\"highest\\\":2\"",
        "FAIL a:17: file \"Documents/progress.json\" has \"\\\"highest\\\":3\": no line of the file holds it",
        "FAIL a:18: wav 200000 = 0: the mix holds DSP samples 90000 to 129999, not 200000",
        "pass a:19: onset 96000 within 64",
        "FAIL a:20: onset 95000 within 64: the mix is silent from 94936 to 95999, its onset is at 96000",
        "FAIL a:21: onset 120000 within 0 above 0.2: the mix is silent from 120000 to its end",
        "12 passed, 9 failed",
    };
    EXPECT_EQ(wanted, result.lines);
}

TEST_F(PlayChecker, FindsErrorAssertAndExceptionEntries)
{
    const char* const entries[] = {
        "2020-09-13 12:43:20.000 kestu_player[1:1] Error: the level is missing",
        "Assertion failed: count > 0",
        "Exception: NullReferenceException",
        "2020-09-13 12:43:20.000 kestu_player[1:1] System.NullReferenceException: Object reference not set to an instance of an object",
        "2020-09-13 12:43:20.000 kestu_player[1:1] TRACE 96000 2 Log Assert count > 0",
        // The platform log's error level, whatever the words.
        "2020-09-13 12:43:20.000 kestu_player[1:1] <Error> Scene 'Secnd' couldn't be loaded because it has not been added to the build settings",
    };
    for (const char* entry : entries)
    {
        m_Inputs.logs = {Write("log.txt", std::string("fine\n") + entry + "\n")};
        const playscript::CheckResult result = Check("expect b:1 noerrors\n");
        ASSERT_EQ(2u, result.lines.size()) << entry;
        EXPECT_EQ("FAIL b:1: noerrors: log line 2: " + std::string(entry), result.lines[0]);
        EXPECT_EQ("0 passed, 1 failed", result.lines[1]);
    }
    // Words alone do not make an error: a log line about errors, or a level tag in mid-line.
    m_Inputs.logs = {Write("log.txt", "2020-09-13 12:43:20.000 kestu_player[1:1] No Error here\n"
                                      "2020-09-13 12:43:20.000 kestu_player[1:1] the tag <Error> in a sentence\n")};
    EXPECT_EQ((std::vector<std::string>{"pass b:1: noerrors", "1 passed, 0 failed"}), Check("expect b:1 noerrors\n").lines);
}

TEST_F(PlayChecker, RefusesUnreadableInputs)
{
    std::vector<float> samples(100, 0.0f);
    const std::string whole = Wav(0, samples);
    m_Inputs.logs = {Write("log.txt", kLog)};
    const struct
    {
        const char* name;
        std::string bytes;
        const char* error;
    } wavs[] = {
        {"cut.wav", whole.substr(0, whole.size() - 10), "is truncated: its header declares 460 bytes, the file holds 450"},
        {"header.wav", whole.substr(0, 20), "is truncated: its header declares 460 bytes, the file holds 20"},
        {"empty.wav", std::string(), "is not a RIFF file"},
        {"text.wav", std::string("RIFF\x04\0\0\0WAVE", 12), "is not a WAV file the audio kit reads (FMOD error 25)"},
        {"stereo.wav", [&] {
             // Two channels: the byte rate and block align follow.
             std::string bytes = whole;
             bytes[22] = 2;
             bytes[28] = char(0x00);
             bytes[29] = char(0xDC);
             bytes[30] = char(0x05);
             bytes[32] = 8;
             return bytes;
         }(),
            "has 2 channels, not one (KESTU_FMOD_WAV_MONO=1)"},
    };
    for (const auto& wav : wavs)
    {
        m_Inputs.wav = Write(wav.name, wav.bytes);
        const playscript::CheckResult result = Check("expect c:1 wav 0 = 0\n");
        ASSERT_EQ(1u, result.errors.size()) << wav.name;
        EXPECT_EQ("the mix '" + m_Inputs.wav + "' " + wav.error, result.errors[0]);
        EXPECT_TRUE(result.lines.empty());
    }
    m_Inputs.trace = Write("trace.txt", "start 96000 sharedassets0.resource 0\nstart x y z\n");
    EXPECT_EQ(std::vector<std::string>{m_Inputs.trace + ":2: not a channel trace line (\"start|end <frame> <resource> <offset>\")"},
        Check("expect c:1 channel a@b:0 at 0\n").errors);
    m_Inputs.logs = {m_Folder + "/missing.txt"};
    EXPECT_EQ(std::vector<std::string>{"cannot read '" + m_Folder + "/missing.txt' (no such file)"}, Check("expect c:1 noerrors\n").errors);
}

TEST_F(PlayChecker, RefusesMalformedExpectationFiles)
{
    m_Inputs.logs = {Write("log.txt", kLog)};
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"expect d:1 channel home_loop at 0\n", "run.expect:1: \"home_loop\" is not a clip \"name@file:offset\""},
        {"expect d:1 wav 0 = 1 every 1 s count 2\n", "run.expect:1: the expectation file gives amounts in samples"},
        {"expect d:1 trace X at bar after event Y\n", "run.expect:1: \"bar after\" needs the rate and the tempo declared before this line"},
        {"expect d:1 trace X at grid 2 after event Y\n", "a grid boundary needs the rate (\"rate <hz>\" in the expectation file)"},
        {"tap here\n", "run.expect:1: expected \"rate <hz>\" or \"expect <origin> <expectation>\""},
        {"rate 1e9\n", "run.expect:1: \"1e9\" is not a rate from 1000 to 384000 Hz"},
        {"expect d:1 wav 0 = 0\n", "a wav expectation needs the mix (--wav)"},
    };
    for (const auto& c : cases)
    {
        const playscript::CheckResult result = Check(c.text);
        ASSERT_EQ(1u, result.errors.size()) << c.text;
        EXPECT_EQ(c.error, result.errors[0]);
    }
}

TEST(PlayGlob, MatchesAnywhereWithStars)
{
    EXPECT_TRUE(playscript::GlobFound("TRACE * ready", "x TRACE 1 2 ready"));
    EXPECT_TRUE(playscript::GlobFound("", "anything"));
    EXPECT_TRUE(playscript::GlobFound("a*b*c", "xxaqqbqqcxx"));
    EXPECT_FALSE(playscript::GlobFound("a*b*c", "xxaqqcqqbxx"));
    // A long line of near misses ends: the match backtracks only to its last star.
    EXPECT_FALSE(playscript::GlobFound("a*a*a*a*b", std::string(100000, 'a')));
}
}
