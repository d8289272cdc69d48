#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/GameController/GCController.h"
#include "Kits/ObjC/Class.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
class KitsGameController : public testing::Test
{
protected:
    void SetUp() override { kits::sim::Reset(); }
    void TearDown() override { kits::sim::Reset(); }
};
}

TEST_F(KitsGameController, ControllersCarryTheirProfileMotionAndVendor)
{
    kits::Ref<GCController> extended = kits::gamecontroller::MakeController("Vendor A", true, false, true);
    EXPECT_EQ("Vendor A", extended->vendorName());
    EXPECT_FALSE(extended->isAttachedToDevice());
    ASSERT_NE(nullptr, extended->extendedGamepad());
    // The extended profile is also the standard one.
    EXPECT_EQ(static_cast<GCGamepad*>(extended->extendedGamepad()), extended->gamepad());
    EXPECT_EQ(extended.get(), extended->gamepad()->controller());
    ASSERT_NE(nullptr, extended->motion());
    EXPECT_FALSE(extended->motion()->hasAttitudeAndRotationRate());

    kits::Ref<GCController> standard = kits::gamecontroller::MakeController("Vendor B", false, true, false);
    EXPECT_TRUE(standard->isAttachedToDevice());
    EXPECT_EQ(nullptr, standard->extendedGamepad());
    ASSERT_NE(nullptr, standard->gamepad());
    EXPECT_EQ(standard.get(), standard->gamepad()->controller());
    EXPECT_EQ(nullptr, standard->motion());
}

TEST_F(KitsGameController, ConnectAndDisconnectKeepTheListAndPostWithTheController)
{
    std::vector<std::string> names;
    std::vector<const NSObject*> objects;
    std::vector<kits::Ref<NSObject>> observers;
    for (const char* name : {GCControllerDidConnectNotification, GCControllerDidDisconnectNotification})
        observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, nullptr, [&](NSNotification* n) {
            names.push_back(n->name());
            objects.push_back(n->object());
        }));
    kits::Ref<GCController> first = kits::gamecontroller::MakeController("One", true, false, false);
    kits::Ref<GCController> second = kits::gamecontroller::MakeController("Two", true, false, false);
    kits::Ref<GCController> third = kits::gamecontroller::MakeController("Three", false, false, false);
    EXPECT_TRUE(GCController::controllers().empty()); // made, not connected
    kits::gamecontroller::Connect(first.get());
    kits::gamecontroller::Connect(second.get());
    kits::gamecontroller::Connect(third.get());
    kits::gamecontroller::Disconnect(second.get());
    const std::vector<kits::Ref<GCController>> connected = GCController::controllers();
    ASSERT_EQ(2u, connected.size());
    EXPECT_EQ(first.get(), connected[0].get());
    EXPECT_EQ(third.get(), connected[1].get());
    EXPECT_EQ((std::vector<std::string>{"GCControllerDidConnectNotification", "GCControllerDidConnectNotification",
                  "GCControllerDidConnectNotification", "GCControllerDidDisconnectNotification"}),
        names);
    EXPECT_EQ((std::vector<const NSObject*>{first.get(), second.get(), third.get(), second.get()}), objects);
    for (const kits::Ref<NSObject>& observer : observers)
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());

    kits::sim::Reset(); // a new device: nothing connected
    EXPECT_TRUE(GCController::controllers().empty());
}

TEST_F(KitsGameController, WithoutTheFrameworkTheClassIsMissingAndNoControllerIsListed)
{
    ASSERT_NE(nullptr, kits::objc::NSClassFromString("GCController"));
    kits::Ref<GCController> controller = kits::gamecontroller::MakeController("One", true, false, false);
    kits::gamecontroller::Connect(controller.get());
    kits::gamecontroller::SetFrameworkPresent(false);
    EXPECT_EQ(nullptr, kits::objc::NSClassFromString("GCController"));
    EXPECT_TRUE(GCController::controllers().empty());
    kits::gamecontroller::SetFrameworkPresent(true);
    EXPECT_EQ(1u, GCController::controllers().size());
}

TEST_F(KitsGameController, ElementChangesRunTheProfileHandlerAndPauseTheControllerHandler)
{
    kits::Ref<GCController> controller = kits::gamecontroller::MakeController("One", true, false, false);
    GCExtendedGamepad* pad = controller->extendedGamepad();
    std::vector<GCControllerElement*> changed;
    pad->setValueChangedHandler([&](GCGamepad* gamepad, GCControllerElement* element) {
        EXPECT_EQ(static_cast<GCGamepad*>(pad), gamepad);
        changed.push_back(element);
    });
    kits::gamecontroller::SetButton(controller.get(), pad->buttonA(), 0.6f);
    EXPECT_TRUE(pad->buttonA()->isPressed());
    EXPECT_FLOAT_EQ(0.6f, pad->buttonA()->value());
    kits::gamecontroller::SetButton(controller.get(), pad->buttonA(), 0.0f);
    EXPECT_FALSE(pad->buttonA()->isPressed());

    // A pad's direction buttons follow its axes.
    kits::gamecontroller::SetDirectionPad(controller.get(), pad->dpad(), -0.5f, 1.0f);
    EXPECT_FLOAT_EQ(-0.5f, pad->dpad()->xAxis()->value());
    EXPECT_FLOAT_EQ(1.0f, pad->dpad()->yAxis()->value());
    EXPECT_FLOAT_EQ(0.5f, pad->dpad()->left()->value());
    EXPECT_FALSE(pad->dpad()->right()->isPressed());
    EXPECT_TRUE(pad->dpad()->up()->isPressed());
    EXPECT_FALSE(pad->dpad()->down()->isPressed());
    EXPECT_EQ((std::vector<GCControllerElement*>{pad->buttonA(), pad->buttonA(), pad->dpad()}), changed);

    // Without a paused handler a press does nothing; with one it runs with the controller.
    kits::gamecontroller::PressPause(controller.get());
    std::vector<GCController*> paused;
    controller->setControllerPausedHandler([&](GCController* c) { paused.push_back(c); });
    kits::gamecontroller::PressPause(controller.get());
    EXPECT_EQ((std::vector<GCController*>{controller.get()}), paused);
}

TEST_F(KitsGameController, NewerButtonsExistFromTheirSystemVersions)
{
    kits::Ref<GCController> controller = kits::gamecontroller::MakeController("One", true, false, false);
    const GCExtendedGamepad* pad = controller->extendedGamepad();
    const struct
    {
        const char* version;
        bool thumbstickButtons;
        bool menuAndOptions;
    } cases[] = {{"12.0", false, false}, {"12.1", true, false}, {"13.0", true, true}};
    for (const auto& c : cases)
    {
        kits::sim::GetConfig().systemVersion = c.version;
        EXPECT_EQ(c.thumbstickButtons, pad->leftThumbstickButton() != nullptr) << c.version;
        EXPECT_EQ(c.thumbstickButtons, pad->rightThumbstickButton() != nullptr) << c.version;
        EXPECT_EQ(c.menuAndOptions, pad->buttonMenu() != nullptr) << c.version;
        EXPECT_EQ(c.menuAndOptions, pad->buttonOptions() != nullptr) << c.version;
    }
}
