// The shell's displays as the engine sees them: refresh rate and rendering size per screen.
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

int32_t GetMainScreenMaxFramesPerSecond()
{
    UIScreen* screen = UIScreen::mainScreen();
    return screen != nullptr ? int32_t(screen->maximumFramesPerSecond()) : 0;
}

void KestuDisplayManager_DisplayRenderingResolution(void* screenHandle, int32_t* width, int32_t* height)
{
    const UIScreen* screen = static_cast<const UIScreen*>(screenHandle);
    const CGRect bounds = screen != nullptr ? screen->bounds() : CGRect();
    const CGFloat scale = screen != nullptr ? screen->scale() : 1.0;
    if (width != nullptr)
        *width = int32_t(bounds.size.width * scale);
    if (height != nullptr)
        *height = int32_t(bounds.size.height * scale);
}

void DestroyDisplaysEngineSurfaces()
{
    // No display holds engine-side surfaces before the rendering surfaces exist.
}
