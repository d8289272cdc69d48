using KestuEngine;

// Reports how many comets fly, and once they are gone, how much dust their birth sub-emitter left.
public class DustCounter : MonoBehaviour
{
    public ParticleSystem comets;
    public ParticleSystem dust;
    int m_MostComets;
    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        int count = comets.particleCount;
        if (count > m_MostComets)
        {
            m_MostComets = count;
            Debug.Log("comets " + count);
        }
        if (m_MostComets > 0 && count == 0)
        {
            m_Done = true;
            Debug.Log("dust " + dust.particleCount);
        }
    }
}
