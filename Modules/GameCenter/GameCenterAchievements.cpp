// Achievements: descriptions with their images, the local player's progress, progress reports
// checked against a cache of what GameKit last answered, the reset and the achievements screen.
#include <atomic>
#include <algorithm>
#include <cmath>
#include <mutex>
#include "Kits/Foundation/NSLog.h"
#include "Modules/GameCenter/GameCenter.h"
#include "Modules/GameCenter/GameCenterAchievements.h"
#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
// Identifier to GKAchievement; null until the first successful load or report. GameKit's
// threads replace it while the main thread reports, so it is read and changed under its lock.
kits::Ref<NSMutableDictionary> s_Cache;
std::recursive_mutex s_CacheMutex;
bool s_ShowCompletionBanner = false;
// Finished description images of every request together (atomic, as the photo counter).
std::atomic<int32_t> s_ImageCounter{0};
kits::Ref<AchievementWrapper> s_AchievementsScreen;

// The managed GcAchievementDescriptionData and GcAchievementData.
struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};
static_assert(sizeof(GcAchievementDescriptionData) == 48, "the managed layout");

struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};
static_assert(sizeof(GcAchievementData) == 32, "the managed layout");

kits::Ref<NSMutableDictionary> DictionaryOf(NSArray* achievements)
{
    kits::Ref<NSMutableDictionary> cache = NSMutableDictionary::dictionaryWithCapacity(achievements != nullptr ? achievements->count() : 0);
    for (NSUInteger i = 0; achievements != nullptr && i < achievements->count(); ++i)
        if (GKAchievement* achievement = kits::Cast<GKAchievement>(achievements->objectAtIndex(i)))
            cache->setObject(achievement, achievement->identifier().get());
    return cache;
}
}

KITS_OBJC_IMPLEMENT_CLASS(AchievementWrapper, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "gameCenterViewControllerDidFinish:",
        std::function<void(kits::objc::Object*, kits::objc::Object*)>([](kits::objc::Object* self, kits::objc::Object* controller) {
            static_cast<AchievementWrapper*>(self)->gameCenterViewControllerDidFinish(kits::Cast<GKGameCenterViewController>(controller));
        }));
})

void AchievementWrapper::loadAchievementDescriptions(const GameCenterCallbackHandle& callback)
{
    kits::objc::Class* descriptions = GetGKAchievementDescriptionClass();
    if (descriptions == nullptr)
        return;
    GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler([callback](NSArray* loaded, NSError* error) {
        if (error != nullptr)
        {
            NSLog("Failed to load achievement descriptions %s\n", error->description());
            QueueCallbackWithCode("ClearAchievementDescriptions", 0);
            QueueCallback("TriggerAchievementDescriptionCallback", callback);
            return;
        }
        const int32_t count = loaded != nullptr ? int32_t(std::min<NSUInteger>(loaded->count(), INT32_MAX)) : 0;
        {
            ScriptingArguments arguments;
            arguments.AddInt(count);
            InvokeGameCenterMethod("ClearAchievementDescriptions", arguments);
        }
        for (int32_t i = 0; i < count; ++i)
        {
            GKAchievementDescription* description = kits::Cast<GKAchievementDescription>(loaded->objectAtIndex(NSUInteger(i)));
            if (description == nullptr)
                continue;
            {
                GameCenterScriptScope scope;
                GcAchievementDescriptionData data;
                data.identifier = GameCenterStringOrNull(description->identifier());
                data.title = GameCenterStringOrNull(description->title());
                data.image = nullptr;
                data.achievedDescription = GameCenterStringOrNull(description->achievedDescription());
                data.unachievedDescription = GameCenterStringOrNull(description->unachievedDescription());
                data.hidden = description->isHidden() ? 1 : 0;
                data.points = int32_t(description->maximumPoints());
                ScriptingArguments arguments;
                arguments.AddStruct(&data);
                arguments.AddInt(i);
                InvokeGameCenterMethod("SetAchievementDescription", arguments);
            }
            description->loadImageWithCompletionHandler([callback, i, count](UIImage* image, NSError* imageError) {
                kits::Ref<UIImage> keepImage(image);
                const bool failed = imageError != nullptr;
                RunOnGameCenterMainThread([callback, i, count, keepImage, failed] {
                    const int32_t finished = s_ImageCounter.fetch_add(1) + 1;
                    if (!failed)
                    {
                        GameCenterScriptScope scope;
                        ScriptingArguments arguments;
                        arguments.AddObject(CreateTextureFromImage(keepImage.get()));
                        arguments.AddInt(i);
                        InvokeGameCenterMethod("SetAchievementDescriptionImage", arguments);
                    }
                    if (finished == count)
                    {
                        s_ImageCounter.store(0);
                        QueueCallback("TriggerAchievementDescriptionCallback", callback);
                    }
                });
            });
        }
        if (count == 0)
            QueueCallback("TriggerAchievementDescriptionCallback", callback);
    });
}

void AchievementWrapper::loadAchievements(const GameCenterCallbackHandle& callback)
{
    if (GetGKAchievementClass() == nullptr)
        return;
    GKAchievement::loadAchievementsWithCompletionHandler([callback](NSArray* achievements, NSError* error) {
        GameCenterScriptScope scope;
        ScriptingClassPtr elementClass = GetGameCenterScriptingClasses().gcAchievementData;
        ScriptingArrayPtr result = nullptr;
        if (error != nullptr)
        {
            NSLog("Failed to load achievements %s\n", error->description());
            result = ScriptingArrayNew(elementClass, sizeof(GcAchievementData), 0);
        }
        else
        {
            const int32_t count = achievements != nullptr ? int32_t(std::min<NSUInteger>(achievements->count(), INT32_MAX)) : 0;
            result = ScriptingArrayNew(elementClass, sizeof(GcAchievementData), count);
            std::lock_guard<std::recursive_mutex> lock(s_CacheMutex);
            s_Cache = NSMutableDictionary::dictionaryWithCapacity(NSUInteger(count));
            for (int32_t i = 0; i < count && result != nullptr; ++i)
            {
                GKAchievement* achievement = kits::Cast<GKAchievement>(achievements->objectAtIndex(NSUInteger(i)));
                if (achievement == nullptr)
                    continue;
                kits::Ref<NSString> identifier = achievement->identifier();
                kits::Ref<NSDate> date = achievement->lastReportedDate();
                NSLog("Nr %d: %s - %d - %s\n", i, identifier ? identifier->UTF8String() : "(null)", achievement->isCompleted() ? 1 : 0,
                    date ? date->description() : "(null)");
                s_Cache->setObject(achievement, identifier.get());
                GcAchievementData* element = static_cast<GcAchievementData*>(ScriptingArrayElementPtr(result, i, sizeof(GcAchievementData)));
                ScriptingStoreReference(&element->identifier, reinterpret_cast<ScriptingObjectPtr>(GameCenterStringOrNull(identifier)));
                element->percentCompleted = achievement->percentComplete();
                element->completed = achievement->isCompleted() ? 1 : 0;
                element->hidden = achievement->isHidden() ? 1 : 0;
                element->lastReportedDate = GameCenterSecondsSince1970(date);
            }
        }
        QueueCallbackWithArray("AchievementCallbackWrapper", callback, result);
    });
}

void AchievementWrapper::reportProgress(double progress, NSString* identifier, const GameCenterCallbackHandle& callback)
{
    if (GetGKAchievementClass() == nullptr)
        return;
    ProgressCallback done = [callback](bool success) { QueueCallbackWithCode("ProgressCallbackWrapper", callback, success ? 1 : 0); };
    {
        std::lock_guard<std::recursive_mutex> lock(s_CacheMutex);
        if (s_Cache)
        {
            reportProgressWithCache(progress, identifier, done);
            return;
        }
    }
    kits::Ref<NSString> keep(identifier);
    GKAchievement::loadAchievementsWithCompletionHandler([progress, keep, done](NSArray* achievements, NSError* error) {
        if (error != nullptr)
        {
            done(false);
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(s_CacheMutex);
        if (!s_Cache)
            s_Cache = DictionaryOf(achievements);
        reportProgressWithCache(progress, keep.get(), done);
    });
}

void AchievementWrapper::reportProgressWithCache(double progress, NSString* identifier, ProgressCallback userCallback)
{
    std::lock_guard<std::recursive_mutex> lock(s_CacheMutex);
    GKAchievement* achievement = identifier != nullptr ? kits::Cast<GKAchievement>(s_Cache->objectForKey(identifier)) : nullptr;
    bool report = true;
    kits::Ref<GKAchievement> made;
    if (achievement != nullptr)
    {
        if (achievement->percentComplete() >= 100.0 || !(achievement->percentComplete() < progress))
            report = false;
        else
        {
            achievement->setShowsCompletionBanner(s_ShowCompletionBanner);
            achievement->setPercentComplete(progress);
        }
    }
    else if (identifier != nullptr)
    {
        made = GKAchievement::initWithIdentifier(identifier);
        made->setPercentComplete(progress);
        made->setShowsCompletionBanner(s_ShowCompletionBanner);
        s_Cache->setObject(made.get(), made->identifier().get());
        achievement = made.get();
    }
    else
        report = false;
    if (!report)
    {
        userCallback(false);
        return;
    }
    reportSingleAchievement(achievement, [userCallback](NSError* error) { userCallback(error == nullptr); });
}

void AchievementWrapper::reportSingleAchievement(GKAchievement* achievement, std::function<void(NSError*)> completion)
{
    kits::Ref<NSArray> one = kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{kits::Ref<NSObject>(achievement)});
    GKAchievement::reportAchievements(one.get(), std::move(completion));
}

void AchievementWrapper::showAchievementsUI()
{
    if (GetGKGameCenterViewControllerClass() == nullptr)
        return;
    m_AchievementsView = kits::New<GKGameCenterViewController>();
    m_AchievementsView->setGameCenterDelegate(this);
    m_AchievementsView->setViewState(GKGameCenterViewControllerStateAchievements);
    PresentGameCenterScreen(m_AchievementsView.get());
}

void AchievementWrapper::gameCenterViewControllerDidFinish(GKGameCenterViewController* controller)
{
    // Releasing the shared instance may free this one: nothing of it is used after.
    kits::Ref<GKGameCenterViewController> keep(controller);
    FinishGameCenterScreen(controller);
    s_AchievementsScreen = nullptr;
}

void GameCenterLoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    AchievementWrapper::loadAchievementDescriptions(HoldGameCenterCallback(callback));
}

void GameCenterLoadAchievements(ScriptingObjectPtr callback)
{
    AchievementWrapper::loadAchievements(HoldGameCenterCallback(callback));
}

void GameCenterReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback)
{
    kits::Ref<NSString> id = NSString::stringWithUTF8String(identifier);
    AchievementWrapper::reportProgress(progress, id.get(), HoldGameCenterCallback(callback));
}

void GameCenterResetAllAchievements()
{
    if (GetGKAchievementClass() == nullptr)
        return;
    GKAchievement::resetAchievementsWithCompletionHandler([](NSError* error) { QueueCallbackWithCode("TriggerResetAchievementCallback", error == nullptr ? 1 : 0); });
}

void GameCenterShowDefaultAchievementBanner(bool show)
{
    s_ShowCompletionBanner = show;
}

void GameCenterShowAchievementsUI()
{
    if (!s_AchievementsScreen)
        s_AchievementsScreen = kits::New<AchievementWrapper>();
    s_AchievementsScreen->showAchievementsUI();
}

void ResetGameCenterAchievementState()
{
    std::lock_guard<std::recursive_mutex> lock(s_CacheMutex);
    s_Cache = nullptr;
    s_ShowCompletionBanner = false;
    s_ImageCounter.store(0);
    s_AchievementsScreen = nullptr;
}
