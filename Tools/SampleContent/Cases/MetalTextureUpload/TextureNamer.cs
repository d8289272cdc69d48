using KestuEngine;

// Renames the texture it is given, which labels the device's texture behind it.
public class TextureNamer : MonoBehaviour
{
    public Texture2D texture;

    void Start()
    {
        texture.name = "CheckerOnMetal";
        Debug.Log("Named " + texture.width + "x" + texture.height + " " + texture.format);
    }
}
