#include "Classes/Kestu/AVKitVideoPlayback.h"

namespace
{
bool s_MovieShowing = false;
int s_MovieTryResumes = 0;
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
