#include "Kits/GameKit/GameKit.h"
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/SerialWorkQueue.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
const char* const kErrorDomain = "GKErrorDomain";
const char* const kDamaged = "The Game Center data file is damaged";
const char* const kNotAuthenticated = "The requested operation could not be completed because local player has not been authenticated";

kits::SerialWorkQueue& Queue()
{
    static kits::SerialWorkQueue* const s_Queue = new kits::SerialWorkQueue("GameKit");
    return *s_Queue;
}

typedef std::map<std::string, kits::Ref<NSObject>> Values;

struct Service
{
    std::mutex mutex;
    bool frameworkPresent = true;
    bool friendPlayersInterface = true;
    bool leaderboardIdentifierInterface = true;
    kits::sim::gamekit::PlayerInfo account;
    bool hasAccount = false;
    bool needsSignInScreen = false;
    bool authenticated = false;
    std::function<void(UIViewController*, NSError*)> authenticateHandler;
    // The sign-in screen offered last (main thread only).
    kits::Ref<UIViewController> signInScreen;
    std::map<std::string, kits::sim::gamekit::PlayerInfo> players;
    std::vector<std::string> friends;
    std::vector<kits::Ref<GKAchievementDescription>> descriptions;
    std::map<std::string, std::string> titles;
    std::map<std::string, std::string> failNext;
    std::map<std::string, int32_t> requestCounts;
    std::vector<kits::sim::gamekit::ReportedAchievement> reported;
    // The stored file: read on first use; damaged stays damaged until Reset.
    bool storeRead = false;
    bool storeDamaged = false;
    Values store;
};

// The account the simulator was started with (--kits-game-center-player) signs in without a
// screen, so a running game can sign in at all; tests set theirs with SetAccount.
void TakeConfiguredAccount(Service& service)
{
    const kits::sim::Config& config = kits::sim::GetConfig();
    if (config.gameCenterPlayerID.empty())
        return;
    kits::sim::gamekit::PlayerInfo player;
    player.playerID = config.gameCenterPlayerID;
    player.alias = config.gameCenterPlayerAlias;
    service.account = player;
    service.hasAccount = true;
    service.players[player.playerID] = player;
}

Service& GetService()
{
    static Service* const s_Service = [] {
        Service* service = new Service();
        TakeConfiguredAccount(*service);
        return service;
    }();
    return *s_Service;
}

// A request's work and completion: on the service's own thread, or in virtual time on the main
// run loop, so that a virtual-time run answers in the same frame whatever the machine's load.
void PostRequest(std::function<void()> work)
{
    if (kits::sim::IsVirtualTime())
        kits::sim::Schedule(0.0, std::move(work), &GetService());
    else
        Queue().post(std::move(work));
}

std::string StorePath()
{
    return kits::sim::HomePath() + "/Library/GameKit/service.json";
}

kits::Ref<NSError> Error(const std::string& description)
{
    return NSError::error(kErrorDomain, 1, description);
}

// Counts the request and takes its injected failure; "" when it goes ahead. Under the lock.
std::string BeginRequest(Service& service, const std::string& request)
{
    ++service.requestCounts[request];
    auto found = service.failNext.find(request);
    if (found == service.failNext.end())
        return std::string();
    std::string description = found->second;
    service.failNext.erase(found);
    return description;
}

// The stored values, read once; false when the file is damaged. Under the lock.
bool ReadStore(Service& service)
{
    if (service.storeRead)
        return !service.storeDamaged;
    service.storeRead = true;
    std::string error;
    kits::Ref<NSData> data = NSData::dataWithContentsOfFile(StorePath().c_str(), &error);
    if (!data)
        return true;
    if (!ParseUserDefaultsFile(static_cast<const char*>(data->bytes()), data->length(), service.store, error))
    {
        NSLog("GameKit: \"%s\" is damaged (%s); it is left as it is", StorePath().c_str(), error.c_str());
        service.store.clear();
        service.storeDamaged = true;
        return false;
    }
    return true;
}

bool WriteStore(Service& service)
{
    return kits::WriteFileAtomically(StorePath(), FormatUserDefaultsFile(service.store));
}

// store[key][inner] as a mutable dictionary, made when missing. Under the lock.
NSMutableDictionary* Section(Values& values, const std::string& key)
{
    NSMutableDictionary* section = kits::Cast<NSMutableDictionary>(values[key]);
    if (section != nullptr)
        return section;
    kits::Ref<NSMutableDictionary> made = kits::New<NSMutableDictionary>();
    if (const NSDictionary* read = kits::Cast<NSDictionary>(values[key]))
        for (const auto& entry : read->entries())
            made->setObject(entry.second.get(), entry.first);
    values[key] = made;
    return made.get();
}

NSMutableDictionary* Section(NSMutableDictionary* parent, const std::string& key)
{
    NSMutableDictionary* section = kits::Cast<NSMutableDictionary>(parent->objectForKey(key));
    if (section != nullptr)
        return section;
    kits::Ref<NSMutableDictionary> made = kits::New<NSMutableDictionary>();
    if (const NSDictionary* read = kits::Cast<NSDictionary>(parent->objectForKey(key)))
        for (const auto& entry : read->entries())
            made->setObject(entry.second.get(), entry.first);
    parent->setObject(made.get(), key);
    return made.get();
}

double Number(const NSDictionary* record, const char* key)
{
    const NSNumber* number = record != nullptr ? kits::Cast<NSNumber>(record->objectForKey(std::string(key))) : nullptr;
    return number != nullptr ? number->doubleValue() : 0.0;
}

int64_t Integer(const NSDictionary* record, const char* key)
{
    const NSNumber* number = record != nullptr ? kits::Cast<NSNumber>(record->objectForKey(std::string(key))) : nullptr;
    return number != nullptr ? number->longLongValue() : 0;
}

kits::Ref<NSDictionary> Record(std::map<std::string, kits::Ref<NSObject>> values)
{
    return kits::New<NSDictionary>(std::move(values));
}

kits::Ref<GKPlayer> MakePlayer(const std::string& playerID)
{
    return kits::New<GKPlayer>(playerID);
}

bool IsFriend(const Service& service, const std::string& playerID)
{
    return std::find(service.friends.begin(), service.friends.end(), playerID) != service.friends.end();
}

bool FrameworkPresent()
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    return service.frameworkPresent;
}

bool FriendPlayersInterface()
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    return service.friendPlayersInterface;
}

bool LeaderboardIdentifierInterface()
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    return service.leaderboardIdentifierInterface;
}

void SetUpClass(kits::objc::Class* cls)
{
    cls->setAvailability(&FrameworkPresent);
}

// The sign-in answers on the main run loop, as its screen belongs to the main thread.
void PostToMain(std::function<void()> work)
{
    kits::sim::Schedule(0.0, std::move(work), &GetService());
}

// Runs the handler with the sign-in state as it is then.
void PostAuthenticateResult()
{
    PostToMain([] {
        Service& service = GetService();
        // The service closes its own screen before it answers.
        kits::Ref<UIViewController> screen = std::move(service.signInScreen);
        if (screen && screen->presentingViewController() != nullptr)
            screen->dismissViewControllerAnimated(false, nullptr);
        std::function<void(UIViewController*, NSError*)> handler;
        kits::Ref<NSError> error;
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            handler = service.authenticateHandler;
            if (!service.authenticated)
                error = Error("The user canceled");
        }
        if (handler)
            handler(nullptr, error.get());
    });
}
}

KITS_OBJC_IMPLEMENT_CLASS(GKPlayer, &SetUpClass)
KITS_OBJC_IMPLEMENT_CLASS(GKLocalPlayer, [](kits::objc::Class* cls) {
    SetUpClass(cls);
    NSBundle::registerSystemFramework("GameKit");
    kits::objc::class_addMethod(cls, "loadFriendPlayersWithCompletionHandler:",
        std::function<void(kits::objc::Object*, std::function<void(NSArray*, NSError*)>)>(
            [](kits::objc::Object* self, std::function<void(NSArray*, NSError*)> handler) {
                static_cast<GKLocalPlayer*>(self)->loadFriendPlayersWithCompletionHandler(std::move(handler));
            }),
        &FriendPlayersInterface);
    kits::sim::AddResetHook(&kits::sim::gamekit::Reset);
})
KITS_OBJC_IMPLEMENT_CLASS(GKAchievement, &SetUpClass)
KITS_OBJC_IMPLEMENT_CLASS(GKAchievementDescription, &SetUpClass)
KITS_OBJC_IMPLEMENT_CLASS(GKScore, &SetUpClass)
KITS_OBJC_IMPLEMENT_CLASS(GKLeaderboard, &SetUpClass)
KITS_OBJC_IMPLEMENT_CLASS(GKGameCenterViewController, [](kits::objc::Class* cls) {
    SetUpClass(cls);
    kits::objc::class_addMethod(cls, "leaderboardIdentifier",
        std::function<kits::Ref<NSString>(kits::objc::Object*)>(
            [](kits::objc::Object* self) { return static_cast<GKGameCenterViewController*>(self)->leaderboardIdentifier(); }),
        &LeaderboardIdentifierInterface);
})

// ---- Players ----

kits::Ref<NSString> GKPlayer::playerID() const
{
    const std::string id = identifier();
    return id.empty() ? nullptr : NSString::string(id);
}

kits::Ref<NSString> GKPlayer::alias() const
{
    const std::string id = identifier();
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    auto found = service.players.find(id);
    return found == service.players.end() || found->second.alias.empty() ? nullptr : NSString::string(found->second.alias);
}

bool GKPlayer::isFriend() const
{
    const std::string id = identifier();
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    return IsFriend(service, id);
}

void GKPlayer::loadPlayersForIdentifiers(const NSArray* identifiers, std::function<void(NSArray*, NSError*)> completionHandler)
{
    std::vector<std::string> wanted;
    for (NSUInteger i = 0; identifiers != nullptr && i < identifiers->count(); ++i)
    {
        const NSString* text = kits::Cast<NSString>(identifiers->objectAtIndex(i));
        wanted.push_back(text != nullptr ? text->utf8() : std::string());
    }
    PostRequest([wanted, completionHandler] {
        Service& service = GetService();
        std::string failure;
        kits::Ref<NSMutableArray> players = kits::New<NSMutableArray>();
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadPlayers");
            for (size_t i = 0; failure.empty() && i < wanted.size(); ++i)
            {
                if (service.players.count(wanted[i]) == 0)
                    failure = "Unknown player";
                else
                    players->addObject(MakePlayer(wanted[i]).get());
            }
        }
        if (completionHandler)
            completionHandler(failure.empty() ? players.get() : nullptr, failure.empty() ? nullptr : Error(failure).get());
    });
}

void GKPlayer::loadPhotoForSize(GKPhotoSize, std::function<void(UIImage*, NSError*)> completionHandler)
{
    const std::string playerID = identifier();
    PostRequest([playerID, completionHandler] {
        Service& service = GetService();
        std::string failure;
        std::string path;
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadPhoto");
            auto found = service.players.find(playerID);
            if (found != service.players.end())
                path = found->second.photoPath;
        }
        kits::Ref<UIImage> image = failure.empty() && !path.empty() ? UIImage::imageWithContentsOfFile(path.c_str()) : nullptr;
        if (failure.empty() && !image)
            failure = "No photo";
        if (completionHandler)
            completionHandler(image.get(), failure.empty() ? nullptr : Error(failure).get());
    });
}

GKLocalPlayer* GKLocalPlayer::localPlayer()
{
    static GKLocalPlayer* const s_LocalPlayer = new GKLocalPlayer();
    return s_LocalPlayer;
}

std::string GKLocalPlayer::identifier() const
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    return service.authenticated ? service.account.playerID : std::string();
}

void GKLocalPlayer::setAuthenticateHandler(std::function<void(UIViewController*, NSError*)> handler)
{
    Service& service = GetService();
    std::string failure;
    bool offerScreen = false;
    {
        std::lock_guard<std::mutex> lock(service.mutex);
        service.authenticateHandler = handler;
        failure = BeginRequest(service, "authenticate");
        if (failure.empty() && service.hasAccount && !service.authenticated)
        {
            offerScreen = service.needsSignInScreen;
            service.authenticated = !offerScreen;
        }
    }
    if (!offerScreen)
    {
        if (failure.empty())
            PostAuthenticateResult();
        else
            PostToMain([handler, failure] {
                if (handler)
                    handler(nullptr, Error(failure).get());
            });
        return;
    }
    PostToMain([handler] {
        kits::Ref<UIViewController> signIn = kits::New<UIViewController>();
        GetService().signInScreen = signIn;
        if (handler)
            handler(signIn.get(), nullptr);
    });
}

bool GKLocalPlayer::isAuthenticated() const
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    return service.authenticated;
}

bool GKLocalPlayer::isUnderage() const
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    return service.authenticated && service.account.underage;
}

void GKLocalPlayer::loadFriendPlayersWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler)
{
    PostRequest([completionHandler] {
        Service& service = GetService();
        std::string failure;
        kits::Ref<NSMutableArray> friends = kits::New<NSMutableArray>();
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadFriendPlayers");
            if (failure.empty() && !service.authenticated)
                failure = kNotAuthenticated;
            for (const std::string& id : service.friends)
                friends->addObject(MakePlayer(id).get());
        }
        if (completionHandler)
            completionHandler(failure.empty() ? friends.get() : nullptr, failure.empty() ? nullptr : Error(failure).get());
    });
}

void GKLocalPlayer::loadFriendsWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler)
{
    PostRequest([completionHandler] {
        Service& service = GetService();
        std::string failure;
        kits::Ref<NSMutableArray> identifiers = kits::New<NSMutableArray>();
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadFriends");
            if (failure.empty() && !service.authenticated)
                failure = kNotAuthenticated;
            for (const std::string& id : service.friends)
                identifiers->addObject(NSString::string(id).get());
        }
        if (completionHandler)
            completionHandler(failure.empty() ? identifiers.get() : nullptr, failure.empty() ? nullptr : Error(failure).get());
    });
}

// ---- Achievements ----

void GKAchievement::loadAchievementsWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler)
{
    PostRequest([completionHandler] {
        Service& service = GetService();
        std::string failure;
        kits::Ref<NSMutableArray> achievements = kits::New<NSMutableArray>();
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadAchievements");
            if (failure.empty() && !service.authenticated)
                failure = kNotAuthenticated;
            if (failure.empty() && !ReadStore(service))
                failure = kDamaged;
            if (failure.empty())
            {
                const NSDictionary* all = kits::Cast<NSDictionary>(service.store["achievements"]);
                const NSDictionary* mine = all != nullptr ? kits::Cast<NSDictionary>(all->objectForKey(service.account.playerID)) : nullptr;
                for (const auto& entry : mine != nullptr ? mine->entries() : std::map<std::string, kits::Ref<NSObject>>())
                {
                    const NSDictionary* record = kits::Cast<NSDictionary>(entry.second);
                    bool hidden = false;
                    for (const kits::Ref<GKAchievementDescription>& description : service.descriptions)
                        hidden = hidden || (description->m_Identifier == entry.first && description->m_Hidden);
                    kits::Ref<GKAchievement> achievement = GKAchievement::initWithIdentifier(NSString::string(entry.first).get());
                    achievement->setStored(Number(record, "percent"), hidden, Number(record, "date"));
                    achievements->addObject(achievement.get());
                }
            }
        }
        if (completionHandler)
            completionHandler(failure.empty() ? achievements.get() : nullptr, failure.empty() ? nullptr : Error(failure).get());
    });
}

void GKAchievement::reportAchievements(const NSArray* achievements, std::function<void(NSError*)> completionHandler)
{
    std::vector<kits::Ref<GKAchievement>> sent;
    for (NSUInteger i = 0; achievements != nullptr && i < achievements->count(); ++i)
        if (GKAchievement* achievement = kits::Cast<GKAchievement>(achievements->objectAtIndex(i)))
            sent.emplace_back(achievement);
    PostRequest([sent, completionHandler] {
        Service& service = GetService();
        std::string failure;
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "reportAchievements");
            for (const kits::Ref<GKAchievement>& achievement : sent)
                service.reported.push_back({achievement->identifier()->utf8(), achievement->percentComplete(), achievement->showsCompletionBanner()});
            if (failure.empty() && !service.authenticated)
                failure = kNotAuthenticated;
            if (failure.empty() && !ReadStore(service))
                failure = kDamaged;
            if (failure.empty())
            {
                NSMutableDictionary* mine = Section(Section(service.store, "achievements"), service.account.playerID);
                for (const kits::Ref<GKAchievement>& achievement : sent)
                {
                    const std::string id = achievement->identifier()->utf8();
                    const double stored = Number(kits::Cast<NSDictionary>(mine->objectForKey(id)), "percent");
                    const double percent = std::clamp(achievement->percentComplete(), 0.0, 100.0);
                    if (!(percent > stored))
                        continue;
                    mine->setObject(Record({{"percent", NSNumber::numberWithDouble(percent)}, {"date", NSNumber::numberWithDouble(kits::sim::WallClock())}}).get(), id);
                }
                if (!WriteStore(service))
                    failure = "The Game Center data file could not be written";
            }
        }
        if (completionHandler)
            completionHandler(failure.empty() ? nullptr : Error(failure).get());
    });
}

void GKAchievement::resetAchievementsWithCompletionHandler(std::function<void(NSError*)> completionHandler)
{
    PostRequest([completionHandler] {
        Service& service = GetService();
        std::string failure;
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "resetAchievements");
            if (failure.empty() && !service.authenticated)
                failure = kNotAuthenticated;
            if (failure.empty() && !ReadStore(service))
                failure = kDamaged;
            if (failure.empty())
            {
                Section(service.store, "achievements")->removeObjectForKey(NSString::string(service.account.playerID).get());
                if (!WriteStore(service))
                    failure = "The Game Center data file could not be written";
            }
        }
        if (completionHandler)
            completionHandler(failure.empty() ? nullptr : Error(failure).get());
    });
}

void GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler)
{
    PostRequest([completionHandler] {
        Service& service = GetService();
        std::string failure;
        kits::Ref<NSMutableArray> descriptions = kits::New<NSMutableArray>();
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadDescriptions");
            for (const kits::Ref<GKAchievementDescription>& description : service.descriptions)
                descriptions->addObject(description.get());
        }
        if (completionHandler)
            completionHandler(failure.empty() ? descriptions.get() : nullptr, failure.empty() ? nullptr : Error(failure).get());
    });
}

void GKAchievementDescription::loadImageWithCompletionHandler(std::function<void(UIImage*, NSError*)> completionHandler)
{
    const std::string path = m_ImagePath;
    PostRequest([path, completionHandler] {
        Service& service = GetService();
        std::string failure;
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadImage");
        }
        kits::Ref<UIImage> image = failure.empty() && !path.empty() ? UIImage::imageWithContentsOfFile(path.c_str()) : nullptr;
        if (failure.empty() && !image)
            failure = "No image";
        if (completionHandler)
            completionHandler(image.get(), failure.empty() ? nullptr : Error(failure).get());
    });
}

// ---- Scores and leaderboards ----

kits::Ref<NSString> GKScore::formattedValue() const
{
    return NSString::string(std::to_string(m_Value));
}

void GKScore::reportScores(const NSArray* scores, std::function<void(NSError*)> completionHandler)
{
    std::vector<std::pair<std::string, int64_t>> sent;
    for (NSUInteger i = 0; scores != nullptr && i < scores->count(); ++i)
        if (const GKScore* score = kits::Cast<GKScore>(scores->objectAtIndex(i)))
            sent.emplace_back(score->m_Leaderboard, score->m_Value);
    PostRequest([sent, completionHandler] {
        Service& service = GetService();
        std::string failure;
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "reportScores");
            if (failure.empty() && !service.authenticated)
                failure = kNotAuthenticated;
            for (size_t i = 0; failure.empty() && i < sent.size(); ++i)
                if (sent[i].first.empty())
                    failure = "Invalid leaderboard";
            if (failure.empty() && !ReadStore(service))
                failure = kDamaged;
            if (failure.empty())
            {
                for (const auto& score : sent)
                {
                    NSMutableDictionary* board = Section(Section(service.store, "scores"), score.first);
                    const NSDictionary* stored = kits::Cast<NSDictionary>(board->objectForKey(service.account.playerID));
                    if (stored != nullptr && Integer(stored, "value") >= score.second)
                        continue;
                    board->setObject(Record({{"value", NSNumber::numberWithLongLong(score.second)}, {"date", NSNumber::numberWithDouble(kits::sim::WallClock())}}).get(),
                        service.account.playerID);
                }
                if (!WriteStore(service))
                    failure = "The Game Center data file could not be written";
            }
        }
        if (completionHandler)
            completionHandler(failure.empty() ? nullptr : Error(failure).get());
    });
}

GKLeaderboard::GKLeaderboard(const NSArray* players)
    : m_HasPlayers(true)
{
    for (NSUInteger i = 0; players != nullptr && i < players->count(); ++i)
        if (const GKPlayer* player = kits::Cast<GKPlayer>(players->objectAtIndex(i)))
            m_Players.push_back(player->identifier());
}

void GKLeaderboard::loadScoresWithCompletionHandler(std::function<void(NSArray*, NSError*)> completionHandler)
{
    m_Loading = true;
    kits::Ref<GKLeaderboard> self(this);
    PostRequest([self, completionHandler] {
        Service& service = GetService();
        std::string failure;
        kits::Ref<NSMutableArray> result = kits::New<NSMutableArray>();
        {
            std::lock_guard<std::mutex> lock(service.mutex);
            failure = BeginRequest(service, "loadScores");
            if (failure.empty() && !service.authenticated)
                failure = kNotAuthenticated;
            if (failure.empty() && self->m_Identifier.empty())
                failure = "Invalid leaderboard";
            if (failure.empty() && !ReadStore(service))
                failure = kDamaged;
            if (failure.empty())
            {
                struct Entry
                {
                    std::string player;
                    int64_t value;
                    double date;
                };
                std::vector<Entry> entries;
                const double now = kits::sim::WallClock();
                const double window = self->m_TimeScope == GKLeaderboardTimeScopeToday ? 86400.0 : self->m_TimeScope == GKLeaderboardTimeScopeWeek ? 7 * 86400.0 : -1.0;
                const NSDictionary* scores = kits::Cast<NSDictionary>(service.store["scores"]);
                const NSDictionary* board = scores != nullptr ? kits::Cast<NSDictionary>(scores->objectForKey(self->m_Identifier)) : nullptr;
                for (const auto& stored : board != nullptr ? board->entries() : std::map<std::string, kits::Ref<NSObject>>())
                {
                    const NSDictionary* record = kits::Cast<NSDictionary>(stored.second);
                    const double date = Number(record, "date");
                    if (window >= 0 && now - date > window)
                        continue;
                    if (self->m_HasPlayers && std::find(self->m_Players.begin(), self->m_Players.end(), stored.first) == self->m_Players.end())
                        continue;
                    if (self->m_PlayerScope == GKLeaderboardPlayerScopeFriendsOnly && stored.first != service.account.playerID && !IsFriend(service, stored.first))
                        continue;
                    entries.push_back({stored.first, Integer(record, "value"), date});
                }
                std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.value > b.value; });
                self->m_LocalPlayerScore = nullptr;
                for (size_t i = 0; i < entries.size(); ++i)
                {
                    kits::Ref<GKScore> score = GKScore::initWithLeaderboardIdentifier(NSString::string(self->m_Identifier).get());
                    score->setValue(entries[i].value);
                    score->setStored(MakePlayer(entries[i].player).get(), entries[i].date, NSInteger(i + 1));
                    if (entries[i].player == service.account.playerID)
                        self->m_LocalPlayerScore = score;
                    const NSUInteger rank = i + 1;
                    if (rank >= self->m_Range.location && rank - self->m_Range.location < self->m_Range.length)
                        result->addObject(score.get());
                }
                self->m_MaxRange = entries.size();
                auto title = service.titles.find(self->m_Identifier);
                self->m_Title = title != service.titles.end() ? title->second : std::string();
            }
        }
        self->m_Loading = false;
        if (completionHandler)
            completionHandler(failure.empty() ? result.get() : nullptr, failure.empty() ? nullptr : Error(failure).get());
    });
}

// ---- The screen ----

kits::Ref<NSString> GKGameCenterViewController::leaderboardIdentifier() const
{
    return m_Leaderboard.empty() ? nullptr : NSString::string(m_Leaderboard);
}

void GKGameCenterViewController::setLeaderboardIdentifier(const NSString* identifier)
{
    m_Leaderboard = identifier != nullptr ? identifier->utf8() : std::string();
    m_LeaderboardSetter = "identifier";
}

void GKGameCenterViewController::setLeaderboardCategory(const NSString* category)
{
    m_Leaderboard = category != nullptr ? category->utf8() : std::string();
    m_LeaderboardSetter = "category";
}

namespace kits::sim::gamekit
{
void Reset()
{
    Drain();
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    service.frameworkPresent = true;
    service.friendPlayersInterface = true;
    service.leaderboardIdentifierInterface = true;
    service.account = PlayerInfo();
    service.hasAccount = false;
    service.needsSignInScreen = false;
    service.authenticated = false;
    service.authenticateHandler = nullptr;
    service.signInScreen = nullptr;
    service.players.clear();
    service.friends.clear();
    service.descriptions.clear();
    service.titles.clear();
    service.failNext.clear();
    service.requestCounts.clear();
    service.reported.clear();
    service.storeRead = false;
    service.storeDamaged = false;
    service.store.clear();
    TakeConfiguredAccount(service);
}

void ReloadStore()
{
    Drain();
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().storeRead = false;
    GetService().storeDamaged = false;
    GetService().store.clear();
}

void RemoveStoredData()
{
    ReloadStore();
    std::remove(StorePath().c_str());
}

void SetFrameworkPresent(bool present)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().frameworkPresent = present;
}

void SetFriendPlayersInterface(bool present)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().friendPlayersInterface = present;
}

void SetLeaderboardIdentifierInterface(bool present)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().leaderboardIdentifierInterface = present;
}

void SetAccount(const PlayerInfo& player, bool needsSignInScreen)
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    service.account = player;
    service.hasAccount = !player.playerID.empty();
    service.needsSignInScreen = needsSignInScreen;
    service.authenticated = false;
    if (service.hasAccount)
        service.players[player.playerID] = player;
}

void FinishSignIn(bool signedIn)
{
    {
        Service& service = GetService();
        std::lock_guard<std::mutex> lock(service.mutex);
        service.authenticated = signedIn && service.hasAccount;
    }
    PostAuthenticateResult();
}

void SignOut()
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().authenticated = false;
}

void AddPlayer(const PlayerInfo& player)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().players[player.playerID] = player;
}

void SetFriends(const std::vector<std::string>& playerIDs)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().friends = playerIDs;
}

void AddAchievementDescription(const GKAchievementDescription& description)
{
    kits::Ref<GKAchievementDescription> copy = kits::New<GKAchievementDescription>();
    copy->m_Identifier = description.m_Identifier;
    copy->m_Title = description.m_Title;
    copy->m_AchievedDescription = description.m_AchievedDescription;
    copy->m_UnachievedDescription = description.m_UnachievedDescription;
    copy->m_Hidden = description.m_Hidden;
    copy->m_MaximumPoints = description.m_MaximumPoints;
    copy->m_ImagePath = description.m_ImagePath;
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().descriptions.push_back(copy);
}

void SetLeaderboardTitle(const std::string& leaderboard, const std::string& title)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().titles[leaderboard] = title;
}

void StoreScore(const std::string& leaderboard, const std::string& playerID, int64_t value, double date)
{
    Service& service = GetService();
    std::lock_guard<std::mutex> lock(service.mutex);
    if (!ReadStore(service))
        return;
    Section(Section(service.store, "scores"), leaderboard)->setObject(
        Record({{"value", NSNumber::numberWithLongLong(value)}, {"date", NSNumber::numberWithDouble(date)}}).get(), playerID);
    WriteStore(service);
}

void FailNext(const std::string& request, const std::string& localizedDescription)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    GetService().failNext[request] = localizedDescription;
}

int32_t RequestCount(const std::string& request)
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    auto found = GetService().requestCounts.find(request);
    return found != GetService().requestCounts.end() ? found->second : 0;
}

std::vector<ReportedAchievement> ReportedAchievements()
{
    std::lock_guard<std::mutex> lock(GetService().mutex);
    return GetService().reported;
}

void Hold(bool hold)
{
    Queue().hold(hold);
}

void Drain()
{
    do
        Queue().drain();
    while (kits::sim::RunDue(kits::sim::kRunLoopCommonModes) != 0);
}

void CloseGameCenterViewController(GKGameCenterViewController* controller)
{
    NSObject* delegate = controller != nullptr ? controller->gameCenterDelegate() : nullptr;
    if (delegate != nullptr && delegate->respondsToSelector("gameCenterViewControllerDidFinish:"))
        kits::objc::objc_msgSend<void>(delegate, "gameCenterViewControllerDidFinish:", static_cast<kits::objc::Object*>(controller));
}
}
