using System.Runtime.CompilerServices;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

namespace KestuTest
{
    // The fake Game Center service of the test host: its authenticated flag, and results handed to
    // the platform the way the service delivers them (by name).
    public static class GameCenter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAuthenticated(bool authenticated);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CompleteAuthentication(int result, string error);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void CompleteAchievements(object callback, GcAchievementData[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void CompleteLeaderboard(object peer, GcScoreData[] scores, string title, uint maxRange, object callback);

        // The platform's class-wide state back to what its class initialiser made, the fake's flag
        // off: no test leaves a user, a callback or a leaderboard peer behind.
        internal static void Reset()
        {
            SetAuthenticated(false);
            if (GameCenterPlatform.m_LocalUser != null && GameCenterPlatform.m_LocalUser.m_Image != null)
                KestuEngine.Object.DestroyImmediate(GameCenterPlatform.m_LocalUser.m_Image);
            foreach (GcLeaderboard peer in GameCenterPlatform.m_GcBoards)
                System.GC.SuppressFinalize(peer);
            GameCenterPlatform.m_GcBoards.Clear();
            GameCenterPlatform.m_LocalUser = null;
            GameCenterPlatform.s_AuthenticateCallback = null;
            GameCenterPlatform.s_ResetAchievements = null;
            GameCenterPlatform.s_AchievementDescriptions = new AchievementDescription[0];
            GameCenterPlatform.s_Friends = new UserProfile[0];
            GameCenterPlatform.s_Users = new UserProfile[0];
            Log.Drain();
            Fake.Calls();
        }
    }

    // One test's use of the platform: RGBA32 textures can be made (a new profile makes one), and
    // the platform's state is reset before and after.
    public sealed class GameCenterSession : System.IDisposable
    {
        const int kSampleUsage = 1 << 0;
        readonly int m_PreviousLinear;
        readonly int m_PreviousSRGB;

        public GameCenterSession()
        {
            m_PreviousLinear = Graphics.SetFormatUsages(LinearRGBA32, kSampleUsage);
            m_PreviousSRGB = Graphics.SetFormatUsages(SRGBRGBA32, kSampleUsage);
            GameCenter.Reset();
        }

        static int LinearRGBA32 { get { return (int)KestuEngine.Experimental.Rendering.GraphicsFormatUtility.GetGraphicsFormat(KestuEngine.TextureFormat.RGBA32, false); } }
        static int SRGBRGBA32 { get { return (int)KestuEngine.Experimental.Rendering.GraphicsFormatUtility.GetGraphicsFormat(KestuEngine.TextureFormat.RGBA32, true); } }

        public void Dispose()
        {
            GameCenter.Reset();
            Graphics.SetFormatUsages(LinearRGBA32, m_PreviousLinear);
            Graphics.SetFormatUsages(SRGBRGBA32, m_PreviousSRGB);
        }
    }
}
