// Stand-in for the platform's backup exclusion of files: a mark in the extended attribute
// "com.apple.MobileBackup" (in the user namespace on this system), one byte of value 1.
#pragma once

namespace Foundation
{
constexpr const char* kBackupExclusionAttribute = "user.com.apple.MobileBackup";

// Sets (exclude) or removes the mark; removing a mark that is not there succeeds. True when
// the system call succeeded.
bool SetExcludedFromBackup(const char* path, bool exclude);
}
