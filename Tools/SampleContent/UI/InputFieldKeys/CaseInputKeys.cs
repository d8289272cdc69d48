using KestuEngine;
using KestuEngine.UI;

// The standard input field holding "1234", focused from the start: on this platform it opens the
// on-screen keyboard, so hardware keys edit the keyboard's text and come back through the
// field's mirror. Says each value and the end of editing.
public class CaseInputKeys : MonoBehaviour
{
    InputField m_Field;
    bool m_Open;

    void Start()
    {
        GameObject root = DefaultControlFactory.BuildInputField(new DefaultControlFactory.Resources());
        DefaultControlFactory.AttachToParent(root, gameObject);
        m_Field = root.GetComponent<InputField>();
        m_Field.value = "1234";
        m_Field.onValueChanged.AddListener(value => Debug.Log("field value \"" + value + "\""));
        m_Field.onEditEnded.AddListener(value => Debug.Log("field ended \"" + value + "\""));
        m_Field.ActivateInputField();
    }

    void Update()
    {
        if (!m_Open && m_Field.activeKeyboard != null)
        {
            m_Open = true;
            Debug.Log("keyboard open with \"" + m_Field.activeKeyboard.text + "\"");
        }
    }
}
