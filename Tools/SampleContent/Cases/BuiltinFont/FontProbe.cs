using KestuEngine;

// Reads the engine's built-in font and its material.
public class FontProbe : MonoBehaviour
{
    void Start()
    {
        var font = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
        Debug.Log("Font: " + font.name + " dynamic " + font.dynamic + " size " + font.fontSize + " A " + font.HasCharacter((char)65) +
            " newline " + font.HasCharacter((char)10));
        Material material = font.material;
        Debug.Log("Font material: " + material.name + " shader " + material.shader.name + " texture " + material.mainTexture.name +
            " same " + (material == font.material));
    }
}
