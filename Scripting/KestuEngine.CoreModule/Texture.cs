using System;
using System.Runtime.CompilerServices;
using KestuEngine.Experimental.Rendering;

namespace KestuEngine.Experimental.Rendering
{
    [Flags]
    public enum TextureCreationFlags
    {
        None = 0,
        MipChain = 1,
        Crunch = 64,
    }

    // The conversions between the legacy texture formats, the render-texture formats and the
    // graphics formats that every texture constructor goes through.
    public static class GraphicsFormatUtility
    {
        public static GraphicsFormat GetGraphicsFormat(TextureFormat format, bool isSRGB)
        {
            return GetGraphicsFormat_Native_TextureFormat(format, isSRGB);
        }

        // No format of this platform is crunch-compressed.
        public static bool IsCrunchFormat(TextureFormat format)
        {
            return false;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern GraphicsFormat GetGraphicsFormat_Native_TextureFormat(TextureFormat format, bool isSRGB);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsSRGBFormat(GraphicsFormat format);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern RenderTextureFormat GetRenderTextureFormat(GraphicsFormat format);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsCompressedTextureFormat(TextureFormat format);
    }
}

namespace KestuEngine
{
    public enum TextureWrapMode
    {
        Repeat = 0,
        Clamp = 1,
        Mirror = 2,
        MirrorOnce = 3,
    }

    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    }

    // The base of every texture kind. Each kind validates the requested format here before it
    // asks the native side for a texture: an unsupported format is logged and leaves the wrapper
    // without a native texture.
    public class Texture : Object
    {
        protected Texture() {}

        public virtual int width { get { return GetDataWidth(); } set { throw new NotImplementedException(); } }
        public virtual int height { get { return GetDataHeight(); } set { throw new NotImplementedException(); } }

        public virtual extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureWrapMode wrapMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector2 texelSize
        {
            get { Vector2 value; get_texelSize_Injected(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDataWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDataHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_texelSize_Injected(out Vector2 value);

        internal bool ValidateFormat(RenderTextureFormat format)
        {
            if (SystemInfo.SupportsRenderTextureFormat(format))
                return true;
            Debug.LogError(string.Format("RenderTexture creation failed. '{0}' is not supported on this platform. Use 'SystemInfo.SupportsRenderTextureFormat' C# API to check format support.", format), this);
            return false;
        }

        // A compressed format the device lacks is still created (the native side decompresses);
        // any other unsupported format is refused.
        internal bool ValidateFormat(TextureFormat format)
        {
            if (SystemInfo.SupportsTextureFormat(format))
                return true;
            if (GraphicsFormatUtility.IsCompressedTextureFormat(format))
            {
                Debug.LogWarning(string.Format("'{0}' is not supported on this platform. Decompressing texture. Use 'SystemInfo.SupportsTextureFormat' C# API to check format support.", format), this);
                return true;
            }
            Debug.LogError(string.Format("Texture creation failed. '{0}' is not supported on this platform. Use 'SystemInfo.SupportsTextureFormat' C# API to check format support.", format), this);
            return false;
        }

        internal bool ValidateFormat(GraphicsFormat format, FormatUsage usage)
        {
            if (SystemInfo.IsFormatSupported(format, usage))
                return true;
            Debug.LogError(string.Format("Texture creation failed. '{0}' is not supported for {1} usage on this platform. Use 'SystemInfo.IsFormatSupported' C# API to check format support.", format, usage), this);
            return false;
        }

        internal KestuException CreateNonReadableException(Texture t)
        {
            return new KestuException(string.Format("Texture '{0}' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.", t.name));
        }

        // Pixel access needs the CPU copy; refused before any native call.
        internal void CheckReadable()
        {
            if (!isReadable)
                throw CreateNonReadableException(this);
        }

        internal static TextureCreationFlags MipChainFlags(bool mipChain, TextureFormat format)
        {
            TextureCreationFlags flags = mipChain ? TextureCreationFlags.MipChain : TextureCreationFlags.None;
            if (GraphicsFormatUtility.IsCrunchFormat(format))
                flags |= TextureCreationFlags.Crunch;
            return flags;
        }

        internal static void ThrowIfNotCreated(bool created)
        {
            if (!created)
                throw new KestuException("Failed to create texture because of invalid parameters.");
        }
    }

    public sealed class Texture2D : Texture
    {
        public Texture2D(int width, int height) : this(width, height, TextureFormat.RGBA32, true, false, IntPtr.Zero) {}
        public Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain) : this(width, height, textureFormat, mipChain, false, IntPtr.Zero) {}
        public Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain, bool linear) : this(width, height, textureFormat, mipChain, linear, IntPtr.Zero) {}

        internal Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain, bool linear, IntPtr nativeTex)
        {
            if (!ValidateFormat(textureFormat))
                return;
            GraphicsFormat format = GraphicsFormatUtility.GetGraphicsFormat(textureFormat, !linear);
            Internal_Create(this, width, height, format, MipChainFlags(mipChain, textureFormat), nativeTex);
        }

        public Texture2D(int width, int height, GraphicsFormat format, TextureCreationFlags flags)
        {
            if (!ValidateFormat(format, FormatUsage.Sample))
                return;
            Internal_Create(this, width, height, format, flags, IntPtr.Zero);
        }

        static void Internal_Create(Texture2D mono, int w, int h, GraphicsFormat format, TextureCreationFlags flags, IntPtr nativeTex)
        {
            ThrowIfNotCreated(Internal_CreateImpl(mono, w, h, format, flags, nativeTex));
        }

        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Texture2D whiteTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public override extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte[] GetRawTextureData();

        public void SetPixel(int x, int y, Color color)
        {
            CheckReadable();
            SetPixelImpl_Injected(0, x, y, ref color);
        }

        public Color GetPixelBilinear(float u, float v)
        {
            CheckReadable();
            Color value;
            GetPixelBilinearImpl_Injected(0, u, v, out value);
            return value;
        }

        public void Apply(bool updateMipmaps, bool makeNoLongerReadable)
        {
            CheckReadable();
            ApplyImpl(updateMipmaps, makeNoLongerReadable);
        }

        public void Apply() { Apply(true, false); }

        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps)
        {
            CheckReadable();
            ReadPixelsImpl_Injected(ref source, destX, destY, recalculateMipMaps);
        }

        public void ReadPixels(Rect source, int destX, int destY) { ReadPixels(source, destX, destY, true); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_CreateImpl(Texture2D mono, int w, int h, GraphicsFormat format, TextureCreationFlags flags, IntPtr nativeTex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPixelImpl_Injected(int image, int x, int y, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixelBilinearImpl_Injected(int image, float u, float v, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ApplyImpl(bool updateMipmaps, bool makeNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReadPixelsImpl_Injected(ref Rect source, int destX, int destY, bool recalculateMipMaps);
    }

    public sealed class Cubemap : Texture
    {
        public Cubemap(int width, GraphicsFormat format, TextureCreationFlags flags)
        {
            if (!ValidateFormat(format, FormatUsage.Sample))
                return;
            Internal_Create(this, width, format, flags, IntPtr.Zero);
        }

        internal Cubemap(int width, TextureFormat textureFormat, bool mipChain, IntPtr nativeTex)
        {
            if (!ValidateFormat(textureFormat))
                return;
            GraphicsFormat format = GraphicsFormatUtility.GetGraphicsFormat(textureFormat, false);
            Internal_Create(this, width, format, mipChain ? TextureCreationFlags.MipChain : TextureCreationFlags.None, nativeTex);
        }

        public Cubemap(int width, TextureFormat textureFormat, bool mipChain) : this(width, textureFormat, mipChain, IntPtr.Zero) {}

        static void Internal_Create(Cubemap mono, int ext, GraphicsFormat format, TextureCreationFlags flags, IntPtr nativeTex)
        {
            ThrowIfNotCreated(Internal_CreateImpl(mono, ext, format, flags, nativeTex));
        }

        public override extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_CreateImpl(Cubemap mono, int ext, GraphicsFormat format, TextureCreationFlags flags, IntPtr nativeTex);
    }

    public sealed class CubemapArray : Texture
    {
        public CubemapArray(int width, int cubemapCount, GraphicsFormat format, TextureCreationFlags flags)
        {
            if (!ValidateFormat(format, FormatUsage.Sample))
                return;
            Internal_Create(this, width, cubemapCount, format, flags);
        }

        public CubemapArray(int width, int cubemapCount, TextureFormat textureFormat, bool mipChain, bool linear)
        {
            if (!ValidateFormat(textureFormat))
                return;
            GraphicsFormat format = GraphicsFormatUtility.GetGraphicsFormat(textureFormat, !linear);
            Internal_Create(this, width, cubemapCount, format, mipChain ? TextureCreationFlags.MipChain : TextureCreationFlags.None);
        }

        public CubemapArray(int width, int cubemapCount, TextureFormat textureFormat, bool mipChain) : this(width, cubemapCount, textureFormat, mipChain, false) {}

        static void Internal_Create(CubemapArray mono, int ext, int count, GraphicsFormat format, TextureCreationFlags flags)
        {
            ThrowIfNotCreated(Internal_CreateImpl(mono, ext, count, format, flags));
        }

        public override extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_CreateImpl(CubemapArray mono, int ext, int count, GraphicsFormat format, TextureCreationFlags flags);
    }

    public sealed class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, GraphicsFormat format, TextureCreationFlags flags)
        {
            if (!ValidateFormat(format, FormatUsage.Sample))
                return;
            Internal_Create(this, width, height, depth, format, flags);
        }

        public Texture2DArray(int width, int height, int depth, TextureFormat textureFormat, bool mipChain, bool linear)
        {
            if (!ValidateFormat(textureFormat))
                return;
            GraphicsFormat format = GraphicsFormatUtility.GetGraphicsFormat(textureFormat, !linear);
            Internal_Create(this, width, height, depth, format, MipChainFlags(mipChain, textureFormat));
        }

        public Texture2DArray(int width, int height, int depth, TextureFormat textureFormat, bool mipChain) : this(width, height, depth, textureFormat, mipChain, false) {}

        static void Internal_Create(Texture2DArray mono, int w, int h, int d, GraphicsFormat format, TextureCreationFlags flags)
        {
            ThrowIfNotCreated(Internal_CreateImpl(mono, w, h, d, format, flags));
        }

        public override extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_CreateImpl(Texture2DArray mono, int w, int h, int d, GraphicsFormat format, TextureCreationFlags flags);
    }

    public sealed class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, GraphicsFormat format, TextureCreationFlags flags)
        {
            if (!ValidateFormat(format, FormatUsage.Sample))
                return;
            Internal_Create(this, width, height, depth, format, flags);
        }

        public Texture3D(int width, int height, int depth, TextureFormat textureFormat, bool mipChain)
        {
            if (!ValidateFormat(textureFormat))
                return;
            GraphicsFormat format = GraphicsFormatUtility.GetGraphicsFormat(textureFormat, false);
            Internal_Create(this, width, height, depth, format, MipChainFlags(mipChain, textureFormat));
        }

        static void Internal_Create(Texture3D mono, int w, int h, int d, GraphicsFormat format, TextureCreationFlags flags)
        {
            ThrowIfNotCreated(Internal_CreateImpl(mono, w, h, d, format, flags));
        }

        public override extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_CreateImpl(Texture3D mono, int w, int h, int d, GraphicsFormat format, TextureCreationFlags flags);
    }
}
