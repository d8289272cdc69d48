namespace KestuEngine.Video
{
    // Where the player shows its frames.
    public enum VideoRenderMode
    {
        CameraFarPlane = 0,
        CameraNearPlane = 1,
        RenderTexture = 2,
        MaterialOverride = 3,
        APIOnly = 4,
    }

    // How the movie's picture is fitted to its target.
    public enum VideoAspectRatio
    {
        NoScaling = 0,
        FitVertically = 1,
        FitHorizontally = 2,
        FitInside = 3,
        FitOutside = 4,
        Stretch = 5,
    }

    // Where the movie's sound goes.
    public enum VideoAudioOutputMode
    {
        None = 0,
        AudioSource = 1,
        Direct = 2,
        APIOnly = 3,
    }

    // Where the movie comes from.
    public enum VideoSource
    {
        VideoClip = 0,
        Url = 1,
    }

    // The clock a playback follows: its own, the video manager's shared one (advanced by the
    // real time), or the player's own one.
    public enum VideoTimeReference
    {
        Freerun = 0,
        SharedClock = 1,
        PlayerClock = 2,
    }

    // Which time a playback's clock is measured against: the audio output's or the game's.
    public enum VideoTimeSource
    {
        AudioDSPTimeSource = 0,
        GameTimeSource = 1,
    }

    // How a stereo movie is laid out in its picture.
    public enum Video3DLayout
    {
        No3D = 0,
        SideBySide3D = 1,
        OverUnder3D = 2,
    }
}
