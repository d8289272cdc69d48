using KestuEngine;

// A colour as an asset, the value of the colour sets.
public class ColorSwatch : ScriptableObject
{
    public Color color;
}
