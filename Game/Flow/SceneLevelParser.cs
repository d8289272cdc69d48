using System.Globalization;
using System.Text.RegularExpressions;
using KestuEngine.SceneManagement;

// Level numbers from scene names or paths: "Level<n>" scenes are levels, "Bonus<n>" scenes the
// second kind of numbered scene.
public static class SceneLevelParser
{
    // ASCII digits only: the capture must parse as an invariant decimal number.
    public const string LevelPatternText = "(?:^|/)Level([0-9]+)(?:\\.scene)?$";
    public const string SecondaryPatternText = "(?:^|/)Bonus([0-9]+)(?:\\.scene)?$";

    static readonly Regex levelPattern;
    static readonly Regex secondaryPattern;

    static SceneLevelParser()
    {
        levelPattern = new Regex(LevelPatternText);
        secondaryPattern = new Regex(SecondaryPatternText);
    }

    public static int Parse(string text, Regex pattern)
    {
        if (text == null)
            return -1;
        Match match = pattern.Match(text);
        if (!match.Success)
            return -1;
        return int.Parse(match.Groups[1].Value, CultureInfo.InvariantCulture);
    }

    public static int LevelFromSceneName(string text)
    {
        return Parse(text, levelPattern);
    }

    public static int SecondaryFromSceneName(string text)
    {
        return Parse(text, secondaryPattern);
    }

    public static int LevelFromScene(Scene scene)
    {
        return LevelFromSceneName(scene.name);
    }
}
