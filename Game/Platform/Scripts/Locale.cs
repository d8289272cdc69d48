using System.Collections.Generic;
using KestuEngine;

namespace Platform
{
    public abstract class LocaleBase : ScriptableObject, ILocale
    {
        // Languages share a bit in pairs at the start of the list; the rest have one each.
        static readonly int[] flags = { 1, 1, 2, 2, 4, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096 };

        public string Name { get { return GetType().Name; } }

        public abstract int Language { get; }

        public static int LanguageFlag(ILocale locale)
        {
            if (locale == null)
                return 0;
            int language = locale.Language;
            if (language < 0 || language >= flags.Length)
                return 0;
            return flags[language];
        }
    }
}

namespace Platform.Native
{
    [CreateAssetMenu(menuName = "Platform/Native/Locale")]
    public class Locale : LocaleBase
    {
        // Device language code to game language; every other code plays in language 1.
        static readonly Dictionary<int, int> SystemLanguageTable = new Dictionary<int, int>
        {
            { 6, 12 }, { 9, 8 }, { 10, 1 }, { 14, 3 }, { 15, 6 }, { 21, 7 }, { 22, 11 },
            { 28, 9 }, { 30, 10 }, { 34, 5 }, { 37, 15 }, { 40, 12 }, { 41, 13 },
        };

        public override int Language { get { return LanguageOf(Application.systemLanguage); } }

        internal static int LanguageOf(int systemLanguage)
        {
            int language;
            return SystemLanguageTable.TryGetValue(systemLanguage, out language) ? language : 1;
        }
    }
}

namespace Platform.Null
{
    [CreateAssetMenu(menuName = "Platform/Null/Locale")]
    public class Locale : LocaleBase
    {
        [SerializeField] int language = 1;

        public override int Language { get { return language; } }
    }
}
