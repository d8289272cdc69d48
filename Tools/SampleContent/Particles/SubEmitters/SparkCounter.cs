using KestuEngine;

// Watches a burst whose particles die within a few frames and reports, once they are gone, how
// many particles their death sub-emitter holds.
public class SparkCounter : MonoBehaviour
{
    public ParticleSystem fountain;
    public ParticleSystem sparks;
    int m_MostParents;
    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        int parents = fountain.particleCount;
        if (parents > m_MostParents)
        {
            m_MostParents = parents;
            Debug.Log("parents " + parents + " sparks " + sparks.particleCount);
        }
        if (m_MostParents > 0 && parents == 0)
        {
            m_Done = true;
            Debug.Log("sparks " + sparks.particleCount);
        }
    }
}
