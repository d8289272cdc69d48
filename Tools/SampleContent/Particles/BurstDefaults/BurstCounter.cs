using KestuEngine;

// Reports the system's particles once before its burst's time, twice after it.
public class BurstCounter : MonoBehaviour
{
    public ParticleSystem burst;
    int m_Reported;
    static readonly float[] s_Times = {0.05f, 0.5f, 0.9f};

    void Update()
    {
        if (m_Reported < s_Times.Length && Time.time >= s_Times[m_Reported])
        {
            Debug.Log("particles at " + s_Times[m_Reported] + ": " + burst.particleCount);
            ++m_Reported;
        }
    }
}
