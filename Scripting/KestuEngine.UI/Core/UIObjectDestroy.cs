namespace KestuEngine.UI
{
    // How every UI component destroys engine objects: deferred to the end of the frame while
    // playing, immediately otherwise.
    public static class UIObjectDestroy
    {
        // A game object leaves its parent at once, so that the hierarchy no longer shows it for
        // the rest of the frame.
        public static void DestroyObject(Object target)
        {
            if (target == null)
                return;
            if (!Application.isPlaying)
            {
                Object.DestroyImmediate(target);
                return;
            }
            GameObject gameObject = target as GameObject;
            if (gameObject != null)
                gameObject.transform.SetParent(null);
            Object.Destroy(target);
        }

        // Left where it is until it goes at the end of the frame.
        public static void DestroyInPlace(Object target)
        {
            if (target == null)
                return;
            Object.Destroy(target);
        }
    }
}
