#include "Tools/PlayScript/PlayExpect.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace playscript
{
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& problem)
{
    tokens.clear();
    if (line.size() > kMaxLineLength)
    {
        problem = "the line is longer than " + std::to_string(kMaxLineLength) + " characters";
        return false;
    }
    size_t i = 0;
    while (i < line.size())
    {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '#')
            break;
        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F)
        {
            problem = "the line holds a control character";
            return false;
        }
        Token token;
        if (c == '"')
        {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size())
            {
                const char d = line[i++];
                if (d == '"')
                {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
                    token.text += line[i++];
                else if (static_cast<unsigned char>(d) < 0x20 && d != '\t')
                {
                    problem = "the line holds a control character";
                    return false;
                }
                else
                    token.text += d;
            }
            if (!closed)
            {
                problem = "a quoted text is not closed";
                return false;
            }
        }
        else
        {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' && line[i] != '#')
            {
                if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7F)
                {
                    problem = "the line holds a control character";
                    return false;
                }
                token.text += line[i++];
            }
        }
        tokens.push_back(token);
    }
    return true;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool ParseDecimal(const std::string& text, double& value)
{
    if (text.empty() || text.size() > 64 || text.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

bool ParseWhole(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value)
{
    const size_t digits = text[0] == '-' ? 1 : 0;
    if (text.size() <= digits || text.size() > 19 || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

std::string FormatNumber(double value)
{
    char text[48];
    // Plain decimals where they are short, else the shortest exponent form.
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15))
    {
        for (int decimals = 0; decimals <= 17; ++decimals)
        {
            std::snprintf(text, sizeof(text), "%.*f", decimals, value);
            if (std::strtod(text, nullptr) == value)
                return text;
        }
    }
    for (int digits = 1; digits <= 17; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

bool GlobFound(const std::string& pattern, const std::string& line)
{
    // Iterative wildcard match of "*pattern*": backtracks only to the last star.
    const std::string glob = "*" + pattern + "*";
    size_t p = 0, s = 0, star = std::string::npos, mark = 0;
    while (s < line.size())
    {
        if (p < glob.size() && glob[p] == '*')
        {
            star = p++;
            mark = s;
        }
        else if (p < glob.size() && glob[p] == line[s])
        {
            ++p;
            ++s;
        }
        else if (star != std::string::npos)
        {
            p = star + 1;
            s = ++mark;
        }
        else
            return false;
    }
    while (p < glob.size() && glob[p] == '*')
        ++p;
    return p == glob.size();
}

namespace
{
constexpr int64_t kMaxSample = int64_t(1) << 40;
constexpr int64_t kMaxOccurrence = 1000000;

bool ByteColour(const std::vector<double>& values, int64_t colour[3])
{
    for (size_t i = 0; i < 3; ++i)
    {
        if (!(values[i] >= 0.0 && values[i] <= 255.0) || values[i] != double(int64_t(values[i])))
            return false;
        colour[i] = int64_t(values[i]);
    }
    return true;
}

class Parser
{
public:
    Parser(const std::vector<Token>& tokens, size_t first, const ExpectContext& context) : m_Tokens(tokens), m_At(first), m_Context(context) {}

    bool Parse(Expectation& e)
    {
        const std::string kind = Word();
        if (kind == "log" || kind == "nolog")
        {
            e.kind = kind == "log" ? Expectation::Kind::Log : Expectation::Kind::NoLog;
            e.patterns.push_back(Text("a quoted text"));
        }
        else if (kind == "order")
        {
            e.kind = Expectation::Kind::Order;
            while (Ok() && !Done())
                e.patterns.push_back(Text("a quoted text"));
            if (Ok() && e.patterns.size() < 2)
                Fail("\"order\" takes two quoted texts or more");
        }
        else if (kind == "noerrors")
            e.kind = Expectation::Kind::NoErrors;
        else if (kind == "trace")
        {
            e.event = Event();
            const std::string how = Word();
            if (how == "at")
            {
                e.kind = Expectation::Kind::TraceAt;
                e.at = Ref();
            }
            else if (how == "time")
            {
                e.kind = Expectation::Kind::TraceTime;
                e.time = Number("a game time in seconds", 0.0, 1e9);
                if (Ok() && Peek("within"))
                {
                    ++m_At;
                    e.tolerance = Number("a tolerance in seconds", 0.0, 1e9);
                }
            }
            else if (Ok())
                Fail("\"trace <event>\" is followed by \"at <sample>\" or \"time <seconds>\"");
        }
        else if (kind == "channel")
        {
            e.kind = Expectation::Kind::Channel;
            e.clip = Clip();
            Keyword("at");
            e.at = Ref();
            if (Ok() && Peek("within"))
            {
                ++m_At;
                e.within = Whole("a number of samples", 0, kMaxSample);
            }
        }
        else if (kind == "wav")
        {
            e.kind = Expectation::Kind::Wav;
            e.at = Ref();
            Keyword("=");
            e.values = Values();
            if (Ok() && Peek("every"))
            {
                ++m_At;
                e.every = Amount(false);
                if (Ok() && e.every <= 0)
                    Fail("\"every\" is a step above 0");
                Keyword("count");
                e.count = Whole("a count", 1, 1000000);
            }
            Tolerance(e);
        }
        else if (kind == "nowav")
        {
            e.kind = Expectation::Kind::NoWav;
            e.values.push_back(Number("a sample value", -1e6, 1e6));
            Keyword("from");
            e.at = Ref();
            Tolerance(e);
        }
        else if (kind == "onset")
        {
            e.kind = Expectation::Kind::Onset;
            e.at = Ref();
            Keyword("within");
            e.within = Whole("a number of samples", 0, kMaxSample);
            e.tolerance = kOnsetLevel;
            if (Ok() && Peek("above"))
            {
                ++m_At;
                e.tolerance = Number("a level", 0.0, 1e6);
            }
        }
        else if (kind == "file")
        {
            e.kind = Expectation::Kind::File;
            e.path = Text("a quoted file path");
            if (Ok() && (e.path.empty() || e.path[0] == '/' || e.path.find("..") != std::string::npos))
                Fail("the file path is relative to the saved files' folder and stays inside it");
            Keyword("has");
            e.patterns.push_back(Text("a quoted text"));
        }
        else if (kind == "frame")
        {
            // The resolved forms; a ".play" names its places, which the compiler resolves.
            e.path = Text("a quoted capture name");
            if (Ok() && !IsCaptureName(e.path))
                Fail("a capture's name is letters, digits, '-' and '_'");
            const std::string how = Word();
            if (how == "opaque")
                e.kind = Expectation::Kind::FrameOpaque;
            else if (how == "differs")
            {
                e.kind = Expectation::Kind::FramesDiffer;
                e.patterns.push_back(Text("a quoted capture name"));
                if (Ok() && !IsCaptureName(e.patterns[0]))
                    Fail("a capture's name is letters, digits, '-' and '_'");
            }
            else if (how == "pixel")
            {
                e.kind = Expectation::Kind::FramePixel;
                e.x = Whole("a pixel column", 0, 100000);
                e.y = Whole("a pixel row", 0, 100000);
                Keyword("is");
                const std::vector<double> colour = Values();
                if (Ok() && (colour.size() != 3 || !ByteColour(colour, e.colour)))
                    Fail("a colour is three whole numbers from 0 to 255, \"r,g,b\"");
                Keyword("within");
                e.within = Whole("a tolerance a channel", 0, 255);
            }
            else if (Ok())
                Fail("\"frame <name>\" is followed by \"pixel <x> <y> is <r>,<g>,<b> within <n>\", \"opaque\" or \"differs <name>\"");
        }
        else if (Ok())
            Fail(kind.empty() ? "\"expect\" names what it expects" : "unknown expectation \"" + kind + "\"");
        if (Ok() && !Done())
            Fail("unexpected \"" + m_Tokens[m_At].text + "\"");
        return Ok();
    }

    const std::string& Problem() const { return m_Problem; }

private:
    bool Ok() const { return m_Problem.empty(); }
    bool Done() const { return m_At >= m_Tokens.size(); }
    bool Peek(const char* word) const { return !Done() && !m_Tokens[m_At].quoted && m_Tokens[m_At].text == word; }

    void Fail(const std::string& problem)
    {
        if (m_Problem.empty())
            m_Problem = problem;
    }

    const Token* Next(const std::string& wanted)
    {
        if (!Ok())
            return nullptr;
        if (Done())
        {
            Fail("expected " + wanted + " at the end of the line");
            return nullptr;
        }
        return &m_Tokens[m_At++];
    }

    std::string Word()
    {
        const Token* token = Next("a word");
        if (token != nullptr && token->quoted)
            Fail("expected a word, not the quoted text " + Quote(token->text));
        return token != nullptr ? token->text : std::string();
    }

    void Keyword(const char* word)
    {
        const Token* token = Next(std::string("\"") + word + "\"");
        if (token != nullptr && (token->quoted || token->text != word))
            Fail(std::string("expected \"") + word + "\", not \"" + token->text + "\"");
    }

    std::string Text(const std::string& wanted)
    {
        const Token* token = Next(wanted);
        if (token != nullptr && !token->quoted)
            Fail("expected " + wanted + ", not \"" + token->text + "\"");
        return token != nullptr ? token->text : std::string();
    }

    double Number(const std::string& wanted, double minimum, double maximum)
    {
        const Token* token = Next(wanted);
        double value = 0.0;
        if (token != nullptr && (token->quoted || !ParseDecimal(token->text, value)))
            Fail("\"" + token->text + "\" is not a finite number (" + wanted + ")");
        else if (token != nullptr && (value < minimum || value > maximum))
            Fail(token->text + " is out of range for " + wanted + " (" + FormatNumber(minimum) + " to " + FormatNumber(maximum) + ")");
        return value;
    }

    int64_t Whole(const std::string& wanted, int64_t minimum, int64_t maximum)
    {
        const Token* token = Next(wanted);
        int64_t value = 0;
        if (token != nullptr && (token->quoted || !ParseWhole(token->text, minimum, maximum, value)))
            Fail("\"" + token->text + "\" is not a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + " (" + wanted + ")");
        return value;
    }

    int64_t Occurrence()
    {
        if (Ok() && !Done() && !m_Tokens[m_At].quoted && m_Tokens[m_At].text.size() > 1 && m_Tokens[m_At].text[0] == '@')
        {
            int64_t value = 0;
            const std::string text = m_Tokens[m_At++].text;
            if (!ParseWhole(text.substr(1), 1, kMaxOccurrence, value))
                Fail("\"" + text + "\" is not an occurrence @1 to @" + std::to_string(kMaxOccurrence));
            return value;
        }
        return 1;
    }

    EventSelector Event()
    {
        EventSelector event;
        event.name = Word();
        if (Ok() && (event.name.empty() || event.name.find('*') != std::string::npos))
            Fail("an event is named without '*'");
        if (Ok() && !Done() && m_Tokens[m_At].quoted)
        {
            event.arguments = m_Tokens[m_At++].text;
            event.hasArguments = true;
        }
        event.occurrence = Occurrence();
        return event;
    }

    ClipRef Clip()
    {
        ClipRef clip;
        const std::string word = Word();
        if (!Ok())
            return clip;
        const size_t at = word.find('@');
        if (m_Context.build == nullptr || at != std::string::npos)
        {
            // The expectation file's form: "name@file:offset".
            const size_t colon = word.rfind(':');
            int64_t offset = 0;
            if (at == std::string::npos || colon == std::string::npos || colon < at || !ParseWhole(word.substr(colon + 1), 0, INT64_MAX, offset))
            {
                Fail("\"" + word + "\" is not a clip \"name@file:offset\"");
                return clip;
            }
            clip.name = word.substr(0, at);
            clip.file = word.substr(at + 1, colon - at - 1);
            clip.offset = uint64_t(offset);
            return clip;
        }
        for (const ManifestClip& known : m_Context.build->clips)
        {
            if (known.name == word)
            {
                clip.name = known.name;
                clip.file = known.file;
                clip.offset = known.offset;
                return clip;
            }
        }
        Fail("unknown clip '" + word + "' (not in the content manifest)");
        return clip;
    }

    double SamplesPer(const std::string& unit)
    {
        if (unit == "samples")
            return 1.0;
        if (m_Context.rate <= 0)
        {
            Fail("\"" + unit + "\" needs the rate (\"rate <hz>\" before this line)");
            return 0.0;
        }
        if (unit == "s")
            return double(m_Context.rate);
        if (m_Context.bpm <= 0.0)
        {
            Fail("\"" + unit + "\" needs the tempo (\"tempo <bpm> <beats a bar>\" before this line)");
            return 0.0;
        }
        const double beat = 60.0 / m_Context.bpm * double(m_Context.rate);
        return unit == "beats" ? beat : beat * m_Context.beatsPerBar;
    }

    // A number of samples: "<n>" or "<x> samples|s|beats|bars" (a whole number of samples).
    int64_t Amount(bool allowNegative)
    {
        const Token* token = Next("an amount");
        if (token == nullptr)
            return 0;
        double value = 0.0;
        if (token->quoted || !ParseDecimal(token->text, value) || (!allowNegative && value < 0.0))
        {
            Fail("\"" + token->text + "\" is not a finite amount");
            return 0;
        }
        std::string unit = "samples";
        if (!Done() && !m_Tokens[m_At].quoted)
        {
            const std::string& next = m_Tokens[m_At].text;
            if (next == "samples" || next == "s" || next == "beats" || next == "bars")
            {
                unit = next;
                ++m_At;
            }
        }
        if (m_Context.build == nullptr && unit != "samples")
            Fail("the expectation file gives amounts in samples");
        const double samples = value * SamplesPer(unit);
        if (!Ok())
            return 0;
        if (std::fabs(samples) > double(kMaxSample) || std::fabs(samples - std::round(samples)) > 1e-6)
        {
            Fail(token->text + " " + unit + " is not a whole number of samples up to 2^40" + (m_Context.rate > 0 ? " at " + std::to_string(m_Context.rate) + " Hz" : ""));
            return 0;
        }
        return int64_t(std::llround(samples));
    }

    SampleRef Ref()
    {
        SampleRef ref;
        const Token* token = Next("a sample");
        if (token == nullptr)
            return ref;
        const std::string& word = token->text;
        if (token->quoted)
            Fail("expected a sample, not the quoted text " + Quote(word));
        else if (word == "event")
        {
            ref.base = SampleRef::Base::Event;
            ref.event = Event();
        }
        else if (word == "bar" || word == "beat" || word == "grid")
        {
            ref.base = SampleRef::Base::Grid;
            if (word == "grid")
            {
                if (m_Context.build != nullptr)
                    Fail("\"grid\" is the expectation file's form: write \"bar after\" or \"beat after\"");
                ref.gridSeconds = Number("a grid step in seconds", 1e-6, 1e6);
            }
            else if (m_Context.bpm <= 0.0 || m_Context.rate <= 0)
                Fail("\"" + word + " after\" needs the rate and the tempo declared before this line");
            else
                ref.gridSeconds = 60.0 / m_Context.bpm * (word == "bar" ? m_Context.beatsPerBar : 1.0);
            Keyword("after");
            Keyword("event");
            ref.event = Event();
        }
        else if (word == "start" || word == "end")
        {
            ref.base = word == "start" ? SampleRef::Base::ClipStart : SampleRef::Base::ClipEnd;
            ref.clip = Clip();
            ref.occurrence = Occurrence();
        }
        else
        {
            --m_At;
            ref.sample = Whole("a DSP sample", 0, kMaxSample);
            if (!Ok())
                m_Problem = "\"" + word + "\" is not a sample (a whole number, \"event\", \"bar after\", \"beat after\", \"start\" or \"end\")";
        }
        while (Ok() && !Done() && !m_Tokens[m_At].quoted)
        {
            std::string sign = m_Tokens[m_At].text;
            if (sign != "+" && sign != "-")
                break;
            ++m_At;
            const int64_t amount = Amount(false);
            ref.offset += sign == "+" ? amount : -amount;
            if (std::llabs(ref.offset) > kMaxSample)
                Fail("the offset is out of range");
        }
        return ref;
    }

    std::vector<double> Values()
    {
        std::vector<double> values;
        const Token* token = Next("sample values");
        if (token == nullptr)
            return values;
        std::string list = token->text + ",";
        size_t start = 0;
        for (size_t comma = list.find(','); comma != std::string::npos && Ok(); comma = list.find(',', start))
        {
            double value = 0.0;
            const std::string part = list.substr(start, comma - start);
            if (token->quoted || !ParseDecimal(part, value) || std::fabs(value) > 1e6)
                Fail("\"" + part + "\" is not a finite sample value");
            values.push_back(value);
            start = comma + 1;
            if (values.size() > 64)
                Fail("a wav expectation cycles through 64 values at most");
        }
        return values;
    }

    void Tolerance(Expectation& e)
    {
        if (Ok() && Peek("within"))
        {
            ++m_At;
            e.tolerance = Number("a tolerance", 0.0, 1e6);
        }
    }

    const std::vector<Token>& m_Tokens;
    size_t m_At;
    const ExpectContext& m_Context;
    std::string m_Problem;
};

std::string FormatEvent(const EventSelector& event)
{
    std::string text = event.name;
    if (event.hasArguments)
        text += " " + Quote(event.arguments);
    if (event.occurrence != 1)
        text += " @" + std::to_string(event.occurrence);
    return text;
}

std::string FormatClip(const ClipRef& clip)
{
    return clip.name + "@" + clip.file + ":" + std::to_string(clip.offset);
}

std::string FormatRef(const SampleRef& ref)
{
    std::string text;
    switch (ref.base)
    {
    case SampleRef::Base::Sample: text = std::to_string(ref.sample); break;
    case SampleRef::Base::Event: text = "event " + FormatEvent(ref.event); break;
    case SampleRef::Base::Grid: text = "grid " + FormatNumber(ref.gridSeconds) + " after event " + FormatEvent(ref.event); break;
    case SampleRef::Base::ClipStart:
    case SampleRef::Base::ClipEnd:
        text = std::string(ref.base == SampleRef::Base::ClipStart ? "start " : "end ") + FormatClip(ref.clip);
        if (ref.occurrence != 1)
            text += " @" + std::to_string(ref.occurrence);
        break;
    }
    if (ref.offset > 0)
        text += " + " + std::to_string(ref.offset);
    else if (ref.offset < 0)
        text += " - " + std::to_string(-ref.offset);
    return text;
}
}

bool IsCaptureName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

bool ParseExpectation(const std::vector<Token>& tokens, size_t first, const ExpectContext& context, Expectation& expectation, std::string& problem)
{
    Parser parser(tokens, first, context);
    if (parser.Parse(expectation))
        return true;
    problem = parser.Problem();
    return false;
}

std::string FormatExpectation(const Expectation& e)
{
    std::string text;
    auto tolerance = [&] {
        if (e.tolerance > 0.0)
            text += " within " + FormatNumber(e.tolerance);
    };
    switch (e.kind)
    {
    case Expectation::Kind::Log: text = "log " + Quote(e.patterns[0]); break;
    case Expectation::Kind::NoLog: text = "nolog " + Quote(e.patterns[0]); break;
    case Expectation::Kind::Order:
        text = "order";
        for (const std::string& pattern : e.patterns)
            text += " " + Quote(pattern);
        break;
    case Expectation::Kind::NoErrors: text = "noerrors"; break;
    case Expectation::Kind::TraceAt: text = "trace " + FormatEvent(e.event) + " at " + FormatRef(e.at); break;
    case Expectation::Kind::TraceTime:
        text = "trace " + FormatEvent(e.event) + " time " + FormatNumber(e.time);
        tolerance();
        break;
    case Expectation::Kind::Channel:
        text = "channel " + FormatClip(e.clip) + " at " + FormatRef(e.at);
        if (e.within > 0)
            text += " within " + std::to_string(e.within);
        break;
    case Expectation::Kind::Wav:
    {
        text = "wav " + FormatRef(e.at) + " = ";
        for (size_t i = 0; i < e.values.size(); ++i)
            text += (i > 0 ? "," : "") + FormatNumber(e.values[i]);
        if (e.every > 0)
            text += " every " + std::to_string(e.every) + " count " + std::to_string(e.count);
        tolerance();
        break;
    }
    case Expectation::Kind::NoWav:
        text = "nowav " + FormatNumber(e.values[0]) + " from " + FormatRef(e.at);
        tolerance();
        break;
    case Expectation::Kind::Onset:
        text = "onset " + FormatRef(e.at) + " within " + std::to_string(e.within);
        if (e.tolerance != kOnsetLevel)
            text += " above " + FormatNumber(e.tolerance);
        break;
    case Expectation::Kind::File: text = "file " + Quote(e.path) + " has " + Quote(e.patterns[0]); break;
    case Expectation::Kind::FramePixel:
        text = "frame " + Quote(e.path) + " pixel " + std::to_string(e.x) + " " + std::to_string(e.y) + " is " + std::to_string(e.colour[0]) + "," +
               std::to_string(e.colour[1]) + "," + std::to_string(e.colour[2]) + " within " + std::to_string(e.within);
        break;
    case Expectation::Kind::FrameOpaque: text = "frame " + Quote(e.path) + " opaque"; break;
    case Expectation::Kind::FramesDiffer: text = "frame " + Quote(e.path) + " differs " + Quote(e.patterns[0]); break;
    }
    return text;
}
}
