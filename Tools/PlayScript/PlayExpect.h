// What the compiler and the checker share: the tokens of a line, checked numbers, and the
// expectations with their one parser (the ".play" forms resolve names and units against the
// build; the expectation file's forms are the resolved ones) and printer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/PlayScript/PlayScript.h"

namespace playscript
{
struct Token
{
    std::string text;
    bool quoted = false;
};

// Words and "quoted texts" (\" and \\ inside); '#' outside quotes ends the line. False, with the
// problem, for an unclosed quote, a control character or a line over kMaxLineLength.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& problem);
std::string Quote(const std::string& text);

// A finite decimal number (no hexadecimal, "inf" or "nan") / a whole number in [minimum, maximum].
bool ParseDecimal(const std::string& text, double& value);
bool ParseWhole(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value);
// The shortest text that reads back as the same double.
std::string FormatNumber(double value);

// The traced event a reference or an expectation names: its name, a glob its arguments match
// whole (empty: any) and which of the matching lines (1 the first; "@<k>" in the text).
struct EventSelector
{
    std::string name;
    std::string arguments;
    bool hasArguments = false;
    int64_t occurrence = 1;
};

struct ClipRef
{
    std::string name;
    std::string file;
    uint64_t offset = 0;
};

// A DSP sample: a number, a traced event's sample, the first grid boundary (of gridSeconds of
// game time) after a traced event, or the k-th start or end of a clip's channel; plus samples.
struct SampleRef
{
    enum class Base
    {
        Sample,
        Event,
        Grid,
        ClipStart,
        ClipEnd,
    };
    Base base = Base::Sample;
    int64_t sample = 0;
    EventSelector event;
    double gridSeconds = 0.0;
    ClipRef clip;
    int64_t occurrence = 1;
    int64_t offset = 0;
};

// An onset's default level: a sample of the mix louder than this is no longer silence.
constexpr double kOnsetLevel = 0.001;

struct Expectation
{
    enum class Kind
    {
        Log,
        NoLog,
        Order,
        NoErrors,
        TraceAt,
        TraceTime,
        Channel,
        Wav,
        NoWav,
        Onset,
        File,
        FramePixel,
        FrameOpaque,
        FramesDiffer,
    };
    std::string origin; // "<file>:<line>"
    Kind kind = Kind::Log;
    std::vector<std::string> patterns; // Log, NoLog, Order, File (one)
    EventSelector event;               // TraceAt, TraceTime
    SampleRef at;                      // TraceAt, Channel, Wav, NoWav, Onset
    double time = 0.0;                 // TraceTime
    double tolerance = 0.0;            // TraceTime, Wav, NoWav; Onset: the level above silence
    int64_t within = 0;                // Channel, Onset: samples either side
    ClipRef clip;                      // Channel
    std::vector<double> values;        // Wav (cycled over the grid), NoWav (one)
    int64_t every = 0;                 // Wav: samples between values
    int64_t count = 1;                 // Wav: how many
    std::string path;                  // File; the frames: the capture's name (FramesDiffer: and patterns[0])
    int64_t x = 0, y = 0;              // FramePixel: the pixel from the top left
    int64_t colour[3] = {0, 0, 0};     // FramePixel: the mean of the 3 x 3 pixels around it, within "within"
};

// What units and names resolve against: the declared rate and tempo and, for ".play" text, the
// build (null for the expectation file, whose clips are "name@file:offset").
struct ExpectContext
{
    int64_t rate = 0;
    double bpm = 0.0;
    double beatsPerBar = 0.0;
    const BuildInfo* build = nullptr;
};

// A captured frame's name: 1 to 64 letters, digits, '-' and '_' (the file "<name>.png").
bool IsCaptureName(const std::string& name);

// tokens from "expect" on (tokens[0] is "expect"); false with the problem.
bool ParseExpectation(const std::vector<Token>& tokens, size_t first, const ExpectContext& context, Expectation& expectation, std::string& problem);
// The expectation file's form, without "expect" and the origin.
std::string FormatExpectation(const Expectation& expectation);
}
