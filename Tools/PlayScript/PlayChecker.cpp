// Holds a run to its expectations. Inputs:
//   logs     the player's output: TRACE lines "TRACE <dsp sample> <game time> <event> <args>"
//            anywhere on a line (after the log's own prefix); entries of type error, assert or
//            exception are the lines the platform log prints at its error level ("<Error> " after
//            that prefix, whatever the entry's words), lines that begin with "Error: ",
//            "Assertion failed: " or "Exception: " (the game's file logger) or "<Name>Exception: "
//            (a managed exception in a file log), and "TRACE <sample> <time> Log
//            Error|Assert|Exception ..." lines (a probe relaying the log's entry types)
//   trace    the audio kit's channel trace: "start|end <frame> <resource> <file offset>" a line
//   wav      the kit's mono float WAV with its "dspc" chunk (the DSP clock of its first frame)
//   files    the folder that saved files are named from
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <png.h>
#include "Tools/PlayScript/PlayExpect.h"
#include "kits/fmod/fmod_kit_test.h"

namespace playscript
{
namespace
{
constexpr uint64_t kMaxTextFile = uint64_t(1) << 30;
constexpr size_t kMaxExpectations = 100000;

bool ReadText(const std::string& path, std::string& text, std::string& error)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        error = "cannot read '" + path + "' (no such file)";
        return false;
    }
    if (uint64_t(status.st_size) > kMaxTextFile)
    {
        error = "'" + path + "' is larger than 1 GiB";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (!file.good() && !file.eof())
    {
        error = "cannot read '" + path + "'";
        return false;
    }
    text = bytes.str();
    return true;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The message of a log line: after the device log's "<date> <time> <process>[<pid>:<tid>] ".
std::string Message(const std::string& line)
{
    const size_t bracket = line.find("] ");
    if (bracket != std::string::npos && line.size() > 24 && line[4] == '-' && line[7] == '-' && line[10] == ' ')
        return line.substr(bracket + 2);
    return line;
}

bool IsErrorEntry(const std::string& line)
{
    const std::string message = Message(line);
    if (message.rfind("<Error> ", 0) == 0)
        return true;
    const size_t trace = message.find("TRACE ");
    if (trace != std::string::npos && (trace == 0 || message[trace - 1] == ' '))
    {
        std::istringstream words(message.substr(trace + 6));
        std::string sample, time, name, type;
        words >> sample >> time >> name >> type;
        if (name == "Log" && (type == "Error" || type == "Assert" || type == "Exception"))
            return true;
    }
    for (const char* prefix : {"Error: ", "Assertion failed: ", "Exception: "})
        if (message.rfind(prefix, 0) == 0)
            return true;
    const size_t colon = message.find("Exception: ");
    if (colon == std::string::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(message[i])) && message[i] != '.' && message[i] != '_')
            return false;
    return true;
}

struct Trace
{
    int64_t sample = 0;
    double time = 0.0;
    std::string name;
    std::string arguments;
    size_t line = 0;
};

struct Channel
{
    bool start = false;
    int64_t frame = 0;
    std::string resource;
    uint64_t offset = 0;
};

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Checker
{
public:
    Checker(const CheckInputs& inputs, CheckResult& result) : m_Inputs(inputs), m_Result(result) {}

    bool Load(const std::string& expectations, const std::string& fileName)
    {
        const std::vector<std::string> lines = Lines(expectations);
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string where = fileName + ":" + std::to_string(i + 1) + ": ";
            std::vector<Token> tokens;
            std::string problem;
            if (!Tokenize(lines[i], tokens, problem))
                return Error(where + problem);
            if (tokens.empty())
                continue;
            if (tokens[0].text == "rate" && tokens.size() == 2 && !tokens[1].quoted && m_Context.rate == 0)
            {
                if (!ParseWhole(tokens[1].text, 1000, 384000, m_Context.rate))
                    return Error(where + "\"" + tokens[1].text + "\" is not a rate from 1000 to 384000 Hz");
                continue;
            }
            if (tokens[0].text != "expect" || tokens.size() < 3 || tokens[0].quoted || tokens[1].quoted)
                return Error(where + "expected \"rate <hz>\" or \"expect <origin> <expectation>\"");
            if (m_Expectations.size() >= kMaxExpectations)
                return Error(where + "more than " + std::to_string(kMaxExpectations) + " expectations");
            Expectation expectation;
            expectation.origin = tokens[1].text;
            if (!ParseExpectation(tokens, 2, m_Context, expectation, problem))
                return Error(where + problem);
            m_Expectations.push_back(expectation);
        }
        return LoadInputs();
    }

    void Run()
    {
        for (const Expectation& e : m_Expectations)
        {
            std::string why;
            const bool passed = Check(e, why);
            const std::string text = e.origin + ": " + FormatExpectation(e);
            m_Result.lines.push_back(passed ? "pass " + text : "FAIL " + text + ": " + why);
            ++(passed ? m_Result.passed : m_Result.failed);
        }
        m_Result.lines.push_back(std::to_string(m_Result.passed) + " passed, " + std::to_string(m_Result.failed) + " failed");
    }

private:
    bool Error(const std::string& error)
    {
        m_Result.errors.push_back(error);
        return false;
    }

    bool Needs(Expectation::Kind kind) const
    {
        return std::any_of(m_Expectations.begin(), m_Expectations.end(), [kind](const Expectation& e) { return e.kind == kind; });
    }

    bool NeedsBase(SampleRef::Base base) const
    {
        return std::any_of(m_Expectations.begin(), m_Expectations.end(), [base](const Expectation& e) {
            const bool hasRef = e.kind == Expectation::Kind::TraceAt || e.kind == Expectation::Kind::Channel || e.kind == Expectation::Kind::Wav ||
                                e.kind == Expectation::Kind::NoWav || e.kind == Expectation::Kind::Onset;
            return hasRef && e.at.base == base;
        });
    }

    bool LoadInputs()
    {
        for (const std::string& path : m_Inputs.logs)
        {
            std::string text, error;
            if (!ReadText(path, text, error))
                return Error(error);
            for (std::string& line : Lines(text))
                m_Log.push_back(std::move(line));
        }
        for (size_t i = 0; i < m_Log.size(); ++i)
            ReadTraceLine(m_Log[i], i);
        const bool channels = Needs(Expectation::Kind::Channel) || NeedsBase(SampleRef::Base::ClipStart) || NeedsBase(SampleRef::Base::ClipEnd);
        if (channels && !LoadChannels())
            return false;
        if ((Needs(Expectation::Kind::Wav) || Needs(Expectation::Kind::NoWav) || Needs(Expectation::Kind::Onset)) && !LoadWav())
            return false;
        if (NeedsBase(SampleRef::Base::Grid) && m_Context.rate <= 0)
            return Error("a grid boundary needs the rate (\"rate <hz>\" in the expectation file)");
        if (Needs(Expectation::Kind::File) && m_Inputs.filesFolder.empty())
            return Error("a file expectation needs the saved files' folder (--files)");
        const bool frames = Needs(Expectation::Kind::FramePixel) || Needs(Expectation::Kind::FrameOpaque) || Needs(Expectation::Kind::FramesDiffer);
        if (frames && m_Inputs.framesFolder.empty())
            return Error("a frame expectation needs the captures' folder (--frames)");
        return true;
    }

    struct Frame
    {
        bool read = false;
        std::string problem;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> pixels; // RGBA, rows from the top
    };

    // A capture, read once; a missing or unreadable one fails the expectations that name it.
    const Frame& FrameNamed(const std::string& name) const
    {
        Frame& frame = m_Frames[name];
        if (frame.read || !frame.problem.empty())
            return frame;
        const std::string path = m_Inputs.framesFolder + "/" + name + ".png";
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        {
            frame.problem = "cannot read the capture '" + path + "'";
            return frame;
        }
        image.format = PNG_FORMAT_RGBA;
        frame.pixels.resize(PNG_IMAGE_SIZE(image));
        if (image.width > 16384 || image.height > 16384 || png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr) == 0)
        {
            png_image_free(&image);
            frame.pixels.clear();
            frame.problem = "the capture '" + path + "' is not a readable PNG";
            return frame;
        }
        frame.width = image.width;
        frame.height = image.height;
        frame.read = true;
        return frame;
    }

    void ReadTraceLine(const std::string& line, size_t index)
    {
        size_t at = line.find("TRACE ");
        while (at != std::string::npos && at > 0 && line[at - 1] != ' ')
            at = line.find("TRACE ", at + 1);
        if (at == std::string::npos)
            return;
        // "<sample> <time> <name>", then the arguments: the rest of the line.
        size_t next = at + 6;
        std::string parts[3];
        for (std::string& part : parts)
        {
            next = line.find_first_not_of(' ', next);
            if (next == std::string::npos)
                return;
            const size_t end = std::min(line.find(' ', next), line.size());
            part = line.substr(next, end - next);
            next = end;
        }
        Trace trace;
        if (!ParseWhole(parts[0], INT64_MIN / 2, INT64_MAX / 2, trace.sample) || !ParseDecimal(parts[1], trace.time))
            return;
        trace.name = parts[2];
        next = line.find_first_not_of(' ', next);
        if (next != std::string::npos)
            trace.arguments = line.substr(next);
        trace.line = index;
        m_Traces.push_back(trace);
    }

    bool LoadChannels()
    {
        if (m_Inputs.trace.empty())
            return Error("a channel expectation needs the channel trace (--trace)");
        std::string text, error;
        if (!ReadText(m_Inputs.trace, text, error))
            return Error(error);
        const std::vector<std::string> lines = Lines(text);
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string& line = lines[i];
            if (line.empty())
                continue;
            const size_t first = line.find(' ');
            const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            const size_t last = line.rfind(' ');
            Channel channel;
            int64_t frame = 0, offset = 0;
            const std::string what = line.substr(0, first);
            if (second == std::string::npos || last <= second || (what != "start" && what != "end") ||
                !ParseWhole(line.substr(first + 1, second - first - 1), 0, INT64_MAX, frame) || !ParseWhole(line.substr(last + 1), 0, INT64_MAX, offset))
                return Error(m_Inputs.trace + ":" + std::to_string(i + 1) + ": not a channel trace line (\"start|end <frame> <resource> <offset>\")");
            channel.start = what == "start";
            channel.frame = frame;
            channel.resource = BaseName(line.substr(second + 1, last - second - 1));
            channel.offset = uint64_t(offset);
            m_Channels.push_back(channel);
        }
        return true;
    }

    bool LoadWav()
    {
        if (m_Inputs.wav.empty())
            return Error("a wav expectation needs the mix (--wav)");
        // The kit's reader takes a cut file as far as it goes: a run's mix must be whole.
        FILE* file = std::fopen(m_Inputs.wav.c_str(), "rb");
        uint8_t head[8] = {};
        const size_t got = file != nullptr ? std::fread(head, 1, sizeof(head), file) : 0;
        if (file != nullptr)
            std::fclose(file);
        struct stat status;
        if (file == nullptr || stat(m_Inputs.wav.c_str(), &status) != 0)
            return Error("cannot read the mix '" + m_Inputs.wav + "'");
        if (got < 8 || std::memcmp(head, "RIFF", 4) != 0)
            return Error("the mix '" + m_Inputs.wav + "' is not a RIFF file");
        const uint64_t declared = 8 + (uint64_t(head[4]) | uint64_t(head[5]) << 8 | uint64_t(head[6]) << 16 | uint64_t(head[7]) << 24);
        if (uint64_t(status.st_size) < declared)
            return Error("the mix '" + m_Inputs.wav + "' is truncated: its header declares " + std::to_string(declared) + " bytes, the file holds " +
                         std::to_string(status.st_size));
        m_Wav = kits::fmod::ReadWav(m_Inputs.wav.c_str());
        if (m_Wav.result != FMOD_OK)
            return Error("the mix '" + m_Inputs.wav + "' is not a WAV file the audio kit reads (FMOD error " + std::to_string(int(m_Wav.result)) + ")");
        if (m_Wav.channels != 1)
            return Error("the mix '" + m_Inputs.wav + "' has " + std::to_string(m_Wav.channels) + " channels, not one (KESTU_FMOD_WAV_MONO=1)");
        if (!m_Wav.hasClock)
            return Error("the mix '" + m_Inputs.wav + "' has no DSP clock chunk (\"dspc\")");
        return true;
    }

    const Trace* FindTrace(const EventSelector& event, std::string& why) const
    {
        int64_t seen = 0;
        for (const Trace& trace : m_Traces)
        {
            if (trace.name != event.name)
                continue;
            if (event.hasArguments && !GlobWhole(event.arguments, trace.arguments))
                continue;
            if (++seen == event.occurrence)
                return &trace;
        }
        why = "the log traces " + std::to_string(seen) + " " + event.name + (event.hasArguments ? " " + Quote(event.arguments) : "") + " event(s)";
        if (event.occurrence != 1)
            why += ", not @" + std::to_string(event.occurrence);
        return nullptr;
    }

    static bool GlobWhole(const std::string& pattern, const std::string& text)
    {
        // A whole match: the glob found in the text anchored at both ends.
        const std::string sentinel = "\x01";
        return GlobFound(sentinel + pattern + sentinel, sentinel + text + sentinel);
    }

    bool Resolve(const SampleRef& ref, int64_t& sample, std::string& why) const
    {
        switch (ref.base)
        {
        case SampleRef::Base::Sample: sample = ref.sample; break;
        case SampleRef::Base::Event:
        {
            const Trace* trace = FindTrace(ref.event, why);
            if (trace == nullptr)
                return false;
            sample = trace->sample;
            break;
        }
        case SampleRef::Base::Grid:
        {
            const Trace* trace = FindTrace(ref.event, why);
            if (trace == nullptr)
                return false;
            // The first boundary strictly after the traced game time. The game's time line is
            // the DSP clock (music starts at grid times taken as DSP times); the line's own sample
            // is read when it is written, often a mixer block past the time it prints.
            const double boundary = (std::floor(trace->time / ref.gridSeconds) + 1.0) * ref.gridSeconds;
            sample = int64_t(std::llround(boundary * double(m_Context.rate)));
            break;
        }
        case SampleRef::Base::ClipStart:
        case SampleRef::Base::ClipEnd:
        {
            const bool start = ref.base == SampleRef::Base::ClipStart;
            int64_t seen = 0;
            for (const Channel& channel : m_Channels)
            {
                if (channel.start == start && channel.resource == BaseName(ref.clip.file) && channel.offset == ref.clip.offset && ++seen == ref.occurrence)
                {
                    sample = channel.frame;
                    return Offset(sample, ref.offset, why);
                }
            }
            why = "the channel trace has " + std::to_string(seen) + " " + (start ? "start" : "end") + "(s) of " + ref.clip.name;
            return false;
        }
        }
        return Offset(sample, ref.offset, why);
    }

    static bool Offset(int64_t& sample, int64_t offset, std::string& why)
    {
        sample += offset;
        if (sample < 0)
        {
            why = "the sample " + std::to_string(sample) + " is before the clock's start";
            return false;
        }
        return true;
    }

    bool WavAt(int64_t sample, double& value, std::string& why) const
    {
        const int64_t index = sample - int64_t(m_Wav.firstClock);
        if (index < 0 || uint64_t(index) >= m_Wav.samples.size())
        {
            why = "the mix holds DSP samples " + std::to_string(m_Wav.firstClock) + " to " + std::to_string(int64_t(m_Wav.firstClock) + int64_t(m_Wav.samples.size()) - 1) +
                  ", not " + std::to_string(sample);
            return false;
        }
        value = m_Wav.samples[size_t(index)];
        return true;
    }

    bool Check(const Expectation& e, std::string& why) const
    {
        switch (e.kind)
        {
        case Expectation::Kind::Log:
            for (const std::string& line : m_Log)
                if (GlobFound(e.patterns[0], line))
                    return true;
            why = "no line of the log holds it";
            return false;
        case Expectation::Kind::NoLog:
            for (size_t i = 0; i < m_Log.size(); ++i)
            {
                if (GlobFound(e.patterns[0], m_Log[i]))
                {
                    why = "log line " + std::to_string(i + 1) + " holds it: " + m_Log[i].substr(0, 200);
                    return false;
                }
            }
            return true;
        case Expectation::Kind::Order:
        {
            size_t next = 0;
            for (size_t p = 0; p < e.patterns.size(); ++p)
            {
                while (next < m_Log.size() && !GlobFound(e.patterns[p], m_Log[next]))
                    ++next;
                if (next == m_Log.size())
                {
                    why = "no line holds " + Quote(e.patterns[p]) + (p > 0 ? " after the line holding " + Quote(e.patterns[p - 1]) : "");
                    return false;
                }
                ++next;
            }
            return true;
        }
        case Expectation::Kind::NoErrors:
            for (size_t i = 0; i < m_Log.size(); ++i)
            {
                if (IsErrorEntry(m_Log[i]))
                {
                    why = "log line " + std::to_string(i + 1) + ": " + m_Log[i].substr(0, 200);
                    return false;
                }
            }
            return true;
        case Expectation::Kind::TraceAt:
        {
            const Trace* trace = FindTrace(e.event, why);
            int64_t sample = 0;
            if (trace == nullptr || !Resolve(e.at, sample, why))
                return false;
            if (trace->sample == sample)
                return true;
            why = "traced at sample " + std::to_string(trace->sample) + ", not " + std::to_string(sample);
            return false;
        }
        case Expectation::Kind::TraceTime:
        {
            const Trace* trace = FindTrace(e.event, why);
            if (trace == nullptr)
                return false;
            if (std::fabs(trace->time - e.time) <= e.tolerance)
                return true;
            why = "traced at game time " + FormatNumber(trace->time);
            return false;
        }
        case Expectation::Kind::Channel:
        {
            int64_t sample = 0;
            if (!Resolve(e.at, sample, why))
                return false;
            std::string starts;
            int shown = 0;
            for (const Channel& channel : m_Channels)
            {
                if (!channel.start || channel.resource != BaseName(e.clip.file) || channel.offset != e.clip.offset)
                    continue;
                if (std::llabs(channel.frame - sample) <= e.within)
                    return true;
                if (shown++ < 8)
                    starts += (starts.empty() ? "" : ", ") + std::to_string(channel.frame);
            }
            why = "no channel of " + e.clip.name + " starts at " + std::to_string(sample) + (e.within > 0 ? " ± " + std::to_string(e.within) : "") +
                  (starts.empty() ? " (none starts)" : " (starts: " + starts + (shown > 8 ? ", ..." : "") + ")");
            return false;
        }
        case Expectation::Kind::Wav:
        {
            int64_t sample = 0;
            if (!Resolve(e.at, sample, why))
                return false;
            for (int64_t i = 0; i < e.count; ++i)
            {
                const int64_t at = sample + i * e.every;
                const double wanted = e.values[size_t(i % int64_t(e.values.size()))];
                double value = 0.0;
                if (!WavAt(at, value, why))
                    return false;
                if (!(std::fabs(value - wanted) <= e.tolerance))
                {
                    why = "the mix holds " + FormatNumber(value) + " at DSP sample " + std::to_string(at) + ", not " + FormatNumber(wanted);
                    return false;
                }
            }
            return true;
        }
        case Expectation::Kind::NoWav:
        {
            int64_t sample = 0;
            if (!Resolve(e.at, sample, why))
                return false;
            const int64_t first = std::max<int64_t>(sample - int64_t(m_Wav.firstClock), 0);
            for (size_t i = size_t(first); i < m_Wav.samples.size(); ++i)
            {
                if (std::fabs(double(m_Wav.samples[i]) - e.values[0]) <= e.tolerance)
                {
                    why = "the mix holds " + FormatNumber(m_Wav.samples[i]) + " at DSP sample " + std::to_string(int64_t(m_Wav.firstClock) + int64_t(i));
                    return false;
                }
            }
            return true;
        }
        case Expectation::Kind::Onset:
        {
            // The first sample above the level from the window's start on lies inside the window.
            int64_t sample = 0;
            if (!Resolve(e.at, sample, why))
                return false;
            const int64_t from = sample - e.within;
            const int64_t firstClock = int64_t(m_Wav.firstClock);
            const int64_t end = firstClock + int64_t(m_Wav.samples.size());
            if (from < firstClock || sample + e.within >= end)
            {
                why = "the mix holds DSP samples " + std::to_string(firstClock) + " to " + std::to_string(end - 1) + ", not " + std::to_string(from) +
                      " to " + std::to_string(sample + e.within);
                return false;
            }
            for (int64_t at = from; at < end; ++at)
            {
                if (std::fabs(double(m_Wav.samples[size_t(at - firstClock)])) <= e.tolerance)
                    continue;
                if (at <= sample + e.within)
                    return true;
                why = "the mix is silent from " + std::to_string(from) + " to " + std::to_string(at - 1) + ", its onset is at " + std::to_string(at);
                return false;
            }
            why = "the mix is silent from " + std::to_string(from) + " to its end";
            return false;
        }
        case Expectation::Kind::File:
        {
            std::string text, error;
            if (!ReadText(m_Inputs.filesFolder + "/" + e.path, text, error))
            {
                why = error;
                return false;
            }
            for (const std::string& line : Lines(text))
                if (GlobFound(e.patterns[0], line))
                    return true;
            why = "no line of the file holds it";
            return false;
        }
        case Expectation::Kind::FramePixel:
        {
            const Frame& frame = FrameNamed(e.path);
            if (!frame.read)
            {
                why = frame.problem;
                return false;
            }
            if (e.x < 1 || e.y < 1 || e.x + 1 >= int64_t(frame.width) || e.y + 1 >= int64_t(frame.height))
            {
                why = "the pixel lies outside the " + std::to_string(frame.width) + " x " + std::to_string(frame.height) + " capture's inside";
                return false;
            }
            int64_t sums[3] = {0, 0, 0};
            for (int64_t y = e.y - 1; y <= e.y + 1; ++y)
                for (int64_t x = e.x - 1; x <= e.x + 1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sums[c] += frame.pixels[(size_t(y) * frame.width + size_t(x)) * 4 + size_t(c)];
            bool near = true;
            std::string seen;
            for (int c = 0; c < 3; ++c)
            {
                const int64_t mean = (sums[c] + 4) / 9;
                near = near && std::llabs(mean - e.colour[c]) <= e.within;
                seen += (c > 0 ? "," : "") + std::to_string(mean);
            }
            if (!near)
                why = "the pixels there are " + seen + " on average";
            return near;
        }
        case Expectation::Kind::FrameOpaque:
        {
            const Frame& frame = FrameNamed(e.path);
            if (!frame.read)
            {
                why = frame.problem;
                return false;
            }
            for (size_t i = 3; i < frame.pixels.size(); i += 4)
            {
                if (frame.pixels[i] != 255)
                {
                    const size_t pixel = i / 4;
                    why = "the pixel (" + std::to_string(pixel % frame.width) + ", " + std::to_string(pixel / frame.width) + ") has alpha " + std::to_string(frame.pixels[i]);
                    return false;
                }
            }
            return true;
        }
        case Expectation::Kind::FramesDiffer:
        {
            const Frame& first = FrameNamed(e.path);
            const Frame& second = FrameNamed(e.patterns[0]);
            if (!first.read || !second.read)
            {
                why = !first.read ? first.problem : second.problem;
                return false;
            }
            if (first.width == second.width && first.height == second.height && first.pixels == second.pixels)
            {
                why = "the two captures are the same picture";
                return false;
            }
            return true;
        }
        }
        return false;
    }

    const CheckInputs& m_Inputs;
    CheckResult& m_Result;
    ExpectContext m_Context;
    std::vector<Expectation> m_Expectations;
    std::vector<std::string> m_Log;
    std::vector<Trace> m_Traces;
    std::vector<Channel> m_Channels;
    kits::fmod::WavData m_Wav;
    mutable std::map<std::string, Frame> m_Frames;
};
}

CheckResult CheckRun(const std::string& expectations, const std::string& fileName, const CheckInputs& inputs)
{
    CheckResult result;
    Checker checker(inputs, result);
    if (checker.Load(expectations, fileName))
        checker.Run();
    return result;
}
}
