// What the Game Center screens need of the shell, answered by the platform layer: the view
// controller they are presented on, and the player's focus while one is up. Main thread.
#pragma once

class UIViewController;

// Null while the shell has no window.
UIViewController* GetGameCenterRootViewController();
void SetGameCenterPlayerFocus(bool focus);
