using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // The simulated Game Center service of the GameKit kit, as the host steers it: the account,
    // other players, friends, descriptions, stored scores, injected failures, the kit's thread
    // (held or drained), the presented screen, the focus and the kit's system log.
    public static class GameCenterHost
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reset();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetFrameworkPresent(bool present);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetFriendPlayersInterface(bool present);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLeaderboardIdentifierInterface(bool present);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAccount(string id, string alias, string photo, bool underage, bool needsSignInScreen);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FinishSignIn(bool signedIn);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SignOut();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddPlayer(string id, string alias, string photo);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetFriends(string[] ids);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddDescription(string id, string title, bool hidden, int points, string image);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLeaderboardTitle(string board, string title);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StoreScore(string board, string player, long value, double date);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FailNext(string request, string description);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int RequestCount(string request);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] ReportedAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Hold(bool hold);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Drain();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int QueueLength();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] TakeSystemLog();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string WritePhoto(string name, int width, int height);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string PresentedScreen();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CloseScreen();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasFocus();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string StoreFile();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WriteStoreFile(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReloadStore();
        // A recorder as the graphics device, owned by the main thread, until UnwatchDevice, which
        // answers {texture uploads, device calls made off the main thread} and removes it.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WatchDevice();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int[] UnwatchDevice();

        // Signed in as "Local Player" (G:42) without a sign-in screen; the service has answered
        // and its result was delivered.
        public static void SignIn()
        {
            SetAccount("G:42", "Local Player", null, false, false);
            GameCenterPlatform.Authenticate();
            Settle(1);
        }

        // The kit's work done, then the player loop for the frames (each delivers at most one
        // queued result).
        public static void Settle(int frames)
        {
            Drain();
            Engine.StepFrames(frames);
        }

        // The platform's class-wide state back to what its class initialiser made and the service
        // emptied: no test leaves a user, a callback, a leaderboard peer or a result behind.
        internal static void ResetPlatform()
        {
            Drain();
            if (GameCenterPlatform.m_LocalUser != null && GameCenterPlatform.m_LocalUser.m_Image != null)
                KestuEngine.Object.DestroyImmediate(GameCenterPlatform.m_LocalUser.m_Image);
            foreach (GcLeaderboard peer in GameCenterPlatform.m_GcBoards)
            {
                peer.Dispose();
                System.GC.SuppressFinalize(peer);
            }
            GameCenterPlatform.m_GcBoards.Clear();
            GameCenterPlatform.m_LocalUser = null;
            GameCenterPlatform.s_AuthenticateCallback = null;
            GameCenterPlatform.s_ResetAchievements = null;
            GameCenterPlatform.s_AchievementDescriptions = new AchievementDescription[0];
            GameCenterPlatform.s_Friends = new UserProfile[0];
            GameCenterPlatform.s_Users = new UserProfile[0];
            Reset();
            Log.Drain();
        }
    }

    // One test's use of the platform: RGBA32 and ARGB32 textures can be made (profiles and photos
    // make them), and the platform and the service are reset before and after.
    public sealed class GameCenterSession : System.IDisposable
    {
        const int kSampleUsage = 1 << 0;
        static readonly TextureFormat[] kFormats = {TextureFormat.RGBA32, TextureFormat.ARGB32};
        readonly int[] m_Previous = new int[4];

        public GameCenterSession()
        {
            for (int i = 0; i < 4; ++i)
                m_Previous[i] = Graphics.SetFormatUsages(Format(i), kSampleUsage);
            GameCenterHost.ResetPlatform();
        }

        static int Format(int i)
        {
            return (int)KestuEngine.Experimental.Rendering.GraphicsFormatUtility.GetGraphicsFormat(kFormats[i / 2], i % 2 == 1);
        }

        public void Dispose()
        {
            GameCenterHost.ResetPlatform();
            for (int i = 0; i < 4; ++i)
                Graphics.SetFormatUsages(Format(i), m_Previous[i]);
        }
    }
}
