namespace KestuEngine.UI
{
    // Where the input modules read input: this class forwards every query to the engine's input
    // of the current frame; a derived source set as a module's override can feed synthetic or
    // remapped input instead. Mouse buttons are 0 left, 1 right, 2 middle.
    public class UIInputSource : UIComponentBehaviour
    {
        public virtual string compositionString
        {
            get { return Input.compositionString; }
        }

        public virtual IMECompositionMode imeCompositionMode
        {
            get { return Input.imeCompositionMode; }
            set { Input.imeCompositionMode = value; }
        }

        public virtual Vector2 compositionCursorPos
        {
            get { return Input.compositionCursorPos; }
            set { Input.compositionCursorPos = value; }
        }

        public virtual bool mousePresent
        {
            get { return Input.mousePresent; }
        }

        public virtual bool GetMouseButtonDown(int button)
        {
            return Input.GetMouseButtonDown(button);
        }

        public virtual bool GetMouseButtonUp(int button)
        {
            return Input.GetMouseButtonUp(button);
        }

        public virtual bool GetMouseButton(int button)
        {
            return Input.GetMouseButton(button);
        }

        // Relative to the main display's rendering area.
        public virtual Vector2 mousePosition
        {
            get { return MultiDisplayPointer.GetPointerRelativeToMainWindow(); }
        }

        public virtual Vector2 mouseScrollDelta
        {
            get { return Input.mouseScrollDelta; }
        }

        public virtual bool touchSupported
        {
            get { return Input.touchSupported; }
        }

        public virtual int touchCount
        {
            get { return Input.touchCount; }
        }

        public virtual Touch GetTouch(int index)
        {
            return Input.GetTouch(index);
        }

        public virtual float GetAxisRaw(string axisName)
        {
            return Input.GetAxisRaw(axisName);
        }

        public virtual bool GetButtonDown(string buttonName)
        {
            return Input.GetButtonDown(buttonName);
        }
    }
}
