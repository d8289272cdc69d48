using System.Globalization;
using KestuEngine;
using KestuEngine.Audio;

// Brings the title up as entering a scene without a level does, then prints what the menu
// controller shows frame by frame while the kits script taps: the title, the menu, the start,
// the sound switch and the mixer's master volume.
public class MenuCheck : MonoBehaviour
{
    MenuController menu;
    bool title;
    bool shown;
    bool audioOn = true;
    int soundSaid;

    public void Mark(string what)
    {
        Debug.Log("Menu check: " + what + " at " + Time.unscaledTime.ToString("0.00", CultureInfo.InvariantCulture) + " s");
    }

    void Start()
    {
        menu = GetComponent<MenuController>();
        LevelManager.Instance.RaiseLevelChanged(-1, -1);
    }

    void LateUpdate()
    {
        if (menu.TitleShown != title)
        {
            title = menu.TitleShown;
            Mark(title ? "title shown" : "title hidden");
        }
        if (menu.MenuShown != shown)
        {
            shown = menu.MenuShown;
            Mark(shown ? "menu shown" : "menu hidden");
        }
        // The mixer's own value comes back at its next update: the volume is read a frame later.
        if (soundSaid > 0 && --soundSaid == 0)
        {
            float volume;
            menu.mixer.GetFloat("MasterVolume", out volume);
            Mark("sound " + (audioOn ? "on" : "off") + ", MasterVolume " + volume.ToString("0.0", CultureInfo.InvariantCulture));
        }
        if (menu.AudioOn != audioOn)
        {
            audioOn = menu.AudioOn;
            soundSaid = 2;
        }
    }
}
