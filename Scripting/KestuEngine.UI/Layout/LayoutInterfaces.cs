namespace KestuEngine.UI
{
    // A component that reports the layout sizes of its rect transform. The inputs are calculated
    // first (horizontal before vertical), then the values are read; a negative value means no
    // opinion and is ignored by the size queries.
    public interface ILayoutSizeSource
    {
        void CalculateHorizontalInput();
        void CalculateVerticalInput();
        float MinimumWidth { get; }
        float PreferredWidth { get; }
        float FlexibleWidth { get; }
        float MinimumHeight { get; }
        float PreferredHeight { get; }
        float FlexibleHeight { get; }
        int LayoutPriority { get; }
    }

    // A component that sets rect transforms during the layout pass, widths before heights.
    public interface ILayoutDriver
    {
        void ApplyHorizontalLayout();
        void ApplyVerticalLayout();
    }

    // A driver that sizes its own rect transform: it runs before the other drivers on its object.
    public interface ILayoutSelfDriver : ILayoutDriver
    {
    }

    // A driver that places its children: the layouts below it are rebuilt from it.
    public interface ILayoutContainer : ILayoutDriver
    {
    }

    // A component that can take its object out of its parent's layout.
    public interface ILayoutExclusion
    {
        bool IgnoresLayout { get; }
    }
}
