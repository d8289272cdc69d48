using System.Runtime.InteropServices;

namespace KestuEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        private float m_XMin;
        private float m_YMin;
        private float m_Width;
        private float m_Height;

        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public float x { get { return m_XMin; } }
        public float y { get { return m_YMin; } }
        public float width { get { return m_Width; } }
        public float height { get { return m_Height; } }
    }
}
