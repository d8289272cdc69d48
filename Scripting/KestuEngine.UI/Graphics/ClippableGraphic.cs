namespace KestuEngine.UI
{
    // The graphic that masks and clippers hide: hiding changes its canvas renderer's cull state
    // and tells the graphic, which rebuilds what it skipped once it is shown again.
    public abstract class ClippableGraphic : Graphic
    {
        protected ClippableGraphic()
        {
        }

        protected void UpdateCull(bool cull)
        {
            if (canvasRenderer.cull == cull)
                return;
            canvasRenderer.cull = cull;
            OnCullingChanged();
        }
    }
}
