// The ".play" format: one statement a line, '#' starts a comment (outside "quoted texts"), lines
// of at most 1024 characters, numbers finite decimals.
//
//   rate <hz>                        the output rate; must be the build's (its AudioManager's)
//   tempo <bpm> <beats a bar> [<clock>]
//                                    the music tempo; must be that of the named MusicClock of the
//                                    build, or of one of them
//   screen <width>x<height>          the screen (in points) the script's screen points are for;
//                                    a script that uses screen points declares it, and is
//                                    refused on any other screen
//   scene <name>                     named places from here on are the play map's points of it
//   at <time> <action>               an input, at a time no earlier than the previous line's
//   expect <expectation>             a check for kestu-playcheck after the run
//
// A <time> is virtual seconds since launch: "<seconds>", "bar <n> [beat <m>]" or "beat <n>" (bars
// and beats counted from 1 at 0 s, at the declared tempo), each optionally followed by offsets
// "+ <x> [s|beats|bars]" or "- ...". "bar 7 + 0.25 s" at 120 bpm in 4/4 is 12.25 s.
//
// Actions (a <place> is a name of the current scene's play map, "<x>,<y>" in screen points from
// the top-left corner, "world:<x>,<y>" through the scene's camera or "viewport:<u>,<v>"; a
// map's world points go through its camera as the game fits it to the screen's aspect, its
// canvas points to where the canvas lays their element out on the screen, its screen points
// are screen points):
//   tap <place> [for <seconds>]                  touch began, then ended (after 0.05 s)
//   drag <place> to <place> [over <seconds>]     began, moves every 0.05 s or so until the time
//                                                over (0.2 s) has passed, ended 0.05 s later
//   swipe <place> up|down|left|right <points> [over <seconds>]   as drag (over 0.1 s)
//   key <name>                        RightArrow, LeftArrow, UpArrow, DownArrow, Escape, Space,
//                                     Return, Tab, Backspace, BackQuote, A-Z (the letter's key) or
//                                     one other character
//   resign | activate | quit
//   capture <name>                    the next presented frame is kept as "frames/<name>.png"
//                                     beside the compiled script (<name>: letters, digits, '-',
//                                     '_'); every capture is also expected to be opaque
//
// Expectations (a <sample> is a DSP sample: "<n>", "event <Event> [\"<args>\"] [@k]" (the sample
// the k-th such TRACE line gives), "bar after event ..." / "beat after event ..." (the first bar or
// beat boundary of game time after that TRACE line's game time), "start <clip> [@k]" or
// "end <clip> [@k]" (the k-th start or end of the clip's channels), each optionally followed by
// "+ <amount>" / "- <amount>", an amount being "<n> [samples]", "<x> s", "<x> beats" or
// "<x> bars"; a quoted text matches a log line that holds it, '*' standing for any characters,
// and an event's "<args>" match its arguments whole):
//   expect log "<text>" | expect nolog "<text>" | expect order "<text>" "<text>"...
//   expect noerrors
//   expect trace <Event> ["<args>"] [@k] at <sample>
//   expect trace <Event> ["<args>"] [@k] time <seconds> [within <seconds>]
//   expect channel <clip> at <sample> [within <samples>]
//   expect wav <sample> = <value>[,<value>...] [every <amount> count <n>] [within <tolerance>]
//   expect nowav <value> from <sample> [within <tolerance>]
//   expect onset <sample> within <samples> [above <level>]
//                                    the first sample of the mix louder than the level (0.001)
//                                    from <sample> - <samples> on is at most <sample> + <samples>
//   expect file "<path>" has "<text>"
//   expect frame <name> <place> is <r>,<g>,<b> [within <n>]
//                                    the mean of the 3 x 3 pixels around the place's pixel of the
//                                    capture is the colour, each channel within n (16)
//   expect frame <name> differs <name>
//                                    two captures are not the same picture
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include "Tools/PlayScript/PlayExpect.h"

namespace playscript
{
namespace
{
constexpr double kMaxTime = 86400.0;
constexpr double kTapSeconds = 0.05;
constexpr double kMoveStep = 0.05;

struct Event
{
    double time;
    size_t order;
    std::string command;
};

struct Point
{
    double x = 0.0;
    double y = 0.0;
};

const std::pair<const char*, const char*> kNamedKeys[] = {{"RightArrow", "UIKeyInputRightArrow"}, {"LeftArrow", "UIKeyInputLeftArrow"},
    {"UpArrow", "UIKeyInputUpArrow"}, {"DownArrow", "UIKeyInputDownArrow"}, {"Escape", "UIKeyInputEscape"}, {"Space", "space"},
    {"Return", "return"}, {"Tab", "tab"}, {"Backspace", "backspace"}, {"BackQuote", "`"}};

// Edits (insertions, deletions, substitutions) between two names, letter case ignored.
size_t NameDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
    {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The refusal of a key name: the named keys nearest to it (those it begins, else those a few
// edits away), or all of them when none is near.
std::string UnknownKey(const std::string& name)
{
    size_t best = std::string::npos;
    std::string nearest;
    for (const auto& [key, input] : kNamedKeys)
    {
        const std::string named = key;
        const bool begins = name.size() >= 2 && name.size() < named.size() && NameDistance(name, named.substr(0, name.size())) == 0;
        const size_t distance = begins ? 0 : NameDistance(name, named);
        if (distance < best)
        {
            best = distance;
            nearest = key;
        }
        else if (distance == best)
            nearest += std::string(", ") + key;
    }
    if (best <= std::max<size_t>(2, name.size() / 3))
        return "unknown key '" + name + "' (the nearest: " + nearest + ")";
    std::string all;
    for (const auto& [key, input] : kNamedKeys)
        all += std::string(key) + ", ";
    return "unknown key '" + name + "' (the keys: " + all + "A-Z or one other character)";
}

const char* KeyInput(const std::string& name, std::string& single)
{
    for (const auto& [key, input] : kNamedKeys)
        if (name == key)
            return input;
    if (name.size() != 1 || static_cast<unsigned char>(name[0]) <= 0x20 || static_cast<unsigned char>(name[0]) >= 0x7F)
        return nullptr;
    // Key codes of letters are the lower-case characters.
    single = std::string(1, name[0] >= 'A' && name[0] <= 'Z' ? char(name[0] - 'A' + 'a') : name[0]);
    return single.c_str();
}

class Compiler
{
public:
    Compiler(const std::string& fileName, const BuildInfo& info, const Screen& screen) : m_File(fileName), m_Info(info), m_Screen(screen)
    {
        m_Context.build = &info;
        // Origins are single words of the expectation file.
        const size_t slash = fileName.rfind('/');
        m_Origin = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
        for (char& c : m_Origin)
            if (c == ' ' || c == '\t' || c == '#' || c == '"')
                c = '_';
    }

    CompileResult Run(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            ++m_Line;
            m_Problem.clear();
            Statement(line);
            if (!m_Problem.empty())
                m_Result.errors.push_back(m_File + ":" + std::to_string(m_Line) + ": " + m_Problem);
        }
        for (const auto& [name, line] : m_FrameNames)
            if (std::find(m_Captures.begin(), m_Captures.end(), name) == m_Captures.end())
                m_Result.errors.push_back(m_File + ":" + std::to_string(line) + ": no line captures the frame '" + name + "'");
        m_Result.ok = m_Result.errors.empty();
        if (!m_Result.ok)
            return m_Result;
        std::stable_sort(m_Events.begin(), m_Events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
        m_Result.script = "# Compiled from " + m_File + " by kestu-playc.\n";
        for (const Event& event : m_Events)
            m_Result.script += "at " + Seconds(event.time) + " " + event.command + "\n";
        m_Result.expectations = "# Expectations of " + m_File + ", compiled by kestu-playc.\n";
        if (m_Context.rate > 0)
            m_Result.expectations += "rate " + std::to_string(m_Context.rate) + "\n";
        for (const Expectation& expectation : m_Expectations)
            m_Result.expectations += "expect " + expectation.origin + " " + FormatExpectation(expectation) + "\n";
        return m_Result;
    }

private:
    static std::string Seconds(double time)
    {
        // Steps of 0.05 s add up with rounding errors the script need not carry.
        char text[32];
        std::snprintf(text, sizeof(text), "%.6f", time);
        std::string result = text;
        while (result.back() == '0')
            result.pop_back();
        if (result.back() == '.')
            result.pop_back();
        return result;
    }

    static std::string Coordinate(double value)
    {
        return Seconds(value);
    }

    bool Ok() const { return m_Problem.empty(); }
    bool Done() const { return m_At >= m_Tokens.size(); }
    bool Peek(const char* word) const { return !Done() && !m_Tokens[m_At].quoted && m_Tokens[m_At].text == word; }

    void Fail(const std::string& problem)
    {
        if (m_Problem.empty())
            m_Problem = problem;
    }

    std::string Word(const std::string& wanted)
    {
        if (!Ok())
            return std::string();
        if (Done())
        {
            Fail("expected " + wanted + " at the end of the line");
            return std::string();
        }
        const Token& token = m_Tokens[m_At++];
        if (token.quoted)
            Fail("expected " + wanted + ", not the quoted text " + Quote(token.text));
        return token.text;
    }

    double Number(const std::string& wanted, double minimum, double maximum, bool aboveMinimum = false)
    {
        const std::string text = Word(wanted);
        double value = 0.0;
        if (!Ok())
            return 0.0;
        if (!ParseDecimal(text, value))
            Fail("\"" + text + "\" is not a finite number (" + wanted + ")");
        else if (value < minimum || value > maximum || (aboveMinimum && value == minimum))
            Fail(text + " is out of range for " + wanted + " (" + (aboveMinimum ? "above " : "") + FormatNumber(minimum) + " to " + FormatNumber(maximum) + ")");
        return value;
    }

    int64_t Whole(const std::string& wanted, int64_t minimum, int64_t maximum)
    {
        const std::string text = Word(wanted);
        int64_t value = 0;
        if (Ok() && !ParseWhole(text, minimum, maximum, value))
            Fail("\"" + text + "\" is not a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + " (" + wanted + ")");
        return value;
    }

    void End()
    {
        if (Ok() && !Done())
            Fail("unexpected \"" + m_Tokens[m_At].text + "\"");
    }

    void Statement(const std::string& line)
    {
        if (!Tokenize(line, m_Tokens, m_Problem) || m_Tokens.empty())
            return;
        m_At = 0;
        if (m_Tokens[0].quoted)
        {
            Fail("a line starts with a statement, not a quoted text");
            return;
        }
        const std::string statement = m_Tokens[m_At++].text;
        if (statement == "rate")
            Rate();
        else if (statement == "tempo")
            Tempo();
        else if (statement == "scene")
            SceneStatement();
        else if (statement == "screen")
            ScreenStatement();
        else if (statement == "at")
            At();
        else if (statement == "expect")
            ExpectStatement();
        else
            Fail("unknown statement \"" + statement + "\" (rate, tempo, screen, scene, at or expect)");
    }

    void Rate()
    {
        const int64_t rate = Whole("a rate in Hz", 1000, 384000);
        End();
        if (!Ok())
            return;
        if (m_Context.rate > 0)
            Fail("the rate is declared twice");
        else if (m_Info.sampleRate > 0 && rate != m_Info.sampleRate)
            Fail("the rate " + std::to_string(rate) + " Hz is not the build's output rate " + std::to_string(m_Info.sampleRate) + " Hz");
        else
            m_Context.rate = rate;
    }

    void Tempo()
    {
        const double bpm = Number("a tempo in beats a minute", 0.0, 1000.0, true);
        const int64_t beats = Whole("a number of beats a bar", 1, 64);
        std::string clock;
        if (Ok() && !Done())
            clock = Word("a clock's name");
        End();
        if (!Ok())
            return;
        if (m_Context.bpm > 0.0)
        {
            Fail("the tempo is declared twice");
            return;
        }
        std::string known;
        bool matched = m_Info.clocks.empty() && clock.empty();
        bool named = false;
        for (const ManifestClock& c : m_Info.clocks)
        {
            known += (known.empty() ? "" : ", ") + c.name + ": " + FormatNumber(c.bpm) + " bpm, " + FormatNumber(c.beatsPerBar) + " beats a bar";
            if (!clock.empty() && c.name != clock)
                continue;
            named = true;
            matched = matched || (c.bpm == bpm && c.beatsPerBar == double(beats));
        }
        if (!clock.empty() && !named)
            Fail("unknown clock '" + clock + "'" + (known.empty() ? std::string(" (the build has none)") : " (the build has " + known + ")"));
        else if (!matched)
            Fail("the tempo " + FormatNumber(bpm) + " bpm, " + std::to_string(beats) + " beats a bar is not the build's (" + known + ")");
        else
        {
            m_Context.bpm = bpm;
            m_Context.beatsPerBar = double(beats);
        }
    }

    void SceneStatement()
    {
        const std::string name = Word("a scene's name");
        End();
        if (!Ok())
            return;
        for (const PlaceScene& scene : m_Info.places)
        {
            if (scene.name == name)
            {
                m_Scene = &scene;
                return;
            }
        }
        if (std::find(m_Info.scenes.begin(), m_Info.scenes.end(), name) != m_Info.scenes.end())
            Fail("the scene '" + name + "' has no play map");
        else
            Fail("unknown scene '" + name + "'");
    }

    double BeatSeconds(const std::string& unit)
    {
        if (m_Context.bpm <= 0.0)
        {
            Fail("\"" + unit + "\" needs the tempo (\"tempo <bpm> <beats a bar>\" before this line)");
            return 0.0;
        }
        return 60.0 / m_Context.bpm;
    }

    double Time()
    {
        double time = 0.0;
        if (Peek("bar"))
        {
            ++m_At;
            const int64_t bar = Whole("a bar from 1", 1, 1000000);
            const double beat = BeatSeconds("bar");
            int64_t beatInBar = 1;
            if (Ok() && Peek("beat"))
            {
                ++m_At;
                beatInBar = Whole("a beat of the bar from 1", 1, int64_t(m_Context.beatsPerBar));
            }
            time = (double(bar - 1) * m_Context.beatsPerBar + double(beatInBar - 1)) * beat;
        }
        else if (Peek("beat"))
        {
            ++m_At;
            const int64_t beat = Whole("a beat from 1", 1, 100000000);
            time = double(beat - 1) * BeatSeconds("beat");
        }
        else
            time = Number("a time in seconds", 0.0, kMaxTime);
        while (Ok() && (Peek("+") || Peek("-")))
        {
            const bool add = m_Tokens[m_At++].text == "+";
            double amount = Number("an offset", 0.0, kMaxTime);
            if (Ok() && (Peek("s") || Peek("beats") || Peek("bars")))
            {
                const std::string unit = m_Tokens[m_At++].text;
                if (unit != "s")
                    amount *= BeatSeconds(unit) * (unit == "bars" ? m_Context.beatsPerBar : 1.0);
            }
            time += add ? amount : -amount;
        }
        if (Ok() && !(time >= 0.0 && time <= kMaxTime))
            Fail("the time " + FormatNumber(time) + " s is outside 0 to " + FormatNumber(kMaxTime) + " s");
        return time;
    }

    Point Place()
    {
        Point point;
        const std::string text = Word("a place");
        if (!Ok())
            return point;
        std::string space = "screen";
        std::string coordinates = text;
        const size_t colon = text.find(':');
        if (colon != std::string::npos)
        {
            space = text.substr(0, colon);
            coordinates = text.substr(colon + 1);
        }
        const size_t comma = coordinates.find(',');
        double x = 0.0, y = 0.0;
        std::string label = space == "screen" ? "(" + coordinates + ")" : text;
        const PlacePoint* canvas = nullptr;
        if (comma != std::string::npos)
        {
            if (!ParseDecimal(coordinates.substr(0, comma), x) || !ParseDecimal(coordinates.substr(comma + 1), y))
            {
                Fail("\"" + text + "\" is not a point of finite numbers");
                return point;
            }
            if (space != "screen" && space != "world" && space != "viewport")
            {
                Fail("unknown space '" + space + "' (world, viewport or screen points)");
                return point;
            }
        }
        else
        {
            if (m_Scene == nullptr)
            {
                Fail("the place '" + text + "' is named before a scene (\"scene <name>\")");
                return point;
            }
            const auto found = std::find_if(m_Scene->points.begin(), m_Scene->points.end(), [&](const PlacePoint& p) { return p.name == text; });
            if (found == m_Scene->points.end())
            {
                Fail("unknown place '" + text + "' in the scene '" + m_Scene->name + "'");
                return point;
            }
            space = found->space;
            x = found->x;
            y = found->y;
            label = "'" + text + "'";
            canvas = &*found;
        }
        if (space == "world")
        {
            if (m_Scene == nullptr || !m_Scene->hasCamera)
            {
                Fail("the world point " + label + " needs a scene whose play map has a camera");
                return point;
            }
            const ScreenPoint on = WorldToScreen(*m_Scene, m_Screen, x, y);
            point = {on.x, on.y};
        }
        else if (space == "viewport")
        {
            point.x = x * m_Screen.width;
            point.y = y * m_Screen.height;
        }
        else if (space == "canvas")
        {
            const ScreenPoint on = CanvasToScreen(*canvas, m_Screen);
            point = {on.x, on.y};
        }
        else
        {
            RawPoint(label);
            if (!Ok())
                return point;
            point = {x, y};
        }
        if (!(point.x >= 0.0 && point.x <= m_Screen.width && point.y >= 0.0 && point.y <= m_Screen.height))
            Fail("the place " + label + " lies outside the " + FormatNumber(m_Screen.width) + " x " + FormatNumber(m_Screen.height) + " screen, at (" +
                 FormatNumber(point.x) + ", " + FormatNumber(point.y) + ")");
        return point;
    }

    // Screen points are points of one screen: the script declares it ("screen <w>x<h>"), and a
    // script declared for another screen is refused at its declaration.
    void RawPoint(const std::string& label)
    {
        if (m_DeclaredLine == 0)
            Fail("the place " + label + " is a point of one screen: declare the screen the script's points are for (\"screen " +
                 FormatNumber(m_Screen.width) + "x" + FormatNumber(m_Screen.height) + "\") before it, or name a canvas or world place of the play map");
    }

    void ScreenStatement()
    {
        const std::string text = Word("a screen <width>x<height>");
        End();
        Screen declared;
        if (Ok() && (!ParseScreen(text, declared) || text.find('@') != std::string::npos))
            Fail("\"" + text + "\" is not a screen <width>x<height> in points");
        else if (Ok() && m_DeclaredLine != 0)
            Fail("the screen is declared twice");
        if (!Ok())
            return;
        m_DeclaredLine = m_Line;
        if (declared.width != m_Screen.width || declared.height != m_Screen.height)
            Fail("the script's screen points are for the " + FormatNumber(declared.width) + " x " + FormatNumber(declared.height) +
                 " screen, not the " + FormatNumber(m_Screen.width) + " x " + FormatNumber(m_Screen.height) +
                 " one it is compiled for: name canvas or world places of the play map to play it on any screen");
    }

    void Add(double time, const std::string& command)
    {
        m_Events.push_back({time, m_Events.size(), command});
    }

    void Touch(double time, const char* phase, int64_t id, const Point& point)
    {
        Add(time, std::string("touch ") + phase + " " + std::to_string(id) + " " + Coordinate(point.x) + " " + Coordinate(point.y));
    }

    void Stroke(double time, const Point& from, const Point& to, double duration)
    {
        const int64_t id = ++m_Touches;
        const int steps = std::max(1, int(std::lround(duration / kMoveStep)));
        Touch(time, "began", id, from);
        for (int i = 1; i <= steps; ++i)
        {
            const double f = double(i) / double(steps);
            Touch(time + duration * f, "moved", id, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        // Lifted a step after the last move: a frame that both moves and ends a touch would hide
        // the move from code that reads the phase.
        Touch(time + duration + kMoveStep, "ended", id, to);
    }

    double Duration(const char* word, double fallback)
    {
        if (!Ok() || !Peek(word))
            return fallback;
        ++m_At;
        return Number(std::string("a duration in seconds after \"") + word + "\"", 0.0, 60.0, true);
    }

    void At()
    {
        const double time = Time();
        // A line whose time is refused (out of order or malformed) is read on, so that what it
        // declares (a capture) is known to the lines after it; the time is its mistake.
        std::string refused = m_Problem;
        if (refused.empty() && time < m_LastTime)
            refused = "the time " + FormatNumber(time) + " s is before the previous line's " + FormatNumber(m_LastTime) + " s";
        m_Problem.clear();
        Action(time);
        if (!refused.empty())
            m_Problem = refused;
        else if (Ok())
            m_LastTime = time;
    }

    void Action(double time)
    {
        const std::string action = Word("an action");
        if (!Ok())
            return;
        if (action == "tap")
        {
            const Point point = Place();
            const double duration = Duration("for", kTapSeconds);
            End();
            if (!Ok())
                return;
            const int64_t id = ++m_Touches;
            Touch(time, "began", id, point);
            Touch(time + duration, "ended", id, point);
        }
        else if (action == "drag")
        {
            const Point from = Place();
            if (Ok() && !Peek("to"))
                Fail("expected \"to <place>\"");
            else
                ++m_At;
            const Point to = Place();
            const double duration = Duration("over", 0.2);
            End();
            if (Ok())
                Stroke(time, from, to, duration);
        }
        else if (action == "swipe")
        {
            const Point from = Place();
            const std::string direction = Word("up, down, left or right");
            const double distance = Number("a distance in points", 0.0, 10000.0, true);
            const double duration = Duration("over", 0.1);
            End();
            if (!Ok())
                return;
            Point to = from;
            if (direction == "up")
                to.y -= distance;
            else if (direction == "down")
                to.y += distance;
            else if (direction == "left")
                to.x -= distance;
            else if (direction == "right")
                to.x += distance;
            else
            {
                Fail("unknown direction \"" + direction + "\" (up, down, left or right)");
                return;
            }
            if (!(to.x >= 0.0 && to.x <= m_Screen.width && to.y >= 0.0 && to.y <= m_Screen.height))
            {
                Fail("the swipe ends outside the screen, at (" + FormatNumber(to.x) + ", " + FormatNumber(to.y) + ")");
                return;
            }
            Stroke(time, from, to, duration);
        }
        else if (action == "key")
        {
            const std::string name = Word("a key's name");
            End();
            std::string single;
            const char* input = Ok() ? KeyInput(name, single) : nullptr;
            if (Ok() && input == nullptr)
                Fail(UnknownKey(name));
            if (Ok())
                Add(time, std::string("key ") + input);
        }
        else if (action == "capture")
        {
            const std::string name = Word("a capture's name");
            if (Ok() && !IsCaptureName(name))
                Fail("a capture's name is letters, digits, '-' and '_'");
            else if (Ok() && std::find(m_Captures.begin(), m_Captures.end(), name) != m_Captures.end())
                Fail("the frame '" + name + "' is captured twice");
            else if (Ok())
                m_Captures.push_back(name); // declared even when the rest of the line is refused
            End();
            if (Ok())
            {
                Add(time, "capture frames/" + name + ".png");
                Expectation opaque;
                opaque.origin = m_Origin + ":" + std::to_string(m_Line);
                opaque.kind = Expectation::Kind::FrameOpaque;
                opaque.path = name;
                m_Expectations.push_back(opaque);
            }
        }
        else if (action == "resign" || action == "activate" || action == "quit")
        {
            End();
            if (Ok())
                Add(time, action);
        }
        else
            Fail("unknown action \"" + action + "\" (tap, drag, swipe, key, capture, resign, activate or quit)");
    }

    // "frame <name> <place> is <r>,<g>,<b> [within <n>]" or "frame <name> differs <name>".
    void FrameExpectation(Expectation& expectation)
    {
        m_At = 2;
        expectation.path = Word("a capture's name");
        if (Ok() && Peek("differs"))
        {
            ++m_At;
            expectation.kind = Expectation::Kind::FramesDiffer;
            expectation.patterns.push_back(Word("a capture's name"));
        }
        else
        {
            const Point point = Place();
            if (Ok() && !Peek("is"))
                Fail("expected \"is <r>,<g>,<b>\"");
            ++m_At;
            const std::string colour = Word("a colour \"r,g,b\"");
            int64_t channels[3] = {0, 0, 0};
            size_t start = 0;
            for (int i = 0; i < 3 && Ok(); ++i)
            {
                const size_t comma = i < 2 ? colour.find(',', start) : colour.size();
                if (comma == std::string::npos || !ParseWhole(colour.substr(start, comma - start), 0, 255, channels[i]) || (i == 2 && colour.find(',', start) != std::string::npos))
                    Fail("\"" + colour + "\" is not a colour of three whole numbers from 0 to 255");
                start = comma + 1;
            }
            expectation.kind = Expectation::Kind::FramePixel;
            expectation.within = 16;
            if (Ok() && Peek("within"))
            {
                ++m_At;
                expectation.within = Whole("a tolerance a channel", 0, 255);
            }
            // The pixel whose square holds the point, at the screen's scale.
            expectation.x = int64_t(std::floor(point.x * m_Screen.scale));
            expectation.y = int64_t(std::floor(point.y * m_Screen.scale));
            for (int i = 0; i < 3; ++i)
                expectation.colour[i] = channels[i];
        }
        End();
        m_FrameNames.push_back({expectation.path, m_Line});
        if (expectation.kind == Expectation::Kind::FramesDiffer && !expectation.patterns.empty() && expectation.patterns[0] != expectation.path)
            m_FrameNames.push_back({expectation.patterns[0], m_Line});
        if (Ok())
            m_Expectations.push_back(expectation);
    }

    void ExpectStatement()
    {
        Expectation expectation;
        expectation.origin = m_Origin + ":" + std::to_string(m_Line);
        if (m_Tokens.size() > 1 && !m_Tokens[1].quoted && m_Tokens[1].text == "frame")
        {
            FrameExpectation(expectation);
            return;
        }
        std::string problem;
        if (!ParseExpectation(m_Tokens, 1, m_Context, expectation, problem))
            Fail(problem);
        else
            m_Expectations.push_back(expectation);
    }

    const std::string m_File;
    std::string m_Origin;
    const BuildInfo& m_Info;
    const Screen m_Screen;
    ExpectContext m_Context;
    const PlaceScene* m_Scene = nullptr;
    CompileResult m_Result;
    std::vector<Event> m_Events;
    std::vector<Expectation> m_Expectations;
    std::vector<Token> m_Tokens;
    size_t m_At = 0;
    int32_t m_Line = 0;
    std::string m_Problem;
    double m_LastTime = 0.0;
    // The line of the "screen" statement (0: none).
    int32_t m_DeclaredLine = 0;
    int64_t m_Touches = 0;
    std::vector<std::string> m_Captures;
    std::vector<std::pair<std::string, int32_t>> m_FrameNames;
};
}

bool ParseScreen(const std::string& text, Screen& screen)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const size_t at = text.find('@', x);
    int64_t width = 0, height = 0;
    if (!ParseWhole(text.substr(0, x), 1, 100000, width) || !ParseWhole(text.substr(x + 1, at == std::string::npos ? std::string::npos : at - x - 1), 1, 100000, height))
        return false;
    double scale = 1.0;
    if (at != std::string::npos && (!ParseDecimal(text.substr(at + 1), scale) || !(scale > 0.0) || scale > 16.0))
        return false;
    screen.width = double(width);
    screen.height = double(height);
    screen.scale = scale;
    return true;
}

ScreenPoint WorldToScreen(const PlaceScene& scene, const Screen& screen, double x, double y)
{
    // The orthographic camera shows 2 x size units over the view's height, the size widened on a
    // view narrower than the minimum aspect.
    const double aspect = screen.width / screen.height;
    const double size = scene.minAspect > aspect ? scene.orthographicSize * scene.minAspect / aspect : scene.orthographicSize;
    const double scale = screen.height / (2.0 * size);
    return {screen.width / 2.0 + (x - scene.cameraX) * scale, screen.height / 2.0 - (y - scene.cameraY) * scale};
}

ScreenPoint CanvasToScreen(const PlacePoint& point, const Screen& screen)
{
    // The canvas's pixels a canvas unit, from the screen's pixels.
    const double pixelsWide = screen.width * screen.scale;
    const double pixelsHigh = screen.height * screen.scale;
    const PlayMapCanvasScaler& scaler = point.scaler;
    double factor = scaler.scaleFactor;
    if (scaler.mode == 1)
    {
        const double wide = pixelsWide / scaler.referenceWidth;
        const double high = pixelsHigh / scaler.referenceHeight;
        const double match = std::clamp(scaler.matchWidthOrHeight, 0.0, 1.0);
        factor = scaler.screenMatchMode == 1 ? std::min(wide, high)
                 : scaler.screenMatchMode == 2 ? std::max(wide, high)
                                                : std::exp2(std::log2(wide) + (std::log2(high) - std::log2(wide)) * match);
    }
    // Each rect within its parent's, in canvas units from the canvas's bottom-left corner.
    double x = 0.0, y = 0.0, w = pixelsWide / factor, h = pixelsHigh / factor;
    for (const PlayMapCanvasRect& rect : point.rects)
    {
        const double anchorMinX = x + rect.anchorMin[0] * w, anchorMinY = y + rect.anchorMin[1] * h;
        const double anchorMaxX = x + rect.anchorMax[0] * w, anchorMaxY = y + rect.anchorMax[1] * h;
        const double width = anchorMaxX - anchorMinX + rect.sizeDelta[0];
        const double height = anchorMaxY - anchorMinY + rect.sizeDelta[1];
        const double pivotX = anchorMinX + (anchorMaxX - anchorMinX) * rect.pivot[0] + rect.anchoredPosition[0];
        const double pivotY = anchorMinY + (anchorMaxY - anchorMinY) * rect.pivot[1] + rect.anchoredPosition[1];
        x = pivotX - rect.pivot[0] * width;
        y = pivotY - rect.pivot[1] * height;
        w = width;
        h = height;
    }
    const double canvasX = x + point.x * w;
    const double canvasY = y + point.y * h;
    return {canvasX * factor / screen.scale, screen.height - canvasY * factor / screen.scale};
}

CompileResult CompilePlay(const std::string& text, const std::string& fileName, const BuildInfo& info, const Screen& screen)
{
    return Compiler(fileName, info, screen).Run(text);
}
}
