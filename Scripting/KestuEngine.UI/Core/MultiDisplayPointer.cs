namespace KestuEngine.UI
{
    // Pointer positions across displays.
    public static class MultiDisplayPointer
    {
        const int kWindowedScreenMode = 3;

        // A drag continues only on the display its press hit; off the main display the position
        // is the one within that display.
        public static bool TryGetDragPosition(PointerEventArgs eventArgs, ref Vector2 position)
        {
            int pressDisplay = eventArgs.pointerPressRaycast.hitDisplay;
            Vector3 relative = Display.RelativeMouseAt(eventArgs.pointerPosition);
            if ((int)relative.z != pressDisplay)
                return false;
            position = pressDisplay != 0 ? new Vector2(relative.x, relative.y) : eventArgs.pointerPosition;
            return true;
        }

        // The mouse position relative to the main display's rendering area: when the main display
        // renders at another height than its system height, a position outside the rendering
        // area moves up by the difference (except in a window).
        public static Vector3 GetPointerRelativeToMainWindow()
        {
            Display main = Display.main;
            return RelativeToMainWindow(Input.mousePosition, main.renderingWidth, main.renderingHeight, main.systemHeight, Screen.fullScreenMode);
        }

        internal static Vector3 RelativeToMainWindow(Vector3 position, int renderingWidth, int renderingHeight, int systemHeight, int fullScreenMode)
        {
            if (renderingHeight == systemHeight)
                return position;
            bool inside = position.x >= 0f && position.x <= renderingWidth && position.y >= 0f && position.y <= renderingHeight;
            if (inside)
                return position;
            if (fullScreenMode != kWindowedScreenMode)
                position.y += systemHeight - renderingHeight;
            return position;
        }
    }
}
