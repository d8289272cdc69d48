// GameKit on a simulated Game Center service: the local player and its sign-in, other players
// and their photos, friends, achievements with their descriptions, leaderboards and scores,
// and the Game Center screen. The framework is "/System/Library/Frameworks/GameKit.framework";
// while the simulator switches it off, its classes are unavailable (NSClassFromString answers
// null for them).
//
// Every completion handler runs on the kit's thread "GameKit", in the order the requests were
// made; the simulator can hold that thread back (a request in flight) and drain it. The
// authenticate handler runs on the main run loop, which shows the sign-in screen. What the
// service stores for players (achievement progress, scores) lives in
// "$KITS_HOME/Library/GameKit/service.json", written through a temporary file renamed into
// place. A damaged file is logged once, kept as it is, and every request that needs it fails
// with "The Game Center data file is damaged". A process started with
// --kits-game-center-player (Kits/Sim/SimConfig.h) has that account, signed in without a screen.
#pragma once
#include <cstdint>
#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/NSURL.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/UIKit/UIControls.h"
#include "Kits/UIKit/UIViewController.h"

enum GKPhotoSize : NSInteger
{
    GKPhotoSizeSmall = 0,
    GKPhotoSizeNormal = 1,
};

enum GKLeaderboardTimeScope : NSInteger
{
    GKLeaderboardTimeScopeToday = 0,
    GKLeaderboardTimeScopeWeek = 1,
    GKLeaderboardTimeScopeAllTime = 2,
};

enum GKLeaderboardPlayerScope : NSInteger
{
    GKLeaderboardPlayerScopeGlobal = 0,
    GKLeaderboardPlayerScopeFriendsOnly = 1,
};

enum GKGameCenterViewControllerState : NSInteger
{
    GKGameCenterViewControllerStateDefault = -1,
    GKGameCenterViewControllerStateLeaderboards = 0,
    GKGameCenterViewControllerStateAchievements = 1,
};

class GKPlayer : public NSObject
{
    KITS_OBJC_CLASS(GKPlayer, NSObject)

public:
    GKPlayer() = default;
    explicit GKPlayer(std::string playerID) : m_PlayerID(std::move(playerID)) {}

    // The players the service knows of the identifiers (NSString), in the same order; an
    // identifier it does not know fails the whole request with "Unknown player".
    static void loadPlayersForIdentifiers(const NSArray* identifiers, std::function<void(NSArray*, NSError*)> completionHandler);

    // Null while the player has none.
    kits::Ref<NSString> playerID() const;
    kits::Ref<NSString> alias() const;
    // Whether the local player lists this one as a friend.
    bool isFriend() const;
    // The player's photo (a PNG image); a player without one gives "No photo".
    void loadPhotoForSize(GKPhotoSize size, std::function<void(UIImage*, NSError*)> completionHandler);

    // The identifier as it is now ("" for none).
    virtual std::string identifier() const { return m_PlayerID; }

protected:
    std::string m_PlayerID;
};

class GKLocalPlayer : public GKPlayer
{
    KITS_OBJC_CLASS(GKLocalPlayer, GKPlayer)

public:
    static GKLocalPlayer* localPlayer();
    // The signed-in account's identifier; "" while nobody is signed in.
    std::string identifier() const override;

    // Setting the handler starts the sign-in: the handler gets a sign-in view controller when
    // the simulator offers one, then (nil, nil) once signed in or (nil, error) when not. It is
    // kept, and called again whenever the sign-in state changes.
    void setAuthenticateHandler(std::function<void(UIViewController*, NSError*)> handler);
    bool isAuthenticated() const;
    bool isUnderage() const;
    // The friends as players. Answered (respondsToSelector) only while the simulator has the
    // newer friends interface.
    void loadFriendPlayersWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler);
    // The friends' identifiers (NSString).
    void loadFriendsWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler);
};

class GKAchievement : public NSObject
{
    KITS_OBJC_CLASS(GKAchievement, NSObject)

public:
    GKAchievement() = default;
    explicit GKAchievement(const NSString* identifier) : m_Identifier(identifier != nullptr ? identifier->utf8() : std::string()) {}
    static kits::Ref<GKAchievement> initWithIdentifier(const NSString* identifier) { return kits::New<GKAchievement>(identifier); }

    // The local player's achievements with progress.
    static void loadAchievementsWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler);
    // Stores each achievement's progress (progress never goes down).
    static void reportAchievements(const NSArray* achievements, std::function<void(NSError*)> completionHandler);
    static void resetAchievementsWithCompletionHandler(std::function<void(NSError*)> completionHandler);

    kits::Ref<NSString> identifier() const { return NSString::string(m_Identifier); }
    double percentComplete() const { return m_PercentComplete; }
    void setPercentComplete(double percent) { m_PercentComplete = percent; }
    bool isCompleted() const { return m_PercentComplete >= 100.0; }
    bool isHidden() const { return m_Hidden; }
    bool showsCompletionBanner() const { return m_ShowsCompletionBanner; }
    void setShowsCompletionBanner(bool shows) { m_ShowsCompletionBanner = shows; }
    kits::Ref<NSDate> lastReportedDate() const { return NSDate::dateWithTimeIntervalSince1970(m_LastReported); }

    void setStored(double percent, bool hidden, double lastReported)
    {
        m_PercentComplete = percent;
        m_Hidden = hidden;
        m_LastReported = lastReported;
    }

private:
    std::string m_Identifier;
    double m_PercentComplete = 0.0;
    bool m_Hidden = false;
    bool m_ShowsCompletionBanner = false;
    double m_LastReported = 0.0;
};

class GKAchievementDescription : public NSObject
{
    KITS_OBJC_CLASS(GKAchievementDescription, NSObject)

public:
    static void loadAchievementDescriptionsWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler);

    kits::Ref<NSString> identifier() const { return NSString::string(m_Identifier); }
    kits::Ref<NSString> title() const { return NSString::string(m_Title); }
    kits::Ref<NSString> achievedDescription() const { return NSString::string(m_AchievedDescription); }
    kits::Ref<NSString> unachievedDescription() const { return NSString::string(m_UnachievedDescription); }
    bool isHidden() const { return m_Hidden; }
    NSInteger maximumPoints() const { return m_MaximumPoints; }
    // The description's image; one without gives "No image".
    void loadImageWithCompletionHandler(std::function<void(UIImage*, NSError*)> completionHandler);

    std::string m_Identifier;
    std::string m_Title;
    std::string m_AchievedDescription;
    std::string m_UnachievedDescription;
    bool m_Hidden = false;
    NSInteger m_MaximumPoints = 0;
    std::string m_ImagePath;
};

class GKScore : public NSObject
{
    KITS_OBJC_CLASS(GKScore, NSObject)

public:
    GKScore() = default;
    explicit GKScore(const NSString* identifier) : m_Leaderboard(identifier != nullptr ? identifier->utf8() : std::string()) {}
    static kits::Ref<GKScore> initWithLeaderboardIdentifier(const NSString* identifier) { return kits::New<GKScore>(identifier); }

    // Stores the local player's scores; a leaderboard keeps each player's best.
    static void reportScores(const NSArray* scores, std::function<void(NSError*)> completionHandler);

    kits::Ref<NSString> leaderboardIdentifier() const { return NSString::string(m_Leaderboard); }
    int64_t value() const { return m_Value; }
    void setValue(int64_t value) { m_Value = value; }
    kits::Ref<NSDate> date() const { return NSDate::dateWithTimeIntervalSince1970(m_Date); }
    kits::Ref<NSString> formattedValue() const;
    GKPlayer* player() const { return m_Player.get(); }
    NSInteger rank() const { return m_Rank; }

    void setStored(GKPlayer* player, double date, NSInteger rank)
    {
        m_Player = player;
        m_Date = date;
        m_Rank = rank;
    }

private:
    std::string m_Leaderboard;
    int64_t m_Value = 0;
    double m_Date = 0.0;
    kits::Ref<GKPlayer> m_Player;
    NSInteger m_Rank = 0;
};

class GKLeaderboard : public NSObject
{
    KITS_OBJC_CLASS(GKLeaderboard, NSObject)

public:
    GKLeaderboard() = default;
    // Only these players' scores (NSArray of GKPlayer).
    explicit GKLeaderboard(const NSArray* players);
    static kits::Ref<GKLeaderboard> init() { return kits::New<GKLeaderboard>(); }
    static kits::Ref<GKLeaderboard> initWithPlayers(const NSArray* players) { return kits::New<GKLeaderboard>(players); }

    kits::Ref<NSString> identifier() const { return NSString::string(m_Identifier); }
    void setIdentifier(const NSString* identifier) { m_Identifier = identifier != nullptr ? identifier->utf8() : std::string(); }
    GKLeaderboardTimeScope timeScope() const { return m_TimeScope; }
    void setTimeScope(GKLeaderboardTimeScope scope) { m_TimeScope = scope; }
    GKLeaderboardPlayerScope playerScope() const { return m_PlayerScope; }
    void setPlayerScope(GKLeaderboardPlayerScope scope) { m_PlayerScope = scope; }
    NSRange range() const { return m_Range; }
    void setRange(NSRange range) { m_Range = range; }

    // The scores ranked best first, the range's part of them (location from 1). Sets the local
    // player's score, the number of ranked scores and the title on the way.
    void loadScoresWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler);
    bool isLoading() const { return m_Loading.load(); }
    GKScore* localPlayerScore() const { return m_LocalPlayerScore.get(); }
    NSUInteger maxRange() const { return m_MaxRange; }
    // Null for a leaderboard the service has no title for.
    kits::Ref<NSString> title() const { return m_Title.empty() ? nullptr : NSString::string(m_Title); }

private:
    std::string m_Identifier;
    GKLeaderboardTimeScope m_TimeScope = GKLeaderboardTimeScopeAllTime;
    GKLeaderboardPlayerScope m_PlayerScope = GKLeaderboardPlayerScopeGlobal;
    NSRange m_Range = NSMakeRange(1, 25);
    bool m_HasPlayers = false;
    std::vector<std::string> m_Players;
    std::atomic<bool> m_Loading{false};
    kits::Ref<GKScore> m_LocalPlayerScore;
    NSUInteger m_MaxRange = 0;
    std::string m_Title;
};

// The Game Center screen. Its delegate (not retained) hears gameCenterViewControllerDidFinish:
// with the controller when the player closes it.
class GKGameCenterViewController : public UIViewController
{
    KITS_OBJC_CLASS(GKGameCenterViewController, UIViewController)

public:
    NSObject* gameCenterDelegate() const { return m_Delegate; }
    void setGameCenterDelegate(NSObject* delegate) { m_Delegate = delegate; }
    GKGameCenterViewControllerState viewState() const { return m_ViewState; }
    void setViewState(GKGameCenterViewControllerState state) { m_ViewState = state; }
    // Answered (respondsToSelector) only while the simulator has the newer leaderboard interface.
    kits::Ref<NSString> leaderboardIdentifier() const;
    void setLeaderboardIdentifier(const NSString* identifier);
    // The older name of the same setting.
    void setLeaderboardCategory(const NSString* category);
    const std::string& leaderboard() const { return m_Leaderboard; }
    // Which setter set it: "identifier" or "category" ("" when none did).
    const std::string& leaderboardSetter() const { return m_LeaderboardSetter; }
    GKLeaderboardTimeScope leaderboardTimeScope() const { return m_LeaderboardTimeScope; }
    void setLeaderboardTimeScope(GKLeaderboardTimeScope scope) { m_LeaderboardTimeScope = scope; }

private:
    NSObject* m_Delegate = nullptr;
    GKGameCenterViewControllerState m_ViewState = GKGameCenterViewControllerStateDefault;
    std::string m_Leaderboard;
    std::string m_LeaderboardSetter;
    GKLeaderboardTimeScope m_LeaderboardTimeScope = GKLeaderboardTimeScopeToday;
};

// The service seen from the simulator (tests). Reset() (and kits::sim::Reset) empties it: the
// framework present with both newer interfaces, nobody signed in, no players, descriptions,
// titles or injected failures. The stored file stays.
namespace kits::sim::gamekit
{
struct PlayerInfo
{
    std::string playerID;
    std::string alias;
    // A PNG file ("": the player has no photo).
    std::string photoPath;
    bool underage = false;
};

void Reset();
// Forgets what was read of the stored file, so the next request reads it again (as the next
// launch would); RemoveStoredData deletes it.
void ReloadStore();
void RemoveStoredData();
void SetFrameworkPresent(bool present);
void SetFriendPlayersInterface(bool present);
void SetLeaderboardIdentifierInterface(bool present);

// The device's account: the player who signs in, and whether the sign-in needs the player's
// answer on a sign-in screen first (it is offered to the authenticate handler).
void SetAccount(const PlayerInfo& player, bool needsSignInScreen);
// The player answered the offered sign-in screen: signed in, or "The user canceled".
void FinishSignIn(bool signedIn);
// Signs out without telling the handler (as when the simulated device starts signed out).
void SignOut();
// Every player the service knows (the account's player is known once set).
void AddPlayer(const PlayerInfo& player);
void SetFriends(const std::vector<std::string>& playerIDs);
void AddAchievementDescription(const GKAchievementDescription& description);
void SetLeaderboardTitle(const std::string& leaderboard, const std::string& title);
// A score of another player, as if that player had reported it at the date.
void StoreScore(const std::string& leaderboard, const std::string& playerID, int64_t value, double date);

// The next request of that kind fails with the description: "authenticate", "loadPlayers",
// "loadFriends", "loadPhoto", "loadAchievements", "reportAchievements", "resetAchievements",
// "loadDescriptions", "loadImage", "reportScores", "loadScores".
void FailNext(const std::string& request, const std::string& localizedDescription);
// Requests of each kind so far, as above ("loadFriendPlayers" for the newer friends call).
int32_t RequestCount(const std::string& request);
// Every achievement sent to reportAchievements: identifier, percent, banner flag.
struct ReportedAchievement
{
    std::string identifier;
    double percent;
    bool showsCompletionBanner;
};
std::vector<ReportedAchievement> ReportedAchievements();

// While held, completions wait; Drain lets them run and returns once everything started so
// far (and everything it started in turn) has completed, the main run loop's due work included
// (main thread only). In virtual time requests complete on the main run loop instead of the
// service's thread, so that runs repeat frame for frame; holding keeps nothing back there.
void Hold(bool hold);
void Drain();

// The player closes the screen: its delegate hears gameCenterViewControllerDidFinish:.
void CloseGameCenterViewController(GKGameCenterViewController* controller);
}
