// The simulator's driver: it steps the application in the kits' clock and plays the user and
// the system: life-cycle events, touches, key commands, rotation, screens and alerts. Tests call
// it directly; a process started with --kits-script FILE and/or --kits-frames N runs it from
// UIApplicationMain's main loop.
//
// Input is queued like the system's and delivered on the next run-loop turn (or earlier when the
// application accepts input itself). Main thread only.
#pragma once
#include <string>
#include <vector>
#include "Kits/UIKit/UIAlertController.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UITouch.h"

namespace kits::sim
{
// Time: runs the main run loop for the seconds (input delivered on each turn), or for n
// refresh periods of the main screen.
void RunFor(double seconds);
void RunFrames(int32_t frames);
// Runs refresh periods until the application has noted that many more frames (NoteFrame,
// Kits/Sim/SimClock.h), for at most one second a frame.
void RunNotedFrames(int32_t frames);

// Life cycle (the application must have been launched).
void ResignActive();
void BecomeActive();
void EnterBackground();
void EnterForeground();
void MemoryWarning();
void Terminate();

// One touch of an injected event, at a point in the key window's points.
struct TouchInput
{
    int32_t identifier = 0;
    UITouchPhase phase = UITouchPhaseBegan;
    CGFloat x = 0;
    CGFloat y = 0;
    UITouchType type = UITouchTypeDirect;
    CGFloat force = 0;
};
// Queues one event in which these touches changed (several touches make one event). A touch
// keeps its UITouch object from began until ended or cancelled; a began of an identifier that
// is still down, or a move of one that is not, is ignored with a message.
void InjectTouches(const std::vector<TouchInput>& touches);
void TouchBegan(int32_t identifier, CGFloat x, CGFloat y);
void TouchMoved(int32_t identifier, CGFloat x, CGFloat y);
void TouchEnded(int32_t identifier, CGFloat x, CGFloat y);
void TouchCancelled(int32_t identifier, CGFloat x, CGFloat y);
// Touches down now (tests).
size_t ActiveTouchCount();

// Sends the key command of the first responder in the chain (from the first responder, else
// the key window's root view) that declares it; when none does, a text input that is first
// responder edits with the key (UIKeyboard.h). False when neither takes it.
bool KeyCommand(const char* input, UIKeyModifierFlags flags);

// Turns the device: UIDevice's orientation, then the interface when the application allows it.
void Rotate(UIDeviceOrientation orientation);
// "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight", "faceUp", "faceDown"
// (device orientations); 0 for an unknown name.
UIDeviceOrientation OrientationNamed(const char* name);

// Alerts on screen and tapping one of their actions by title.
std::vector<UIAlertController*> Alerts();
bool TapAlertAction(const char* title);

// Script: one command a line, "at <seconds> <command> <arguments>", times from the start of
// the script; '#' starts a comment. Commands: touch began|moved|ended|cancelled ID X Y, key
// INPUT [FLAGS], rotate ORIENTATION, resign, activate, background, foreground, memory,
// alert TITLE, capture FILE (the next presented frame is written as PNG to FILE, a relative path
// beside the script file), metaltexture LABEL (prints the first level of the live software Metal
// texture with that label, read back with getBytes), quit. A key's INPUT is one character, an input constant (UIKeyInputEscape ...)
// or one of space, tab, return, backspace, none (the empty input of a bare modifier); its FLAGS
// a number or modifier names joined by '+' (capslock, shift, control, alternate, command,
// numpad). The script's lines are checked first: the error names every bad line ("line <n>:
// <problem>", one a line) and nothing runs. Running plays the commands at their times and returns once the application has
// terminated (quit), or with a frame limit once the application has noted that many frames
// (commands timed later are not played, with a message), or else once the last command has run
// and the application has noted the settling frames after it.
struct ScriptCommand
{
    double time = 0;
    std::vector<std::string> words;
    int32_t line = 0;
};
struct ScriptRun
{
    int32_t frameLimit = 0;
    int32_t settleFrames = 0;
};
bool ParseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);
bool RunScript(const std::vector<ScriptCommand>& commands, const ScriptRun& run = ScriptRun());
bool RunScriptFile(const char* path, const ScriptRun& run = ScriptRun());
}
