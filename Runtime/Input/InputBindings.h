// The internal calls bound to the input, screen and time managers.
#pragma once

// KestuEngine.Input: keys, mouse buttons, axes, touches, the mouse and the text composition.
void RegisterInputBindings();
// KestuEngine.Screen and KestuEngine.Cursor.
void RegisterScreenBindings();
// KestuEngine.Time, and the application's quit, play and frame-rate state.
void RegisterTimeBindings();
