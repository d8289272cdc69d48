using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace KestuEngine.SocialPlatforms.GameCenter
{
    // The social platform over Game Center. Requests go out through internal calls; every result
    // comes back through the static methods below, which the native side calls by name from its
    // result queue, one a frame on the main thread.
    public class GameCenterPlatform : ISocialPlatform
    {
        internal static Action<bool, string> s_AuthenticateCallback;
        internal static AchievementDescription[] s_AchievementDescriptions = new AchievementDescription[0];
        internal static UserProfile[] s_Friends = new UserProfile[0];
        internal static UserProfile[] s_Users = new UserProfile[0];
        internal static Action<bool> s_ResetAchievements;
        internal static LocalUser m_LocalUser;
        internal static List<GcLeaderboard> m_GcBoards = new List<GcLeaderboard>();

        const string kNotAuthenticated = "Not authenticated with Game Center";

        // Results.

        internal static void AuthenticateCallbackWrapper(int result, string error)
        {
            PopulateLocalUser();
            if (s_AuthenticateCallback != null)
            {
                Action<bool, string> callback = s_AuthenticateCallback;
                s_AuthenticateCallback = null;
                callback(result == 1, error);
            }
        }

        internal static void ClearAchievementDescriptions(int size)
        {
            if (s_AchievementDescriptions == null || s_AchievementDescriptions.Length != size)
                s_AchievementDescriptions = new AchievementDescription[size];
        }

        internal static void SetAchievementDescription(GcAchievementDescriptionData data, int number)
        {
            s_AchievementDescriptions[number] = data.ToAchievementDescription();
        }

        internal static void SetAchievementDescriptionImage(Texture2D texture, int number)
        {
            if (s_AchievementDescriptions.Length <= number || number < 0)
            {
                Debug.Log("Achievement description number out of bounds when setting image");
                return;
            }
            s_AchievementDescriptions[number].SetImage(texture);
        }

        internal static void TriggerAchievementDescriptionCallback(Action<IAchievementDescription[]> callback)
        {
            if (callback != null && s_AchievementDescriptions != null)
            {
                if (s_AchievementDescriptions.Length == 0)
                    Debug.Log("No achievement descriptions returned");
                callback(s_AchievementDescriptions);
            }
        }

        internal static void ClearFriends(int size)
        {
            if (s_Friends == null || s_Friends.Length != size)
                s_Friends = new UserProfile[size];
        }

        internal static void SetFriends(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_Friends, number);
        }

        internal static void SetFriendImage(Texture2D texture, int number)
        {
            SafeSetUserImage(ref s_Friends, texture, number);
        }

        internal static void TriggerFriendsCallbackWrapper(Action<bool> callback, int result)
        {
            if (s_Friends != null)
                m_LocalUser.SetFriends(s_Friends);
            if (callback != null)
                callback(result == 1);
        }

        internal static void ClearUsers(int size)
        {
            if (s_Users == null || s_Users.Length != size)
                s_Users = new UserProfile[size];
        }

        internal static void SetUser(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_Users, number);
        }

        internal static void SetUserImage(Texture2D texture, int number)
        {
            SafeSetUserImage(ref s_Users, texture, number);
        }

        internal static void TriggerUsersCallbackWrapper(Action<IUserProfile[]> callback)
        {
            if (callback != null)
                callback(s_Users);
        }

        internal static void SafeSetUserImage(ref UserProfile[] array, Texture2D texture, int number)
        {
            if (array.Length <= number || number < 0)
            {
                Debug.Log("Invalid texture when setting user image");
                Debug.Log("Image number " + number + " is outside the " + array.Length + " users");
                return;
            }
            array[number].SetImage(texture);
        }

        internal static void AchievementCallbackWrapper(Action<IAchievement[]> callback, GcAchievementData[] result)
        {
            if (callback == null)
                return;
            if (result.Length == 0)
                Debug.Log("No achievements returned");
            Achievement[] achievements = new Achievement[result.Length];
            for (int i = 0; i < result.Length; ++i)
                achievements[i] = result[i].ToAchievement();
            callback(achievements);
        }

        internal static void ProgressCallbackWrapper(Action<bool> callback, bool success)
        {
            if (callback != null)
                callback(success);
        }

        internal static void ScoreCallbackWrapper(Action<bool> callback, bool success)
        {
            if (callback != null)
                callback(success);
        }

        internal static void ScoreLoaderCallbackWrapper(Action<IScore[]> callback, GcScoreData[] result)
        {
            if (callback == null)
                return;
            Score[] scores = new Score[result.Length];
            for (int i = 0; i < result.Length; ++i)
                scores[i] = result[i].ToScore();
            callback(scores);
        }

        internal static void LeaderboardCallbackWrapper(Action<bool> callback, bool success)
        {
            if (callback != null)
                callback(success);
        }

        internal static void TriggerResetAchievementCallback(bool result)
        {
            if (s_ResetAchievements != null)
                s_ResetAchievements(result);
        }

        // The local user.

        public ILocalUser localUser
        {
            get
            {
                if (m_LocalUser == null)
                    m_LocalUser = new LocalUser();
                if (GetAuthenticated() && m_LocalUser.m_ID == UserProfile.kDefaultUserID)
                    PopulateLocalUser();
                return m_LocalUser;
            }
        }

        // A result can arrive before any script asked for the local user: it is made here then.
        internal static void PopulateLocalUser()
        {
            if (m_LocalUser == null)
                m_LocalUser = new LocalUser();
            m_LocalUser.SetAuthenticated(GetAuthenticated());
            m_LocalUser.SetUserName(Internal_UserName());
            m_LocalUser.SetUserID(Internal_UserID());
            m_LocalUser.SetUnderage(GetIsUnderage());
            m_LocalUser.SetImage(GetUserImage());
        }

        internal bool VerifyAuthentication()
        {
            if (!localUser.authenticated)
            {
                Debug.Log(kNotAuthenticated + ", operation not performed");
                return false;
            }
            return true;
        }

        // Requests.

        // Without authentication a request answers its callback (if any) at once with failure.
        bool AnsweredUnauthenticated<T>(Action<T> callback, T failure)
        {
            if (VerifyAuthentication())
                return false;
            if (callback != null)
                callback(failure);
            return true;
        }

        public void Authenticate(ILocalUser user, Action<bool> callback)
        {
            ((ISocialPlatform)this).Authenticate(user, (success, error) => callback(success));
        }

        public void Authenticate(ILocalUser user, Action<bool, string> callback)
        {
            s_AuthenticateCallback = callback;
            Authenticate();
        }

        public void LoadFriends(ILocalUser user, Action<bool> callback)
        {
            if (AnsweredUnauthenticated(callback, false))
                return;
            LoadFriends(callback);
        }

        public void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback)
        {
            if (AnsweredUnauthenticated(callback, new AchievementDescription[0]))
                return;
            InternalLoadAchievementDescriptions(callback);
        }

        public void ReportProgress(string id, double progress, Action<bool> callback)
        {
            if (AnsweredUnauthenticated(callback, false))
                return;
            InternalReportProgress(id, progress, callback);
        }

        public void LoadAchievements(Action<IAchievement[]> callback)
        {
            if (AnsweredUnauthenticated(callback, new Achievement[0]))
                return;
            InternalLoadAchievements(callback);
        }

        public void ReportScore(long score, string board, Action<bool> callback)
        {
            if (AnsweredUnauthenticated(callback, false))
                return;
            InternalReportScore(score, board, callback);
        }

        public void LoadScores(string category, Action<IScore[]> callback)
        {
            if (AnsweredUnauthenticated(callback, new Score[0]))
                return;
            InternalLoadScores(category, callback);
        }

        public void LoadScores(ILeaderboard board, Action<bool> callback)
        {
            if (AnsweredUnauthenticated(callback, false))
                return;
            Leaderboard genericBoard = (Leaderboard)board;
            GcLeaderboard gcBoard = new GcLeaderboard(genericBoard);
            m_GcBoards.Add(gcBoard);
            string[] userIDs = genericBoard.GetUserFilter();
            if (userIDs.Length == 0)
                userIDs = null;
            gcBoard.InternalLoadScores(board.id, board.range.from, board.range.count, userIDs, (int)board.userScope,
                (int)board.timeScope, callback);
        }

        public bool GetLoading(ILeaderboard board)
        {
            if (!VerifyAuthentication())
                return false;
            for (int i = 0; i < m_GcBoards.Count; ++i)
            {
                if (m_GcBoards[i].Contains((Leaderboard)board))
                    return m_GcBoards[i].Loading();
            }
            return false;
        }

        public void LoadUsers(string[] userIDs, Action<IUserProfile[]> callback)
        {
            if (AnsweredUnauthenticated(callback, new UserProfile[0]))
                return;
            Internal_LoadUsers(userIDs, callback);
        }

        public void ShowAchievementsUI()
        {
            if (VerifyAuthentication())
                Internal_ShowAchievementsUI();
        }

        public void ShowLeaderboardUI()
        {
            if (VerifyAuthentication())
                Internal_ShowLeaderboardUI();
        }

        public static void ResetAllAchievements(Action<bool> callback)
        {
            s_ResetAchievements = callback;
            ResetAllAchievements();
        }

        public static void ShowDefaultAchievementCompletionBanner(bool value)
        {
            ShowDefaultAchievementBanner(value);
        }

        public static void ShowLeaderboardUI(string leaderboardID, TimeScope timeScope)
        {
            ShowSpecificLeaderboardUI(leaderboardID, (int)timeScope);
        }

        public IAchievement CreateAchievement()
        {
            return new Achievement();
        }

        public ILeaderboard CreateLeaderboard()
        {
            return new Leaderboard();
        }

        // Internal calls.

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Authenticate();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool GetAuthenticated();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string Internal_UserName();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string Internal_UserID();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool GetIsUnderage();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Texture2D GetUserImage();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void LoadFriends(object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalLoadAchievementDescriptions(object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalLoadAchievements(object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalReportProgress(string id, double progress, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalReportScore(long score, string category, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalLoadScores(string category, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ShowAchievementsUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ShowLeaderboardUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LoadUsers(string[] userIds, object callback);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ResetAllAchievements();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ShowDefaultAchievementBanner(bool value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);
    }
}
