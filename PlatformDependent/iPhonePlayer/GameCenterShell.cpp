// The shell's side of the Game Center screens: they go over the key window's root view
// controller (the shell's root controller once it made its window key) and take the focus.
#include "Modules/GameCenter/GameCenterShell.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIView.h"
#include "Kits/UIKit/UIViewController.h"
#include "Runtime/Application/PlayerInitEngine.h"

UIViewController* GetGameCenterRootViewController()
{
    UIWindow* window = UIApplication::sharedApplication()->keyWindow();
    return window != nullptr ? window->rootViewController() : nullptr;
}

void SetGameCenterPlayerFocus(bool focus)
{
    SetPlayerFocus(focus);
}
