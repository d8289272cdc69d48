using System.Runtime.InteropServices;

namespace KestuEngine.SceneManagement
{
    // A scene as scripts hold it: the native scene's handle, 0 for none.
    [StructLayout(LayoutKind.Sequential)]
    public struct Scene
    {
#pragma warning disable 0649
        int m_Handle;
#pragma warning restore 0649

        public int handle
        {
            get { return m_Handle; }
        }
    }
}
