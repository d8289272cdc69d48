using System;
using KestuEngine;
using KestuEngine.UI;

// Adapts a canvas label to the player's language: the language's font, its size factor and the
// translation of the label's authored text, which is the lookup key.
public class LocalizedFont : MonoBehaviour
{
    public Platform.FontTable fontTable;
    [NonSerialized] Text text;
    [NonSerialized] string localizedText;

    public Text Text
    {
        get
        {
            if (text == null)
                text = GetComponent<Text>();
            return text;
        }
    }

    public string LocalizedText
    {
        get
        {
            if (localizedText == null)
                localizedText = Apply();
            return localizedText;
        }
    }

    void Start()
    {
        Refresh();
    }

    public void SetText(string key)
    {
        Text.text = key;
        localizedText = Apply();
    }

    public void Refresh()
    {
        localizedText = Apply();
    }

    // Each run scales the label's current size again; after it the label holds the translation.
    public string Apply()
    {
        Text label = Text;
        if (fontTable == null)
            return label.text;
        FontOverride entry = fontTable.CurrentFont;
        if (entry.font != null)
            label.font = entry.font;
        label.fontSize = (int)Math.Round(entry.scale * label.fontSize, MidpointRounding.ToEven);
        string translation = fontTable.Translate(label.text);
        label.text = translation;
        return translation;
    }
}
