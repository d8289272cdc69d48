// The shell's first engine call: banner, boot configuration, command line, runtime set-up.
#pragma once

// Loads "<application folder>/Data/boot.config" with the arguments after argv[0], parses the
// command line, then calls RuntimeInitialize.
void InitializeEngineRuntime(int argc, const char* const* argv);

// The boot-configuration steps alone (tools use them): loads the file at bootConfigPath with
// the arguments after argv[0]; a missing file gives the warning "no boot config - using default
// values" and the arguments alone. Then ParseCommandLine with the full argc and argv.
void LoadBootConfigAndCommandLine(const char* bootConfigPath, int argc, const char* const* argv);
