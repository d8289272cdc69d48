// The standard folders of the application, inside its home folder (the simulator's
// $KITS_HOME): Documents (9), Library (5) and Library/Caches (13) of the user domain (1). A
// folder is created when it is first asked for, as the system keeps them in place for an
// installed application.
#pragma once
#include "Kits/Foundation/NSCollections.h"

enum NSSearchPathDirectory : NSUInteger
{
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
};

enum NSSearchPathDomainMask : NSUInteger
{
    NSUserDomainMask = 1,
};

// The folders of that kind in the domains; empty for other kinds and domains. Without tilde
// expansion the home folder is written "~".
kits::Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, NSUInteger domainMask, bool expandTilde);
kits::Ref<NSString> NSHomeDirectory();
kits::Ref<NSString> NSTemporaryDirectory();

namespace kits
{
// Creates the folder and its missing parents (mkdir -p); existing folders are fine.
void MakeFolders(const std::string& path);
}
