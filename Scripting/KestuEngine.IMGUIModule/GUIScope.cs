using System;

namespace KestuEngine
{
    public partial class GUI
    {
        // Opens something in its constructor and closes it when disposed (a using block).
        public abstract class Scope : IDisposable
        {
            bool m_Disposed;

            protected abstract void EndScope();

            public void Dispose()
            {
                if (m_Disposed)
                    return;
                m_Disposed = true;
                // An exit request unwinds past the scope: what it opened is gone with the pass.
                if (!GUIUtility.guiIsExiting)
                    EndScope();
            }

            ~Scope()
            {
                if (!m_Disposed)
                    Debug.LogError("A GUI scope was never disposed: open scopes in a using block so that they close.");
            }
        }
    }
}
