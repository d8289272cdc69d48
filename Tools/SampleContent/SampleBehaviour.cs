using KestuEngine;

// The sample content's one script: reports its start and its sixtieth frame.
public class SampleBehaviour : MonoBehaviour
{
    [System.NonSerialized]
    int m_Updates;

    void Start()
    {
        Debug.Log("Sample behaviour started");
    }

    void Update()
    {
        ++m_Updates;
        if (m_Updates == 60)
            Debug.Log("Sample behaviour updated 60 times");
    }
}
