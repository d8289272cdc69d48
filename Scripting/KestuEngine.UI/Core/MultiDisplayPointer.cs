namespace KestuEngine.UI
{
    // Pointer positions across displays.
    public static class MultiDisplayPointer
    {
        const int kWindowedScreenMode = 3;

        // The mouse position relative to the main display's rendering area: when the main display
        // renders at another height than its system height, a position outside the rendering
        // area moves up by the difference (except in a window).
        public static Vector3 GetPointerRelativeToMainWindow()
        {
            Vector3 position = Input.mousePosition;
            Display main = Display.main;
            int renderingHeight = main.renderingHeight;
            int systemHeight = main.systemHeight;
            if (renderingHeight == systemHeight)
                return position;
            bool inside = position.x >= 0f && position.x <= main.renderingWidth && position.y >= 0f && position.y <= renderingHeight;
            if (inside)
                return position;
            if (Screen.fullScreenMode != kWindowedScreenMode)
                position.y += systemHeight - renderingHeight;
            return position;
        }
    }
}
