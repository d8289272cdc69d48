using KestuEngine;

// Moves the comet for its first frames, then leaves it still, and tells when the comet's object
// has gone.
public class TrailWatcher : MonoBehaviour
{
    public GameObject comet;
    bool m_Reported;

    void Update()
    {
        if (comet == null)
        {
            if (!m_Reported)
                Debug.Log("comet gone");
            m_Reported = true;
            return;
        }
        if (Time.frameCount <= 3)
            comet.transform.position = new Vector3(Time.frameCount, 0, 0);
        Debug.Log("comet trail points " + comet.GetComponent<TrailRenderer>().positionCount);
    }
}
