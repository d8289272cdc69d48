#include "Classes/Kestu/AVKitVideoPlayback.h"

namespace
{
bool s_MovieShowing = false;
int s_MovieTryResumes = 0;
const void* const kRegisteredMonoModuleTable[] = {nullptr};
}

namespace AVKitVideoPlayback
{
bool IsShowing()
{
    return s_MovieShowing;
}

void TryResume()
{
    ++s_MovieTryResumes;
}

void SetShowingForTests(bool showing)
{
    s_MovieShowing = showing;
    s_MovieTryResumes = 0;
}

int TryResumeCountForTests()
{
    return s_MovieTryResumes;
}
}

void RegisterModulesHook()
{
}

const void* RegisteredMonoModules()
{
    return kRegisteredMonoModuleTable;
}
