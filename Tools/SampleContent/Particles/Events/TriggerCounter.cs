using KestuEngine;

// Counts the trigger messages its particle system sends; reports the first one and, in its
// third frame, the counts of both systems.
public class TriggerCounter : MonoBehaviour
{
    public TriggerCounter other;
    public int count;
    int m_Frames;

    void OnParticleTrigger()
    {
        if (count++ == 0)
            Debug.Log("first trigger message on " + gameObject.name);
    }

    void Update()
    {
        if (other == null || ++m_Frames != 3)
            return;
        Debug.Log("triggers " + gameObject.name + " " + count + " " + other.gameObject.name + " " + other.count);
    }
}
