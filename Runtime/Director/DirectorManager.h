// The director manager: the single owner of the playable graphs. This first version keeps the
// player's pause state that the player start-up hands it.
#pragma once

class DirectorManager
{
public:
    // The player paused (true) or resumed (false).
    void SetApplicationPaused(bool paused) { m_ApplicationPaused = paused; }
    bool IsApplicationPaused() const { return m_ApplicationPaused; }

private:
    bool m_ApplicationPaused = false;
};

// The single instance, made on first use.
DirectorManager& GetDirectorManager();
