using System;
using KestuEngine;

// A font and the scale applied to a text component's font size.
[Serializable]
public struct FontOverride
{
    public Font font;
    public float scale;

    public FontOverride(Font font, float scale)
    {
        this.font = font;
        this.scale = scale;
    }

    public static FontOverride Default { get { return new FontOverride(null, 1.0f); } }
}

// One font override per game language; game language 1 comes first, then 0, then 2 to 15.
[Serializable]
public struct FontMapping
{
    public FontOverride en_US;
    public FontOverride language0;
    public FontOverride language2;
    public FontOverride language3;
    public FontOverride language4;
    public FontOverride language5;
    public FontOverride language6;
    public FontOverride language7;
    public FontOverride language8;
    public FontOverride language9;
    public FontOverride language10;
    public FontOverride language11;
    public FontOverride language12;
    public FontOverride language13;
    public FontOverride language14;
    public FontOverride language15;

    public FontMapping(Font font, float scale)
    {
        en_US = language0 = language2 = language3 = language4 = language5 = language6 = language7 = language8 =
            language9 = language10 = language11 = language12 = language13 = language14 = language15 = new FontOverride(font, scale);
    }

    public static FontMapping Default { get { return new FontMapping(null, 1.0f); } }

    // The override of a game language; the default outside 0 to 15.
    public FontOverride Of(int language)
    {
        switch (language)
        {
            case 0: return language0;
            case 1: return en_US;
            case 2: return language2;
            case 3: return language3;
            case 4: return language4;
            case 5: return language5;
            case 6: return language6;
            case 7: return language7;
            case 8: return language8;
            case 9: return language9;
            case 10: return language10;
            case 11: return language11;
            case 12: return language12;
            case 13: return language13;
            case 14: return language14;
            case 15: return language15;
            default: return FontOverride.Default;
        }
    }
}

// A text key and its translation per game language, in the slot order of FontMapping.
[Serializable]
public struct LocalizedText
{
    public string key;
    public string en_US;
    public string language0;
    public string language2;
    public string language3;
    public string language4;
    public string language5;
    public string language6;
    public string language7;
    public string language8;
    public string language9;
    public string language10;
    public string language11;
    public string language12;
    public string language13;
    public string language14;
    public string language15;

    public LocalizedText(string key)
    {
        this.key = key;
        en_US = language0 = language2 = language3 = language4 = language5 = language6 = language7 = language8 =
            language9 = language10 = language11 = language12 = language13 = language14 = language15 = "";
    }

    // The empty text outside 0 to 15.
    public string Text(int language)
    {
        switch (language)
        {
            case 0: return language0;
            case 1: return en_US;
            case 2: return language2;
            case 3: return language3;
            case 4: return language4;
            case 5: return language5;
            case 6: return language6;
            case 7: return language7;
            case 8: return language8;
            case 9: return language9;
            case 10: return language10;
            case 11: return language11;
            case 12: return language12;
            case 13: return language13;
            case 14: return language14;
            case 15: return language15;
            default: return "";
        }
    }
}

namespace Platform
{
    // The font override and the translations of the game's texts, per game language.
    public class FontTable : ScriptableObject
    {
        [SerializeField] LocalizedText[] entries = new LocalizedText[0];
        [SerializeField] FontMapping fonts = FontMapping.Default;

        // The locale is asked only once the key is found.
        public string Translate(string key)
        {
            foreach (LocalizedText entry in entries)
            {
                if (!string.Equals(entry.key, key, StringComparison.Ordinal))
                    continue;
                string text = entry.Text(PlatformServices.Locale.Language);
                return string.IsNullOrEmpty(text) ? key : text;
            }
            return key;
        }

        public FontOverride CurrentFont { get { return fonts.Of(PlatformServices.Locale.Language); } }
    }
}
