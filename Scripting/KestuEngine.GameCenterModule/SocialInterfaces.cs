using System;

namespace KestuEngine.SocialPlatforms
{
    // Player scope of a leaderboard query, handed to Game Center unchanged.
    public enum UserScope
    {
        Global = 0,
        FriendsOnly = 1,
    }

    // Time scope of a leaderboard query, handed to Game Center unchanged.
    public enum TimeScope
    {
        Today = 0,
        Week = 1,
        AllTime = 2,
    }

    public enum UserState
    {
        Online = 0,
        OnlineAndAway = 1,
        OnlineAndBusy = 2,
        Offline = 3,
        Playing = 4,
    }

    // Ranks from `from` (1-based), `count` entries.
    public struct Range
    {
        public int from;
        public int count;

        public Range(int fromValue, int valueCount)
        {
            from = fromValue;
            count = valueCount;
        }
    }

    public interface IUserProfile
    {
        string userName { get; }
        string id { get; }
        bool isFriend { get; }
        UserState state { get; }
        Texture2D image { get; }
    }

    public interface ILocalUser : IUserProfile
    {
        IUserProfile[] friends { get; }
        bool authenticated { get; }
        bool underage { get; }
    }

    public interface IAchievement
    {
        string id { get; set; }
        double percentCompleted { get; set; }
        bool completed { get; }
        bool hidden { get; }
        DateTime lastReportedDate { get; }
    }

    public interface IAchievementDescription
    {
        string id { get; set; }
        string title { get; }
        Texture2D image { get; }
        string achievedDescription { get; }
        string unachievedDescription { get; }
        bool hidden { get; }
        int points { get; }
    }

    public interface IScore
    {
        string leaderboardID { get; set; }
        long value { get; set; }
        DateTime date { get; }
        string formattedValue { get; }
        string userID { get; }
        int rank { get; }
    }

    public interface ILeaderboard
    {
        bool loading { get; }
        string id { get; set; }
        UserScope userScope { get; set; }
        Range range { get; set; }
        TimeScope timeScope { get; set; }
        IScore localUserScore { get; }
        uint maxRange { get; }
        IScore[] scores { get; }
        string title { get; }
        void SetUserFilter(string[] userIDs);
    }

    public interface ISocialPlatform
    {
        ILocalUser localUser { get; }
        void Authenticate(ILocalUser user, Action<bool> callback);
        void Authenticate(ILocalUser user, Action<bool, string> callback);
        void LoadFriends(ILocalUser user, Action<bool> callback);
        void LoadUsers(string[] userIDs, Action<IUserProfile[]> callback);
        void ReportProgress(string achievementID, double progress, Action<bool> callback);
        void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback);
        void LoadAchievements(Action<IAchievement[]> callback);
        IAchievement CreateAchievement();
        void ReportScore(long score, string board, Action<bool> callback);
        void LoadScores(string leaderboardID, Action<IScore[]> callback);
        ILeaderboard CreateLeaderboard();
        void LoadScores(ILeaderboard board, Action<bool> callback);
        bool GetLoading(ILeaderboard board);
        void ShowAchievementsUI();
        void ShowLeaderboardUI();
    }
}
