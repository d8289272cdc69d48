// Scores and leaderboards: reporting a score, the best score of a leaderboard, ranges of scores
// for a script's GcLeaderboard (filled through its setters before its callback), and the
// leaderboard screen.
#include <cmath>
#include <string>
#include "Kits/Foundation/NSLog.h"
#include "Modules/GameCenter/GameCenter.h"
#include "Modules/GameCenter/GameCenterLeaderboards.h"
#include "Runtime/Scripting/ScriptingLiveHandles.h"
#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
kits::Ref<LeaderboardWrapper> s_LeaderboardScreen;

// The managed GcScoreData.
struct GcScoreData
{
    ScriptingStringPtr category;
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank;
};
static_assert(sizeof(GcScoreData) == 48, "the managed layout");

// Fills a record that lives in managed memory or on this thread's stack: references go through
// the write barrier.
void FillScore(GcScoreData& data, GKScore* score)
{
    GKPlayer* player = score->player();
    const uint64_t value = uint64_t(score->value());
    ScriptingStoreReference(&data.category, reinterpret_cast<ScriptingObjectPtr>(GameCenterStringOrNull(score->leaderboardIdentifier())));
    data.valueLow = int32_t(uint32_t(value & 0xFFFFFFFFu));
    data.valueHigh = int32_t(uint32_t(value >> 32));
    data.date = GameCenterSecondsSince1970(score->date());
    ScriptingStoreReference(&data.formattedValue, reinterpret_cast<ScriptingObjectPtr>(GameCenterStringOrNull(score->formattedValue())));
    ScriptingStoreReference(&data.playerID, reinterpret_cast<ScriptingObjectPtr>(GameCenterStringOrNull(player != nullptr ? player->playerID() : nullptr)));
    data.rank = int32_t(score->rank());
}

std::string DescribeIdentifiers(const NSArray* identifiers)
{
    std::string text = "(";
    for (NSUInteger i = 0; identifiers != nullptr && i < identifiers->count(); ++i)
    {
        const NSString* id = kits::Cast<NSString>(identifiers->objectAtIndex(i));
        text += (i == 0 ? "\n    \"" : ",\n    \"") + (id != nullptr ? id->utf8() : std::string()) + "\"";
    }
    return text + (identifiers != nullptr && identifiers->count() != 0 ? "\n)" : ")");
}

void InvokeOnObject(ScriptingObjectPtr object, const char* method, ScriptingArguments& arguments)
{
    ScriptingInvocation invocation(object, method);
    invocation.Arguments() = arguments;
    invocation.SetLogInstanceID(0);
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
}
}

KITS_OBJC_IMPLEMENT_CLASS(LeaderboardWrapper, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "gameCenterViewControllerDidFinish:",
        std::function<void(kits::objc::Object*, kits::objc::Object*)>([](kits::objc::Object* self, kits::objc::Object* controller) {
            static_cast<LeaderboardWrapper*>(self)->gameCenterViewControllerDidFinish(kits::Cast<GKGameCenterViewController>(controller));
        }));
})

void LeaderboardWrapper::performCreateLeaderboard(const std::vector<std::string>* playerIds, std::function<void(GKLeaderboard*)> callback)
{
    if (playerIds == nullptr)
    {
        kits::Ref<GKLeaderboard> leaderboard = GKLeaderboard::init();
        callback(leaderboard.get());
        return;
    }
    kits::Ref<NSMutableArray> identifiers = kits::New<NSMutableArray>();
    for (const std::string& id : *playerIds)
        identifiers->addObject(NSString::string(id).get());
    GKPlayer::loadPlayersForIdentifiers(identifiers.get(), [identifiers, callback](NSArray* players, NSError* error) {
        if (error != nullptr)
        {
            NSLog("Failed to init leaderboard with player ids %s\n", DescribeIdentifiers(identifiers.get()).c_str());
            kits::Ref<GKLeaderboard> leaderboard = GKLeaderboard::init();
            callback(leaderboard.get());
            return;
        }
        kits::Ref<GKLeaderboard> leaderboard = GKLeaderboard::initWithPlayers(players);
        callback(leaderboard.get());
    });
}

void LeaderboardWrapper::showLeaderboardUI(NSString* identifier, int32_t timeScope)
{
    if (GetGKGameCenterViewControllerClass() == nullptr)
        return;
    m_LeaderboardController = kits::New<GKGameCenterViewController>();
    m_LeaderboardController->setGameCenterDelegate(this);
    m_LeaderboardController->setViewState(GKGameCenterViewControllerStateLeaderboards);
    if (identifier != nullptr)
    {
        if (m_LeaderboardController->respondsToSelector("leaderboardIdentifier"))
            m_LeaderboardController->setLeaderboardIdentifier(identifier);
        else
            m_LeaderboardController->setLeaderboardCategory(identifier);
        m_LeaderboardController->setLeaderboardTimeScope(GKLeaderboardTimeScope(timeScope));
    }
    PresentGameCenterScreen(m_LeaderboardController.get());
}

void LeaderboardWrapper::gameCenterViewControllerDidFinish(GKGameCenterViewController* controller)
{
    // Releasing the shared instance may free this one: nothing of it is used after.
    kits::Ref<GKGameCenterViewController> keep(controller);
    FinishGameCenterScreen(controller);
    s_LeaderboardScreen = nullptr;
}

void LoadScores(GKLeaderboard* leaderboard, const std::shared_ptr<ScriptingGCHandle>& managedObject, const GameCenterCallbackHandle& callback)
{
    kits::Ref<GKLeaderboard> keep(leaderboard);
    leaderboard->loadScoresWithCompletionHandler([keep, managedObject, callback](NSArray* completedScores, NSError* completedError) {
        // The board's setters write fields the main thread reads: they run there, before the
        // queued callback.
        kits::Ref<NSArray> heldScores(completedScores);
        kits::Ref<NSError> heldError(completedError);
        RunOnGameCenterMainThread([keep, managedObject, callback, heldScores, heldError] {
            NSArray* scores = heldScores.get();
            NSError* error = heldError.get();
            GameCenterScriptScope scope;
            const int32_t count = scores != nullptr ? int32_t(std::min<NSUInteger>(scores->count(), INT32_MAX)) : 0;
            ScriptingArrayPtr result = ScriptingArrayNew(GetGameCenterScriptingClasses().gcScoreData, sizeof(GcScoreData), count);
            // A board whose script object is gone hears nothing.
            const bool forBoard = managedObject != nullptr;
            ScriptingObjectPtr board = forBoard ? managedObject->Resolve() : nullptr;
            if (error != nullptr)
            {
                NSLog("Failed to load scores %s\n", error->description());
                if (board != nullptr)
                    QueueCallbackWithCode("LeaderboardCallbackWrapper", callback, 0);
            }
            else
            {
                for (int32_t i = 0; i < count && result != nullptr; ++i)
                {
                    GKScore* score = kits::Cast<GKScore>(scores->objectAtIndex(NSUInteger(i)));
                    if (score == nullptr)
                        continue;
                    kits::Ref<NSString> player = score->player() != nullptr ? score->player()->playerID() : nullptr;
                    NSLog("Nr %d: %s - %s - %s\n", i, player ? player->UTF8String() : "(null)", score->formattedValue()->UTF8String(), score->date()->description());
                    FillScore(*static_cast<GcScoreData*>(ScriptingArrayElementPtr(result, i, sizeof(GcScoreData))), score);
                }
                if (board != nullptr)
                {
                    ScriptingArguments setScores;
                    setScores.AddArray(result);
                    InvokeOnObject(board, "SetScores", setScores);
                    if (GKScore* local = keep->localPlayerScore())
                    {
                        GcScoreData data = {};
                        FillScore(data, local);
                        ScriptingArguments setLocalScore;
                        setLocalScore.AddStruct(&data);
                        InvokeOnObject(board, "SetLocalScore", setLocalScore);
                    }
                    ScriptingArguments setMaxRange;
                    setMaxRange.AddInt(int32_t(uint32_t(keep->maxRange())));
                    InvokeOnObject(board, "SetMaxRange", setMaxRange);
                    ScriptingArguments setTitle;
                    kits::Ref<NSString> title = keep->title();
                    setTitle.AddString(title ? title->UTF8String() : nullptr);
                    InvokeOnObject(board, "SetTitle", setTitle);
                    QueueCallbackWithCode("LeaderboardCallbackWrapper", callback, 1);
                }
            }
            if (!forBoard)
            {
                ScriptingArguments arguments;
                arguments.AddObject(callback ? callback->Resolve() : nullptr);
                arguments.AddArray(result);
                InvokeGameCenterMethod("ScoreLoaderCallbackWrapper", arguments);
            }
        });
    });
}

void GameCenterReportScore(int64_t score, const char* category, ScriptingObjectPtr callback)
{
    if (GetGKScoreClass() == nullptr)
        return;
    kits::Ref<GKScore> report = GKScore::initWithLeaderboardIdentifier(NSString::stringWithUTF8String(category).get());
    report->setValue(score);
    GameCenterCallbackHandle held = HoldGameCenterCallback(callback);
    kits::Ref<NSArray> one = kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{kits::Ref<NSObject>(report.get())});
    GKScore::reportScores(one.get(), [held](NSError* error) { QueueCallbackWithCode("ScoreCallbackWrapper", held, error == nullptr ? 1 : 0); });
}

void GameCenterLoadBestScore(const char* category, ScriptingObjectPtr callback)
{
    if (GetGKLeaderboardClass() == nullptr)
        return;
    kits::Ref<GKLeaderboard> leaderboard = GKLeaderboard::init();
    leaderboard->setIdentifier(NSString::stringWithUTF8String(category).get());
    leaderboard->setTimeScope(GKLeaderboardTimeScopeAllTime);
    leaderboard->setRange(NSMakeRange(1, 1));
    LoadScores(leaderboard.get(), nullptr, HoldGameCenterCallback(callback));
}

GcLeaderboardHandle* GcLeaderboardLoadScores(ScriptingObjectPtr board, const char* category, int32_t from, int32_t count,
    const std::vector<std::string>* playerIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
{
    GcLeaderboardHandle* handle = KESTU_NEW(GcLeaderboardHandle, MemLabelIdentifier::Network);
    handle->managedObject.reset(KESTU_NEW(ScriptingGCHandle, MemLabelIdentifier::Network),
        [](ScriptingGCHandle* held) { KESTU_DELETE(held, MemLabelIdentifier::Network); });
    handle->managedObject->AcquireWeak(board);
    ScriptingLiveHandles::Add(handle);
    if (GetGKLeaderboardClass() == nullptr)
        return handle;
    GameCenterCallbackHandle held = HoldGameCenterCallback(callback);
    kits::Ref<NSString> identifier = NSString::stringWithUTF8String(category);
    std::shared_ptr<ScriptingGCHandle> managedObject = handle->managedObject;
    // The handle may be disposed before the leaderboard arrives: the leaderboard goes into a
    // shared slot the handle reads.
    std::shared_ptr<GcLeaderboardSlot> slot = handle->slot;
    LeaderboardWrapper::performCreateLeaderboard(playerIds, [slot, managedObject, identifier, from, count, playerScope, timeScope, held](GKLeaderboard* leaderboard) {
        {
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->leaderboard = leaderboard;
        }
        leaderboard->setIdentifier(identifier.get());
        leaderboard->setTimeScope(GKLeaderboardTimeScope(timeScope));
        leaderboard->setPlayerScope(GKLeaderboardPlayerScope(playerScope));
        leaderboard->setRange(NSMakeRange(NSUInteger(int64_t(from) < 0 ? 0 : from), NSUInteger(int64_t(count) < 0 ? 0 : count)));
        LoadScores(leaderboard, managedObject, held);
    });
    return handle;
}

bool GcLeaderboardLoading(GcLeaderboardHandle* handle)
{
    // Scripts hand the handle back: one that is not live is no request.
    if (!ScriptingLiveHandles::Contains(handle))
        return false;
    std::lock_guard<std::mutex> lock(handle->slot->mutex);
    return handle->slot->leaderboard && handle->slot->leaderboard->isLoading();
}

void GcLeaderboardDispose(GcLeaderboardHandle* handle)
{
    // A repeated or forged handle frees nothing.
    if (!ScriptingLiveHandles::Remove(handle))
        return;
    KESTU_DELETE(handle, MemLabelIdentifier::Network);
}

void GameCenterShowLeaderboardUI(const char* identifier, int32_t timeScope)
{
    if (!s_LeaderboardScreen)
        s_LeaderboardScreen = kits::New<LeaderboardWrapper>();
    kits::Ref<LeaderboardWrapper> instance = s_LeaderboardScreen;
    instance->showLeaderboardUI(NSString::stringWithUTF8String(identifier).get(), timeScope);
}
