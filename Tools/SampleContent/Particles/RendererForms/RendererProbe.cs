using System;
using KestuEngine;

// Logs, in its first frame, the mesh count of each renderer and destroys the last one; in the
// next frame reads the destroyed renderer's count.
public class RendererProbe : MonoBehaviour
{
    public ParticleSystemRenderer[] renderers;
    int m_Frame;

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 1)
        {
            for (int i = 0; i < renderers.Length; ++i)
                Debug.Log("meshCount " + renderers[i].gameObject.name + " " + renderers[i].meshCount);
            Destroy(renderers[renderers.Length - 1]);
        }
        else if (m_Frame == 2)
        {
            try
            {
                Debug.Log("meshCount V6 destroyed " + renderers[renderers.Length - 1].meshCount);
            }
            catch (NullReferenceException)
            {
                Debug.Log("destroyed renderer NullReferenceException");
            }
        }
    }
}
