// Achievements (GameCenterAchievements.cpp).
#pragma once
#include <functional>
#include "Modules/GameCenter/GameCenter.h"

class AchievementWrapper : public UIViewController
{
    KITS_OBJC_CLASS(AchievementWrapper, UIViewController)

public:
    typedef std::function<void(bool)> ProgressCallback;

    static void loadAchievementDescriptions(const GameCenterCallbackHandle& callback);
    static void loadAchievements(const GameCenterCallbackHandle& callback);
    static void reportProgress(double progress, NSString* identifier, const GameCenterCallbackHandle& callback);
    static void reportProgressWithCache(double progress, NSString* identifier, ProgressCallback userCallback);
    static void reportSingleAchievement(GKAchievement* achievement, std::function<void(NSError*)> completion);

    void showAchievementsUI();
    // The screen's delegate method.
    void gameCenterViewControllerDidFinish(GKGameCenterViewController* controller);

private:
    kits::Ref<GKGameCenterViewController> m_AchievementsView;
};

// The internal calls' bodies.
void GameCenterLoadAchievementDescriptions(ScriptingObjectPtr callback);
void GameCenterLoadAchievements(ScriptingObjectPtr callback);
void GameCenterReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback);
void GameCenterResetAllAchievements();
void GameCenterShowDefaultAchievementBanner(bool show);
void GameCenterShowAchievementsUI();
