using System;
using System.Runtime.InteropServices;

namespace KestuEngine.SocialPlatforms.GameCenter
{
    // The records the Game Center service fills, in this layout; flags arrive as 32-bit integers.
    [StructLayout(LayoutKind.Sequential)]
    internal struct GcUserProfileData
    {
        public string userName;
        public string userID;
        public int isFriend;
        public Texture2D image;

        public UserProfile ToUserProfile()
        {
            return new UserProfile(userName, userID, isFriend == 1, UserState.Offline, image);
        }

        // Stores the profile at number; a number outside the array is logged and ignored.
        public void AddToArray(ref UserProfile[] array, int number)
        {
            if (array.Length > number && number >= 0)
                array[number] = ToUserProfile();
            else
                Debug.Log("Index number " + number + " higher than array size " + array.Length);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed;
        public int m_Hidden;
        public int m_LastReportedDate;

        public Achievement ToAchievement()
        {
            return new Achievement(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                new DateTime(1970, 1, 1, 0, 0, 0, 0).AddSeconds(m_LastReportedDate));
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GcAchievementDescriptionData
    {
        public string m_Identifier;
        public string m_Title;
        public Texture2D m_Image;
        public string m_AchievedDescription;
        public string m_UnachievedDescription;
        public int m_Hidden;
        public int m_Points;

        public AchievementDescription ToAchievementDescription()
        {
            return new AchievementDescription(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription,
                m_Hidden != 0, m_Points);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct GcScoreData
    {
        public string m_Category;
        public int m_ValueLow;
        public int m_ValueHigh;
        public int m_Date;
        public string m_FormattedValue;
        public string m_PlayerID;
        public int m_Rank;

        public Score ToScore()
        {
            long value = ((long)m_ValueHigh << 32) | (uint)m_ValueLow;
            return new Score(m_Category, value, m_PlayerID, new DateTime(1970, 1, 1, 0, 0, 0, 0).AddSeconds(m_Date),
                m_FormattedValue, m_Rank);
        }
    }
}
