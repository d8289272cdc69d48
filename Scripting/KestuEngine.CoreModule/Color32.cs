using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Four byte channels: as one little-endian 32-bit word, r is the lowest byte.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // Per channel: below 0 gives 0, 1 and above 255, NaN 0; between, the channel times 255
        // truncated (0.5 gives 127).
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        public static implicit operator Color(Color32 c)
        {
            return new Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }

        public override string ToString()
        {
            return KestuString.Format("RGBA({0}, {1}, {2}, {3})", r, g, b, a);
        }

        static byte ToByte(float channel)
        {
            if (!(channel > 0.0f))
                return 0;
            if (channel >= 1.0f)
                return 255;
            return (byte)(int)(channel * 255.0f);
        }
    }
}
