// Shared by the canvas suites: the canvas module over a world of game objects (started and
// loaded as at start-up), game objects with rect transforms made for one test and destroyed
// after it, a screen of a chosen size, a tag manager with three sorting layers, and a component
// that records the canvas messages its game object receives.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

class GameObject;
class TagManager;
struct TestModules;

namespace uitest
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Sorting layers of the tests' tag manager: "Back" (value -1), "Default", "Front" (value 1).
constexpr int32_t kBackLayer = 7;
constexpr int32_t kFrontLayer = 9;

// Writes "<message> <game object name>" into Recorded() for every canvas message its game
// object receives.
class MessageRecorder : public Kestu::Component
{
    REGISTER_CLASS(MessageRecorder, Kestu::Component);

public:
    MessageRecorder(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};
std::vector<std::string>& Recorded();
// The canvas module with the mesh class, game objects and an active scene.
const TestModules& UITestModules();
// As at start-up, unless the canvas manager exists: the canvas classes' handlers and change
// systems, then the messages resolved.
void InitializeCanvasClasses();

// Destroys the game object of Victim() when its own game object's rect transform changes size:
// a script that changes the canvases while the canvas steps walk them.
class CanvasDestroyer : public Kestu::Component
{
    REGISTER_CLASS(CanvasDestroyer, Kestu::Component);

public:
    CanvasDestroyer(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};
// An instance ID; 0 for none.
int32_t& Victim();
// How many of the recorded entries are "<message> <name>".
int CountRecorded(const std::string& entry);

class UITest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a RectTransform (a plain Transform when rect is false) and a
    // MessageRecorder, under parent when given.
    GameObject& MakeObject(const char* name, Transform* parent = nullptr, bool rect = true);
    // A canvas on a new object of its own, in the mode when it is a root.
    UI::Canvas& MakeCanvas(const char* name, Transform* parent = nullptr, UI::RenderMode mode = UI::kRenderModeInWorld);
    // An enabled camera on a new game object at the position, looking along +z.
    Camera& MakeCamera(const char* name, const Vector3f& position = Vector3f(), Transform* parent = nullptr);

    static UI::CanvasManager& Manager() { return UI::GetCanvasManager(); }
    static UI::RectTransform& RectOf(const UI::Canvas& canvas) { return *canvas.GetCanvasRectTransform(); }
    static Transform& TransformOf(const Kestu::Component& component);
    static void SetScreen(int32_t width, int32_t height);

private:
    std::vector<int32_t> m_Made;
};

// The canvas's position in the manager's list.
size_t PositionOf(const UI::Canvas& canvas);

// Offsets in the canvas's stored form (after the behaviour's 16 bytes).
constexpr size_t kPlaneDistanceOffset = 32;
constexpr size_t kOverrideSortingOffset = 38;
constexpr size_t kOverridePixelPerfectOffset = 39;
constexpr size_t kBucketOffset = 40;
constexpr size_t kTargetDisplayOffset = 54;

// Stored bytes laid out by hand in the layout stream's native order, starting with a behaviour's
// part (game object reference, enabled byte and padding).
struct HandLaidBytes
{
    std::vector<uint8_t> bytes;
    HandLaidBytes();
    template<class T>
    void Put(const T& value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
};

// Reads the object from the bytes with the layout reader, which must take them all.
void ReadLayout(std::vector<uint8_t>& bytes, Object& object);
void PatchStoredBytes(UI::Canvas& canvas, size_t offset, const void* value, size_t size);
// A stored value written from outside (scripts and native code cannot set it): the canvas's own
// layout with the value put in at the offset, read back.
template<class T>
void PatchStored(UI::Canvas& canvas, size_t offset, T value)
{
    PatchStoredBytes(canvas, offset, &value, sizeof(T));
}
} // namespace uitest
