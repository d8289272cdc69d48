using System;
using System.Runtime.InteropServices;

namespace KestuEngine.SocialPlatforms
{
    [StructLayout(LayoutKind.Sequential)]
    public class UserProfile : IUserProfile
    {
        // One text for new profiles, new scores and the local user that has not been populated.
        internal const string kDefaultUserID = "0";
        internal const string kDefaultUserName = "Uninitialized";

        internal string m_UserName;
        internal string m_ID;
        internal bool m_IsFriend;
        internal UserState m_State;
        internal Texture2D m_Image;

        public UserProfile()
        {
            m_UserName = kDefaultUserName;
            m_ID = kDefaultUserID;
            m_IsFriend = false;
            m_State = UserState.Offline;
            m_Image = new Texture2D(32, 32);
        }

        public UserProfile(string name, string id, bool friend, UserState state, Texture2D image)
        {
            m_UserName = name;
            m_ID = id;
            m_IsFriend = friend;
            m_State = state;
            m_Image = image;
        }

        public string userName { get { return m_UserName; } }
        public string id { get { return m_ID; } }
        public bool isFriend { get { return m_IsFriend; } }
        public UserState state { get { return m_State; } }
        public Texture2D image { get { return m_Image; } }

        public void SetUserName(string name) { m_UserName = name; }
        public void SetUserID(string id) { m_ID = id; }
        public void SetImage(Texture2D image) { m_Image = image; }

        public override string ToString()
        {
            return id + " - " + userName + " - " + isFriend + " - " + state;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class LocalUser : UserProfile, ILocalUser
    {
        internal IUserProfile[] m_Friends;
        internal bool m_Authenticated;
        internal bool m_Underage;

        public LocalUser()
        {
            m_Friends = new UserProfile[0];
            m_Authenticated = false;
            m_Underage = false;
        }

        public IUserProfile[] friends { get { return m_Friends; } }
        public bool authenticated { get { return m_Authenticated; } }
        public bool underage { get { return m_Underage; } }

        public void SetFriends(IUserProfile[] friends) { m_Friends = friends; }
        public void SetAuthenticated(bool value) { m_Authenticated = value; }
        public void SetUnderage(bool value) { m_Underage = value; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Achievement : IAchievement
    {
        internal const string kDefaultID = "unknown";

        internal bool m_Completed;
        internal bool m_Hidden;
        internal DateTime m_LastReportedDate;
        string m_ID;
        double m_PercentCompleted;

        public Achievement(string id, double percentCompleted, bool completed, bool hidden, DateTime lastReportedDate)
        {
            m_ID = id;
            m_PercentCompleted = percentCompleted;
            m_Completed = completed;
            m_Hidden = hidden;
            m_LastReportedDate = lastReportedDate;
        }

        public Achievement(string id, double percent) : this(id, percent, false, false, DateTime.MinValue) {}

        public Achievement() : this(kDefaultID, 0.0) {}

        public string id { get { return m_ID; } set { m_ID = value; } }
        public double percentCompleted { get { return m_PercentCompleted; } set { m_PercentCompleted = value; } }
        public bool completed { get { return m_Completed; } }
        public bool hidden { get { return m_Hidden; } }
        public DateTime lastReportedDate { get { return m_LastReportedDate; } }

        public override string ToString()
        {
            return id + " - " + percentCompleted + " - " + completed + " - " + hidden + " - " + lastReportedDate;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AchievementDescription : IAchievementDescription
    {
        internal string m_Title;
        internal Texture2D m_Image;
        internal string m_AchievedDescription;
        internal string m_UnachievedDescription;
        internal bool m_Hidden;
        internal int m_Points;
        string m_ID;

        public AchievementDescription(string id, string title, Texture2D image, string achievedDescription,
            string unachievedDescription, bool hidden, int points)
        {
            m_ID = id;
            m_Title = title;
            m_Image = image;
            m_AchievedDescription = achievedDescription;
            m_UnachievedDescription = unachievedDescription;
            m_Hidden = hidden;
            m_Points = points;
        }

        public string id { get { return m_ID; } set { m_ID = value; } }
        public string title { get { return m_Title; } }
        public Texture2D image { get { return m_Image; } }
        public string achievedDescription { get { return m_AchievedDescription; } }
        public string unachievedDescription { get { return m_UnachievedDescription; } }
        public bool hidden { get { return m_Hidden; } }
        public int points { get { return m_Points; } }

        public void SetImage(Texture2D image) { m_Image = image; }

        public override string ToString()
        {
            return id + " - " + title + " - " + achievedDescription + " - " + unachievedDescription + " - " + points + " - " + hidden;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Score : IScore
    {
        internal DateTime m_Date;
        internal string m_FormattedValue;
        internal string m_UserID;
        internal int m_Rank;
        string m_LeaderboardID;
        long m_Value;

        public Score(string leaderboardID, long value)
            : this(leaderboardID, value, UserProfile.kDefaultUserID, DateTime.Now, "", -1) {}

        public Score(string leaderboardID, long value, string userID, DateTime date, string formattedValue, int rank)
        {
            m_LeaderboardID = leaderboardID;
            m_Value = value;
            m_UserID = userID;
            m_Date = date;
            m_FormattedValue = formattedValue;
            m_Rank = rank;
        }

        public string leaderboardID { get { return m_LeaderboardID; } set { m_LeaderboardID = value; } }
        public long value { get { return m_Value; } set { m_Value = value; } }
        public DateTime date { get { return m_Date; } }
        public string formattedValue { get { return m_FormattedValue; } }
        public string userID { get { return m_UserID; } }
        public int rank { get { return m_Rank; } }

        public override string ToString()
        {
            return "Rank: '" + m_Rank + "' Value: '" + m_Value + "' Category: '" + m_LeaderboardID + "' PlayerID: '" + m_UserID
                + "' Date: '" + m_Date + "'";
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Leaderboard : ILeaderboard
    {
        internal const string kDefaultID = "Invalid";

        internal bool m_Loading;
        internal IScore m_LocalUserScore;
        internal uint m_MaxRange;
        internal IScore[] m_Scores;
        internal string m_Title;
        internal string[] m_UserIDs;
        string m_ID;
        UserScope m_UserScope;
        Range m_Range;
        TimeScope m_TimeScope;

        public Leaderboard()
        {
            m_ID = kDefaultID;
            m_Title = kDefaultID;
            m_Range = new Range(1, 10);
            m_UserScope = UserScope.Global;
            m_TimeScope = TimeScope.AllTime;
            m_Loading = false;
            m_LocalUserScore = new Score(kDefaultID, 0);
            m_MaxRange = 0;
            m_Scores = new Score[0];
            m_UserIDs = new string[0];
        }

        public bool loading { get { return m_Loading; } }
        public string id { get { return m_ID; } set { m_ID = value; } }
        public UserScope userScope { get { return m_UserScope; } set { m_UserScope = value; } }
        public Range range { get { return m_Range; } set { m_Range = value; } }
        public TimeScope timeScope { get { return m_TimeScope; } set { m_TimeScope = value; } }
        public IScore localUserScore { get { return m_LocalUserScore; } }
        public uint maxRange { get { return m_MaxRange; } }
        public IScore[] scores { get { return m_Scores; } }
        public string title { get { return m_Title; } }

        public void SetUserFilter(string[] userIDs) { m_UserIDs = userIDs; }
        public string[] GetUserFilter() { return m_UserIDs; }
        public void SetLocalUserScore(IScore score) { m_LocalUserScore = score; }
        public void SetMaxRange(uint maxRange) { m_MaxRange = maxRange; }
        public void SetScores(IScore[] scores) { m_Scores = scores; }
        public void SetTitle(string title) { m_Title = title; }

        public override string ToString()
        {
            return "ID: '" + m_ID + "' Title: '" + m_Title + "' Loading: '" + m_Loading + "' Range: [" + m_Range.from + "," + m_Range.count
                + "] MaxRange: '" + m_MaxRange + "' Scores: '" + m_Scores.Length + "' UserScope: '" + m_UserScope + "' TimeScope: '"
                + m_TimeScope + "' UserFilter: '" + m_UserIDs.Length + "'";
        }
    }
}
