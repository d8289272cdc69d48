// prefs_roundtrip_tool write | read: stores a set of player preferences and synchronises them,
// or reads them back and checks them (exit status 0 when every value came back). Run the two
// in separate processes with the same KITS_HOME to see the preferences survive the process.
#include <cstdio>
#include <cstring>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Tools/Common/ToolUsage.h"

namespace
{
int Write()
{
    PlayerPrefs::SetInt("roundtrip int", -42);
    PlayerPrefs::SetFloat("roundtrip float", 0.1f);
    PlayerPrefs::SetString("roundtrip string", "caf\xC3\xA9");
    PlayerPrefs::SetInt("roundtrip@key", 7);
    PlayerPrefs::Sync();
    printf("written\n");
    return 0;
}

int Read()
{
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        printf("%s %s\n", ok ? "ok" : "MISMATCH", what);
        failures += ok ? 0 : 1;
    };
    check(PlayerPrefs::GetInt("roundtrip int", 0) == -42, "int");
    check(PlayerPrefs::GetFloat("roundtrip float", 0.0f) == 0.1f, "float");
    check(strcmp(PlayerPrefs::GetString("roundtrip string", "").c_str(), "caf\xC3\xA9") == 0, "string");
    check(PlayerPrefs::GetInt("roundtrip_key", 0) == 7, "key with '@'");
    check(PlayerPrefs::GetFloat("roundtrip int", 5.0f) == 5.0f, "int read as float gives the default");
    return failures == 0 ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], "write|read");
    if (argc < 2)
        return ToolUsageError(argv[0], "write|read", "the step (write or read) is missing");
    if (argc > 2)
        return ToolUsageError(argv[0], "write|read", "unexpected argument '%s'", argv[2]);
    if (strcmp(argv[1], "write") != 0 && strcmp(argv[1], "read") != 0)
        return ToolUsageError(argv[0], "write|read", "unknown step '%s'", argv[1]);
    RuntimeInitialize();
    const int status = strcmp(argv[1], "write") == 0 ? Write() : Read();
    RuntimeCleanup();
    return status;
}
