#include "Kits/Sim/Driver/Simulator.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Metal/Metal.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIAlertController.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIDevice.h"
#include "Kits/UIKit/UIKeyboard.h"
#include "Kits/UIKit/UIScreen.h"

namespace kits::sim
{
namespace
{
// A touch's release queued with its press reaches the scripts one frame after it: two frames
// take in whatever the last command queued.
constexpr int32_t kScriptSettleFrames = 2;

struct TouchState
{
    std::map<int32_t, kits::Ref<UITouch>> active; // by identifier, in identifier order
    kits::Ref<UIEvent> event;
    bool wakePending = false;
};

TouchState& Touches()
{
    static TouchState* s_State = [] {
        AddResetHook([] {
            Touches().active.clear();
            Touches().event = nullptr;
            Touches().wakePending = false;
        });
        return new TouchState();
    }();
    return *s_State;
}

using Callback = void (UIResponder::*)(const UITouchSet&, UIEvent*);

Callback CallbackFor(UITouchPhase phase)
{
    switch (phase)
    {
        case UITouchPhaseBegan: return &UIResponder::touchesBegan;
        case UITouchPhaseMoved: return &UIResponder::touchesMoved;
        case UITouchPhaseEnded: return &UIResponder::touchesEnded;
        default: return &UIResponder::touchesCancelled;
    }
}

// One event: updates the touches, then calls each view once per phase with its changed
// touches, in the order of the phases began, moved, ended, cancelled.
// The recognisers of the view and of the views it lies in see the touches first.
void DeliverToRecognizers(UIView* view, UITouchPhase phase, const UITouchSet& touches, UIEvent* event)
{
    std::vector<kits::Ref<UIGestureRecognizer>> recognizers;
    for (UIView* at = view; at != nullptr; at = at->superview())
        recognizers.insert(recognizers.end(), at->gestureRecognizers().begin(), at->gestureRecognizers().end());
    for (const kits::Ref<UIGestureRecognizer>& recognizer : recognizers)
    {
        switch (phase)
        {
        case UITouchPhaseBegan: recognizer->touchesBegan(touches, event); break;
        case UITouchPhaseMoved: recognizer->touchesMoved(touches, event); break;
        case UITouchPhaseEnded: recognizer->touchesEnded(touches, event); break;
        default: recognizer->touchesCancelled(touches, event); break;
        }
    }
}

void DeliverTouches(const std::vector<TouchInput>& inputs)
{
    TouchState& state = Touches();
    UIApplication* application = UIApplication::sharedApplication();
    UIWindow* window = application->keyWindow();
    if (window == nullptr || application->isIgnoringInteractionEvents())
        return;
    const double now = Uptime();
    std::vector<kits::Ref<UITouch>> changed;
    for (const TouchInput& input : inputs)
    {
        auto found = state.active.find(input.identifier);
        UITouch::State touchState;
        touchState.phase = input.phase;
        touchState.windowLocation = CGPointMake(input.x, input.y);
        touchState.timestamp = now;
        touchState.type = input.type;
        touchState.force = input.force;
        touchState.maximumForce = GetConfig().forceTouchAvailable || input.type == UITouchTypeStylus ? 6.666666666666667 : 0;
        if (input.phase == UITouchPhaseBegan)
        {
            if (found != state.active.end())
            {
                NSLog("kits: touch %d began while it is down; ignored", input.identifier);
                continue;
            }
            UIView* view = window->hitTest(window->convertPointFromView(touchState.windowLocation, nullptr), nullptr);
            if (view == nullptr)
                continue;
            // A view without multiple touch gets the first of its touches only.
            const bool busy = std::any_of(state.active.begin(), state.active.end(), [view](const auto& entry) { return entry.second->view() == view; });
            if (busy && !view->isMultipleTouchEnabled())
                continue;
            kits::Ref<UITouch> touch = kits::New<UITouch>();
            touch->begin(window, view, touchState);
            state.active[input.identifier] = touch;
            changed.push_back(touch);
            continue;
        }
        if (found == state.active.end())
        {
            NSLog("kits: touch %d is not down; ignored", input.identifier);
            continue;
        }
        found->second->update(touchState);
        changed.push_back(found->second);
    }
    if (changed.empty())
        return;
    UITouchSet all;
    for (auto& entry : state.active)
    {
        if (std::find(changed.begin(), changed.end(), entry.second) == changed.end())
        {
            UITouch::State unchanged;
            unchanged.phase = UITouchPhaseStationary;
            unchanged.windowLocation = entry.second->locationInView(nullptr);
            unchanged.timestamp = entry.second->timestamp();
            unchanged.type = entry.second->type();
            unchanged.force = entry.second->force();
            unchanged.maximumForce = entry.second->maximumPossibleForce();
            entry.second->update(unchanged);
        }
        all.push_back(entry.second.get());
    }
    if (!state.event)
        state.event = kits::New<UIEvent>();
    kits::Ref<UIEvent> event = state.event;
    event->reset(now, all);
    for (UITouchPhase phase : {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled})
    {
        std::vector<UIView*> views;
        for (const kits::Ref<UITouch>& touch : changed)
        {
            if (touch->phase() == phase && std::find(views.begin(), views.end(), touch->view()) == views.end())
                views.push_back(touch->view());
        }
        for (UIView* view : views)
        {
            UITouchSet touches;
            for (const kits::Ref<UITouch>& touch : changed)
            {
                if (touch->phase() == phase && touch->view() == view)
                    touches.push_back(touch.get());
            }
            kits::Ref<UIView> keep(view);
            DeliverToRecognizers(view, phase, touches, event.get());
            (view->*CallbackFor(phase))(touches, event.get());
        }
    }
    for (auto it = state.active.begin(); it != state.active.end();)
    {
        const UITouchPhase phase = it->second->phase();
        it = phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled ? state.active.erase(it) : std::next(it);
    }
}

void InjectOne(int32_t identifier, UITouchPhase phase, CGFloat x, CGFloat y)
{
    TouchInput input;
    input.identifier = identifier;
    input.phase = phase;
    input.x = x;
    input.y = y;
    InjectTouches({input});
}

double ParseNumber(const std::string& word, bool& ok)
{
    char* end = nullptr;
    const double value = strtod(word.c_str(), &end);
    ok = ok && end != word.c_str() && *end == 0 && value == value && value > -1e9 && value < 1e9;
    return value;
}

UITouchPhase PhaseNamed(const std::string& name, bool& ok)
{
    if (name == "began")
        return UITouchPhaseBegan;
    if (name == "moved")
        return UITouchPhaseMoved;
    if (name == "ended")
        return UITouchPhaseEnded;
    if (name == "cancelled")
        return UITouchPhaseCancelled;
    ok = false;
    return UITouchPhaseCancelled;
}

// A script word for a key command's input: the characters a word cannot hold by name ("space",
// "tab", "return", "backspace", "none" for the empty input of a bare modifier), anything else
// as written (one character, or an input constant such as UIKeyInputUpArrow).
std::string KeyInputNamed(const std::string& word)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"space", " "}, {"tab", "\t"}, {"return", "\r"}, {"backspace", "\b"}, {"none", ""}};
    for (const auto& [text, input] : kNames)
    {
        if (word == text)
            return input;
    }
    return word;
}

// Modifier flags: a number (decimal or 0x hex), or names joined by '+' (capslock, shift,
// control, alternate, command, numpad).
UIKeyModifierFlags KeyFlagsNamed(const std::string& word, bool& ok)
{
    if (!word.empty() && word[0] >= '0' && word[0] <= '9')
    {
        char* end = nullptr;
        const long long value = strtoll(word.c_str(), &end, 0);
        ok = ok && *end == 0 && value >= 0 && value <= 0xFFFFFFFFLL;
        return UIKeyModifierFlags(value);
    }
    static const std::pair<const char*, UIKeyModifierFlags> kModifiers[] = {{"capslock", UIKeyModifierAlphaShift},
        {"shift", UIKeyModifierShift}, {"control", UIKeyModifierControl}, {"alternate", UIKeyModifierAlternate},
        {"command", UIKeyModifierCommand}, {"numpad", UIKeyModifierNumericPad}};
    if (word.empty() || word.front() == '+' || word.back() == '+' || word.find("++") != std::string::npos)
    {
        ok = false;
        return 0;
    }
    UIKeyModifierFlags flags = 0;
    std::istringstream parts(word);
    std::string part;
    while (std::getline(parts, part, '+'))
    {
        const auto found = std::find_if(std::begin(kModifiers), std::end(kModifiers), [&part](const auto& m) { return part == m.first; });
        if (found == std::end(kModifiers))
        {
            ok = false;
            return 0;
        }
        flags |= found->second;
    }
    return flags;
}

// A capture's file: a relative path lies beside the running script file (or in the working
// folder without one).
std::string CapturePath(const std::string& file)
{
    const std::string& script = GetConfig().scriptPath;
    const size_t slash = script.rfind('/');
    if (file.empty() || file[0] == '/' || slash == std::string::npos)
        return file;
    return script.substr(0, slash + 1) + file;
}

// The first level of the live Metal texture with the label, read back with getBytes: each
// pixel's (block's) bytes in hexadecimal, rows from the top separated by " /".
void PrintMetalTexture(const std::string& label)
{
    kits::Ref<MTLTexture> texture = kits::metal::FindTextureLabelled(label);
    MTLPixelFormatLayout layout;
    if (!texture || !MTLPixelFormatGetLayout(texture->pixelFormat(), layout) || texture->storageMode() == MTLStorageModeMemoryless)
    {
        printf("kits: no Metal texture with pixels is labelled \"%s\"\n", label.c_str());
        fflush(stdout);
        return;
    }
    const NSUInteger rowBytes = texture->levelBytesPerRow(0);
    const NSUInteger rows = texture->levelBytesPerImage(0) / std::max<NSUInteger>(rowBytes, 1);
    std::vector<uint8_t> bytes(rowBytes * rows);
    texture->getBytes(bytes.data(), rowBytes, 0, MTLRegionMake3D(0, 0, 0, texture->width(), texture->height(), 1), 0, 0);
    std::string text;
    char hex[4];
    for (NSUInteger row = 0; row < rows; ++row)
    {
        text += row == 0 ? ":" : " /";
        for (NSUInteger at = 0; at < rowBytes; ++at)
        {
            if (at % layout.blockBytes == 0)
                text += ' ';
            snprintf(hex, sizeof(hex), "%02x", bytes[row * rowBytes + at]);
            text += hex;
        }
    }
    printf("kits: Metal texture \"%s\" %lux%lu pixel format %lu%s\n", label.c_str(), static_cast<unsigned long>(texture->width()),
           static_cast<unsigned long>(texture->height()), static_cast<unsigned long>(texture->pixelFormat()), text.c_str());
    fflush(stdout);
}

// Checks a command's words; runs it when asked to.
bool Command(const std::vector<std::string>& words, bool run, std::string& error)
{
    const std::string& name = words[0];
    const size_t arguments = words.size() - 1;
    auto expect = [&](size_t count) {
        if (arguments != count)
            error = "\"" + name + "\" takes " + std::to_string(count) + " argument(s)";
        return arguments == count;
    };
    if (name == "touch")
    {
        if (!expect(4))
            return false;
        bool ok = true;
        const UITouchPhase phase = PhaseNamed(words[1], ok);
        const double identifier = ParseNumber(words[2], ok);
        const double x = ParseNumber(words[3], ok);
        const double y = ParseNumber(words[4], ok);
        if (!ok)
        {
            error = "touch expects began|moved|ended|cancelled ID X Y";
            return false;
        }
        if (run)
            InjectOne(int32_t(identifier), phase, x, y);
        return true;
    }
    if (name == "key")
    {
        bool ok = arguments >= 1 && arguments <= 2;
        const std::string input = ok ? KeyInputNamed(words[1]) : std::string();
        const UIKeyModifierFlags flags = ok && arguments == 2 ? KeyFlagsNamed(words[2], ok) : 0;
        if (!ok)
        {
            error = "key expects INPUT [FLAGS]";
            return false;
        }
        if (run && !KeyCommand(input.c_str(), flags))
            NSLog("kits: no responder offers the key command \"%s\" with flags 0x%lx", words[1].c_str(), long(flags));
        return true;
    }
    if (name == "rotate")
    {
        if (!expect(1))
            return false;
        const UIDeviceOrientation orientation = OrientationNamed(words[1].c_str());
        if (orientation == UIDeviceOrientationUnknown)
        {
            error = "unknown orientation \"" + words[1] + "\"";
            return false;
        }
        if (run)
            Rotate(orientation);
        return true;
    }
    if (name == "alert")
    {
        if (arguments < 1)
        {
            error = "alert expects an action title";
            return false;
        }
        std::string title = words[1];
        for (size_t i = 2; i < words.size(); ++i)
            title += " " + words[i];
        if (run && !TapAlertAction(title.c_str()))
            NSLog("kits: no alert on screen has the action \"%s\"", title.c_str());
        return true;
    }
    if (name == "metaltexture")
    {
        if (arguments < 1)
        {
            error = "metaltexture expects a texture label";
            return false;
        }
        std::string label = words[1];
        for (size_t i = 2; i < words.size(); ++i)
            label += " " + words[i];
        if (run)
            PrintMetalTexture(label);
        return true;
    }
    if (name == "capture")
    {
        if (!expect(1))
            return false;
        if (run)
            GetConfig().captureNextPath = CapturePath(words[1]);
        return true;
    }
    static const std::pair<const char*, void (*)()> kLifeCycle[] = {
        {"resign", &ResignActive}, {"activate", &BecomeActive}, {"background", &EnterBackground},
        {"foreground", &EnterForeground}, {"memory", &MemoryWarning}, {"quit", &Terminate}};
    for (const auto& [command, function] : kLifeCycle)
    {
        if (name == command)
        {
            if (!expect(0))
                return false;
            if (run)
                function();
            return true;
        }
    }
    error = "unknown command \"" + name + "\"";
    return false;
}

// The application has terminated: what the software Metal device did over the run.
void PrintMetalReport()
{
    if (!GetConfig().metalReport)
        return;
    kits::metal::WaitUntilGpuIdle();
    printf("kits: Metal committed %llu command buffers and presented %llu drawables\n", static_cast<unsigned long long>(kits::metal::CommittedCommandBufferCount()),
           static_cast<unsigned long long>(kits::quartzcore::PresentedDrawableCount()));
    for (const kits::metal::LibraryRecord& library : kits::metal::LibraryLog())
    {
        std::string names;
        for (size_t i = 0; i < library.functionNames.size(); ++i)
        {
            const MTLFunctionType type = library.functionTypes[i];
            names += std::string(names.empty() ? "" : ", ") +
                     (type == MTLFunctionTypeVertex     ? "vertex "
                      : type == MTLFunctionTypeFragment ? "fragment "
                                                        : "kernel ") +
                     library.functionNames[i];
        }
        printf("kits: Metal library (fast math %s): %s\n", library.fastMathEnabled ? "on" : "off", names.c_str());
    }
    for (const std::string& pipeline : kits::metal::UndrawnPipelines())
        printf("kits: Metal draws of %s are recorded only\n", pipeline.c_str());
    for (const kits::metal::DrawRecord& draw : kits::metal::DrawLog())
    {
        std::string values;
        for (NSUInteger value : draw.values)
            values += (values.empty() ? "" : " ") + std::to_string(value);
        printf("kits: Metal draw in command buffer %llu: %s (%s) functions %s/%s blend %s %lu/%lu texture \"%s\"\n", static_cast<unsigned long long>(draw.commitIndex),
               draw.call.substr(0, draw.call.find(':')).c_str(), values.c_str(), draw.vertexFunction.c_str(), draw.fragmentFunction.c_str(), draw.blending ? "on" : "off",
               static_cast<unsigned long>(draw.sourceRGBBlendFactor), static_cast<unsigned long>(draw.destinationRGBBlendFactor), draw.fragmentTexture0.c_str());
        if (!draw.vertexBuffer0.empty())
        {
            std::string floats;
            char number[32];
            for (float value : draw.vertexBuffer0)
            {
                snprintf(number, sizeof(number), "%.6g", double(value));
                floats += (floats.empty() ? "" : " ") + std::string(number);
            }
            printf("kits: Metal vertex buffer 0 of the draw in command buffer %llu: %s\n", static_cast<unsigned long long>(draw.commitIndex), floats.c_str());
        }
    }
    fflush(stdout);
}

int MainLoopOfTheSimulator()
{
    const Config& config = GetConfig();
    if (!config.scriptPath.empty())
    {
        ScriptRun run;
        run.frameLimit = config.frameCount;
        run.settleFrames = kScriptSettleFrames;
        const bool ran = RunScriptFile(config.scriptPath.c_str(), run);
        if (!ran)
            fprintf(stderr, "kits: the script \"%s\" did not run\n", config.scriptPath.c_str());
        kits::uikit::Terminate();
        PrintMetalReport();
        return ran ? 0 : 1;
    }
    if (config.frameCount > 0)
    {
        RunNotedFrames(config.frameCount);
        kits::uikit::Terminate();
        PrintMetalReport();
    }
    return 0;
}

const bool s_MainLoopInstalled = [] {
    kits::uikit::SetMainLoop(&MainLoopOfTheSimulator);
    return true;
}();
}

void RunFor(double seconds)
{
    const double end = Uptime() + (seconds > 0 ? seconds : 0);
    DeliverInput();
    RunUntil(end);
    DeliverInput();
}

void RunFrames(int32_t frames)
{
    if (frames > 0)
        RunFor(double(frames) / double(UIScreen::mainScreen()->maximumFramesPerSecond()));
}

void RunNotedFrames(int32_t frames)
{
    if (frames <= 0)
        return;
    const double refresh = 1.0 / double(UIScreen::mainScreen()->maximumFramesPerSecond());
    const int64_t target = NotedFrames() + frames;
    const double limit = Uptime() + double(frames);
    DeliverInput();
    while (NotedFrames() < target && Uptime() < limit)
    {
        RunUntil(Uptime() + refresh);
        DeliverInput();
    }
}

void ResignActive() { kits::uikit::ResignActive(); }
void BecomeActive() { kits::uikit::BecomeActive(); }
void EnterBackground() { kits::uikit::EnterBackground(); }
void EnterForeground() { kits::uikit::EnterForeground(); }
void MemoryWarning() { kits::uikit::ReceiveMemoryWarning(); }
void Terminate() { kits::uikit::Terminate(); }

void InjectTouches(const std::vector<TouchInput>& touches)
{
    PostInput([touches] { DeliverTouches(touches); });
    // The system wakes the run loop for input: the next turn delivers it (one wake for all the
    // input queued before that turn).
    if (!Touches().wakePending)
    {
        Touches().wakePending = true;
        Schedule(0.0, [] {
            Touches().wakePending = false;
            DeliverInput();
        });
    }
}

void TouchBegan(int32_t identifier, CGFloat x, CGFloat y) { InjectOne(identifier, UITouchPhaseBegan, x, y); }
void TouchMoved(int32_t identifier, CGFloat x, CGFloat y) { InjectOne(identifier, UITouchPhaseMoved, x, y); }
void TouchEnded(int32_t identifier, CGFloat x, CGFloat y) { InjectOne(identifier, UITouchPhaseEnded, x, y); }
void TouchCancelled(int32_t identifier, CGFloat x, CGFloat y) { InjectOne(identifier, UITouchPhaseCancelled, x, y); }

size_t ActiveTouchCount()
{
    return Touches().active.size();
}

bool KeyCommand(const char* input, UIKeyModifierFlags flags)
{
    if (input == nullptr)
        return false;
    UIResponder* responder = UIResponder::currentFirstResponder();
    if (responder == nullptr)
    {
        UIWindow* window = UIApplication::sharedApplication()->keyWindow();
        UIViewController* root = window != nullptr ? window->rootViewController() : nullptr;
        responder = root != nullptr ? static_cast<UIResponder*>(root->view()) : window;
    }
    for (; responder != nullptr; responder = responder->nextResponder())
    {
        for (const kits::Ref<UIKeyCommand>& command : responder->keyCommands())
        {
            if (command->input() != input || command->modifierFlags() != flags)
                continue;
            if (!responder->respondsToSelector(command->action().c_str()))
                continue;
            kits::Ref<UIResponder> keep(responder);
            kits::objc::objc_msgSend<void, NSObject*>(responder, command->action().c_str(), command.get());
            return true;
        }
    }
    return kits::uikit::KeyboardHardwareKey(input, flags);
}

void Rotate(UIDeviceOrientation orientation)
{
    UIDevice::currentDevice()->setPhysicalOrientation(orientation);
    if (orientation >= UIDeviceOrientationPortrait && orientation <= UIDeviceOrientationLandscapeRight)
        kits::uikit::RotateInterface(NSInteger(orientation));
}

UIDeviceOrientation OrientationNamed(const char* name)
{
    static const std::pair<const char*, UIDeviceOrientation> kNames[] = {
        {"portrait", UIDeviceOrientationPortrait}, {"portraitUpsideDown", UIDeviceOrientationPortraitUpsideDown},
        {"landscapeLeft", UIDeviceOrientationLandscapeLeft}, {"landscapeRight", UIDeviceOrientationLandscapeRight},
        {"faceUp", UIDeviceOrientationFaceUp}, {"faceDown", UIDeviceOrientationFaceDown}};
    for (const auto& [text, orientation] : kNames)
    {
        if (name != nullptr && strcmp(name, text) == 0)
            return orientation;
    }
    return UIDeviceOrientationUnknown;
}

std::vector<UIAlertController*> Alerts()
{
    return kits::uikit::PresentedAlerts();
}

bool TapAlertAction(const char* title)
{
    return kits::uikit::TapAlertAction(title);
}

bool ParseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error)
{
    commands.clear();
    error.clear();
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream stream(line);
        std::vector<std::string> words;
        for (std::string word; stream >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        bool ok = words.size() >= 3 && words[0] == "at";
        const double time = ok ? ParseNumber(words[1], ok) : 0;
        std::string problem = "expected \"at <seconds> <command> ...\"";
        if (ok && time < 0)
        {
            ok = false;
            problem = "the time is negative";
        }
        ScriptCommand command;
        if (ok)
        {
            command.time = time;
            command.words.assign(words.begin() + 2, words.end());
            command.line = number;
            ok = Command(command.words, false, problem);
        }
        if (!ok)
        {
            // Every bad line is named, not only the first.
            error += (error.empty() ? "" : "\n") + ("line " + std::to_string(number) + ": " + problem);
            continue;
        }
        commands.push_back(std::move(command));
    }
    if (!error.empty())
    {
        commands.clear();
        return false;
    }
    std::stable_sort(commands.begin(), commands.end(), [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
    return true;
}

bool RunScript(const std::vector<ScriptCommand>& commands, const ScriptRun& run)
{
    const double start = Uptime();
    const double refresh = 1.0 / double(UIScreen::mainScreen()->maximumFramesPerSecond());
    size_t remaining = commands.size();
    std::vector<uint64_t> scheduled;
    // Commands are run-loop work: an application blocked in its own run-loop turns (a modal
    // alert) still sees them.
    for (const ScriptCommand& command : commands)
    {
        std::vector<std::string> words = command.words;
        scheduled.push_back(ScheduleAt(int64_t((start + command.time) * 1e9 + 0.5), [words, &remaining] {
            std::string unused;
            Command(words, true, unused);
            --remaining;
        }));
    }
    if (run.frameLimit > 0)
    {
        // The frames bound the run: a command timed after them is not played.
        const int64_t target = NotedFrames() + run.frameLimit;
        const double limit = Uptime() + double(run.frameLimit);
        while (NotedFrames() < target && Uptime() < limit && !kits::uikit::IsTerminated())
            RunFor(refresh);
        if (remaining > 0 && !kits::uikit::IsTerminated())
            fprintf(stderr, "kits: the run's %d frames ended before line %d of the script was played\n", int(run.frameLimit),
                commands[commands.size() - remaining].line);
    }
    else
    {
        while (remaining > 0 && !kits::uikit::IsTerminated())
            RunFor(refresh);
        // The last command's input reaches the application now; its frames take it in.
        if (!kits::uikit::IsTerminated())
            RunNotedFrames(run.settleFrames);
    }
    for (uint64_t identifier : scheduled)
        Cancel(identifier);
    return true;
}

bool RunScriptFile(const char* path, const ScriptRun& run)
{
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
    {
        fprintf(stderr, "kits: cannot open the script \"%s\"\n", path != nullptr ? path : "(null)");
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < (1u << 20))
        text.append(buffer, count);
    fclose(file);
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!ParseScript(text, commands, error))
    {
        std::istringstream lines(error);
        for (std::string line; std::getline(lines, line);)
            fprintf(stderr, "kits: script \"%s\" %s\n", path, line.c_str());
        return false;
    }
    return RunScript(commands, run);
}
}
