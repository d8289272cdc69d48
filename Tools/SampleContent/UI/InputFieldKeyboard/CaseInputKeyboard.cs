using KestuEngine;
using KestuEngine.UI;

// The standard input field for whole numbers in the middle of its canvas, its caret 2 wide and
// steady, the keyboard's own text box hidden so the field draws its caret. Says how the keyboard
// opened, each value and the end of editing.
public class CaseInputKeyboard : MonoBehaviour
{
    InputField m_Field;
    bool m_Open;

    void Start()
    {
        GameObject root = DefaultControlFactory.BuildInputField(new DefaultControlFactory.Resources());
        DefaultControlFactory.AttachToParent(root, gameObject);
        m_Field = root.GetComponent<InputField>();
        m_Field.contentKind = InputField.InputContentKind.WholeNumber;
        m_Field.hideKeyboardTextBox = true;
        m_Field.caretThickness = 2;
        m_Field.caretBlinksPerSecond = 0f;
        m_Field.onValueChanged.AddListener(value => Debug.Log("field value " + value));
        m_Field.onEditEnded.AddListener(value => Debug.Log("field ended " + value));
    }

    void Update()
    {
        if (!m_Open && m_Field.activeKeyboard != null)
        {
            m_Open = true;
            Debug.Log("keyboard open, kind " + (int)m_Field.keyboardKind);
        }
    }
}
