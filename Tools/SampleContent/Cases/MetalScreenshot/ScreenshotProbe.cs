using System.IO;
using KestuEngine;

// After the camera's clear of the first presented frame, reads the screen back into a texture
// and saves it as "shots/screenshot.png" in the working folder.
public class ScreenshotProbe : MonoBehaviour
{
    bool saved;

    void OnPostRender()
    {
        if (saved || Time.frameCount < 2)
            return;
        saved = true;
        var shot = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        shot.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0);
        shot.Apply();
        File.WriteAllBytes("shots/screenshot.png", shot.EncodeToPNG());
        Debug.Log("Screenshot saved: " + shot.width + " x " + shot.height);
    }
}
