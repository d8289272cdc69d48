using KestuEngine;

// Says how many particles its system holds in the frame given.
public class CountProbe : MonoBehaviour
{
    public string label = "";
    public int frame = 4;
    int m_Frames;

    void LateUpdate()
    {
        if (++m_Frames == frame)
            Debug.Log(label + " holds " + GetComponent<ParticleSystem>().particleCount);
    }
}
