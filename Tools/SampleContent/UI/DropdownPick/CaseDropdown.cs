using KestuEngine;
using KestuEngine.UI;

// Builds the standard dropdown in the middle of its canvas and says what it does: each new value,
// and how long the blocker and the list outlive the pick.
public class CaseDropdown : MonoBehaviour
{
    Dropdown m_Dropdown;
    GameObject m_List;
    GameObject m_Blocker;
    bool m_Open;
    bool m_BlockerGone;
    int m_PickFrame = -1;
    float m_PickTime;
    float m_LastAlive;

    void Start()
    {
        GameObject root = DefaultControlFactory.BuildDropdown(new DefaultControlFactory.Resources());
        DefaultControlFactory.AttachToParent(root, gameObject);
        m_Dropdown = root.GetComponent<Dropdown>();
        m_Dropdown.onValueChanged.AddListener(value =>
        {
            m_PickFrame = Time.frameCount;
            m_PickTime = Time.realtimeSinceStartup;
            Debug.Log("value " + value);
        });
        Debug.Log("caption " + m_Dropdown.captionText.text);
    }

    void Update()
    {
        if (!m_Open && m_Dropdown.listObject != null)
        {
            m_Open = true;
            m_List = m_Dropdown.listObject;
            m_Blocker = m_Dropdown.blocker;
            Debug.Log("list open with " + (m_List.GetComponentInChildren<ScrollRect>().content.childCount - 1) + " items");
        }
        if (m_PickFrame < 0)
            return;
        if (!m_BlockerGone && m_Blocker == null)
        {
            m_BlockerGone = true;
            Debug.Log("blocker gone " + (Time.frameCount - m_PickFrame) + " frame after the pick");
        }
        if (m_List != null)
        {
            m_LastAlive = Time.realtimeSinceStartup - m_PickTime;
            return;
        }
        // Destroyed at the end of the frame the fade ended in: the last frame that still had it.
        bool atFadeEnd = m_LastAlive >= 0.15f - 1e-4f && m_LastAlive < 0.15f + 1f / 30f;
        Debug.Log("list last seen " + m_LastAlive.ToString("F3") + " s after the pick, " + (atFadeEnd ? "the first frame after the fade" : "not at the fade's end"));
        m_PickFrame = -1;
        m_Open = false;
    }
}
