using KestuEngine;

// A sprite picker whose entries each carry a colour, for the caller that needs the colour going
// with the pick.
public class ColorSpritePicker : RandomSpritePicker
{
    public Color[] colors = new Color[0];

    public Color CurrentColor { get { return colors[Index]; } }
}
