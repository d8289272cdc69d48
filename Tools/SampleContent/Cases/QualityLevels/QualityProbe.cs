using KestuEngine;

// Logs the current quality level's vertical sync count, asks for 7 (more than a level holds) and
// logs what the level kept.
public class QualityProbe : MonoBehaviour
{
    void Start()
    {
        Debug.Log("vSync " + QualitySettings.vSyncCount);
        QualitySettings.vSyncCount = 7;
        Debug.Log("vSync " + QualitySettings.vSyncCount);
    }
}
