// kestu-playc: compiles a play script (".play", the format heads PlayCompiler.cpp) into the
// simulator's script and the expectations kestu-playcheck holds the run to.
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "Tools/Common/ToolUsage.h"
#include "Tools/PlayScript/PlayScript.h"

namespace
{
const char kUsage[] = "<script.play> --data <data folder> --screen <width>x<height>[@<scale>] --out <script.kits> [--expect <file>]";
const char kDetails[] =
    "The data folder holds the build's content-manifest.json and playmap.json; the screen is the player's\n"
    "--kits-screen, in points. The expectations go to --expect (default: the output with \".expect\" in place\n"
    "of its extension). Errors are printed as <file>:<line>: <message>.\n"
    "Exit status: 0 when the script compiled, 1 when it or the build's files were refused, 2 for a wrong command line";
constexpr size_t kMaxFile = 16u << 20;

bool ReadFile(const std::string& path, std::string& text)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || size_t(status.st_size) > kMaxFile)
        return false;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return file.good() || file.eof();
}

bool WriteFile(const std::string& path, const std::string& text)
{
    // Into place by rename: a refused or failed write leaves no half script behind.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written)
        std::remove(temporary.c_str());
    return written;
}
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kUsage, kDetails);
    std::string input, data, screenText, out, expect;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        std::string* value = argument == "--data" ? &data : argument == "--screen" ? &screenText : argument == "--out" ? &out : argument == "--expect" ? &expect : nullptr;
        if (value != nullptr)
        {
            if (i + 1 >= argc)
                return ToolUsageError(argv[0], kUsage, "'%s' needs a value", argv[i]);
            *value = argv[++i];
        }
        else if (argument.rfind("--", 0) == 0)
            return ToolUsageError(argv[0], kUsage, "unknown argument '%s'", argv[i]);
        else if (input.empty())
            input = argument;
        else
            return ToolUsageError(argv[0], kUsage, "unexpected argument '%s'", argv[i]);
    }
    if (input.empty() || data.empty() || screenText.empty() || out.empty())
        return ToolUsageError(argv[0], kUsage, "the script, --data, --screen and --out are needed");
    playscript::Screen screen;
    if (!playscript::ParseScreen(screenText, screen))
        return ToolUsageError(argv[0], kUsage, "'%s' is not a screen <width>x<height>[@<scale>]", screenText.c_str());
    if (expect.empty())
    {
        const size_t dot = out.rfind('.');
        expect = (dot == std::string::npos || out.find('/', dot) != std::string::npos ? out : out.substr(0, dot)) + ".expect";
    }

    playscript::BuildInfo info;
    std::string text, error;
    const std::string manifest = data + "/content-manifest.json";
    const std::string playMap = data + "/playmap.json";
    if (!ReadFile(manifest, text))
        error = "cannot read '" + manifest + "'";
    else if (playscript::ReadManifest(text, manifest, info, error))
    {
        if (!ReadFile(playMap, text))
            error = "cannot read '" + playMap + "'";
        else
            playscript::ReadPlayMap(text, playMap, info, error);
    }
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!ReadFile(input, text))
    {
        std::fprintf(stderr, "cannot read '%s' (missing, not a file or over 16 MiB)\n", input.c_str());
        return 1;
    }
    const playscript::CompileResult result = playscript::CompilePlay(text, input, info, screen);
    for (const std::string& line : result.errors)
        std::fprintf(stderr, "%s\n", line.c_str());
    if (!result.ok)
        return 1;
    if (!WriteFile(out, result.script) || !WriteFile(expect, result.expectations))
    {
        std::fprintf(stderr, "cannot write '%s' or '%s'\n", out.c_str(), expect.c_str());
        return 1;
    }
    return 0;
}
