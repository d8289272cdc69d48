// kestu-playcheck: holds a headless run (its log, the audio kit's channel trace and WAV, the files
// it saved) to the expectations kestu-playc compiled; one line per expectation, then the counts.
#include <sys/stat.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include "Tools/Common/ToolUsage.h"
#include "Tools/PlayScript/PlayScript.h"

namespace
{
const char kUsage[] = "<expectations> --log <file>... [--trace <channel trace>] [--wav <mix.wav>] [--files <folder>] [--frames <folder>]";
const char kDetails[] =
    "Prints \"pass ...\" or \"FAIL ...\" for each expectation, then \"N passed, N failed\". The log is the player's\n"
    "output; the trace and the mix are what KESTU_FMOD_TRACE and KESTU_FMOD_WAV (with KESTU_FMOD_WAV_MONO=1)\n"
    "wrote; saved files are named from --files, captured frames (\"<name>.png\") from --frames.\n"
    "Exit status: 0 when every expectation passed, 1 when one failed or an input could not be read, 2 for a wrong command line";
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kUsage, kDetails);
    std::string expectations;
    playscript::CheckInputs inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--log" || argument == "--trace" || argument == "--wav" || argument == "--files" || argument == "--frames")
        {
            if (i + 1 >= argc)
                return ToolUsageError(argv[0], kUsage, "'%s' needs a value", argv[i]);
            const std::string value = argv[++i];
            if (argument == "--log")
                inputs.logs.push_back(value);
            else if (argument == "--frames")
                inputs.framesFolder = value;
            else
                (argument == "--trace" ? inputs.trace : argument == "--wav" ? inputs.wav : inputs.filesFolder) = value;
        }
        else if (argument.rfind("--", 0) == 0)
            return ToolUsageError(argv[0], kUsage, "unknown argument '%s'", argv[i]);
        else if (expectations.empty())
            expectations = argument;
        else
            return ToolUsageError(argv[0], kUsage, "unexpected argument '%s'", argv[i]);
    }
    if (expectations.empty() || inputs.logs.empty())
        return ToolUsageError(argv[0], kUsage, "the expectations and --log are needed");
    struct stat status;
    std::string text;
    if (stat(expectations.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size < (16 << 20))
    {
        std::ifstream file(expectations, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        text = bytes.str();
    }
    else
    {
        std::fprintf(stderr, "error: cannot read the expectations '%s'\n", expectations.c_str());
        return 1;
    }
    const playscript::CheckResult result = playscript::CheckRun(text, expectations, inputs);
    for (const std::string& error : result.errors)
        std::fprintf(stderr, "error: %s\n", error.c_str());
    if (!result.errors.empty())
        return 1;
    for (const std::string& line : result.lines)
        std::printf("%s\n", line.c_str());
    return result.failed == 0 ? 0 : 1;
}
