using System;
using System.Runtime.CompilerServices;
using KestuEngine.Experimental.Rendering;

namespace KestuEngine
{
    // The settings of a render texture, passed whole to and from the native side: eleven 32-bit
    // fields in the native descriptor's order (width, height, samples, volume depth, colour
    // format, depth format, dimension, sampler usage, binding usage, flags, memoryless).
    public struct RenderTextureDescriptor
    {
        static readonly int[] depthFormatBits = new int[] { 0, 16, 24 };

        int _width;
        int _height;
        int _msaaSamples;
        int _volumeDepth;
        RenderTextureFormat _colorFormat;
        // An index into depthFormatBits.
        int _depthBufferBits;
        // Read and written by the native side only.
#pragma warning disable 0169, 0414
        int _dimension;
        int _samplerUsage;
        int _bindingUsage;
        int _flags;
        int _memoryless;
#pragma warning restore 0169, 0414

        public RenderTextureDescriptor(int width, int height, RenderTextureFormat colorFormat, int depthBufferBits)
        {
            this = default(RenderTextureDescriptor);
            _width = width;
            _height = height;
            _msaaSamples = 1;
            _volumeDepth = 1;
            _colorFormat = colorFormat;
            this.depthBufferBits = depthBufferBits;
            _dimension = 2;
            _samplerUsage = 2;
            _flags = 0x82;
        }

        public int width { get { return _width; } set { _width = value; } }
        public int height { get { return _height; } set { _height = value; } }
        public int msaaSamples { get { return _msaaSamples; } set { _msaaSamples = value; } }
        public int volumeDepth { get { return _volumeDepth; } set { _volumeDepth = value; } }
        public RenderTextureFormat colorFormat { get { return _colorFormat; } set { _colorFormat = value; } }

        // The table entry of the stored index; a bit count stores the index of the largest entry
        // it reaches.
        public int depthBufferBits
        {
            get { return depthFormatBits[_depthBufferBits]; }
            set { _depthBufferBits = value <= 0 ? 0 : value <= 16 ? 1 : 2; }
        }
    }

    public class RenderTexture : Texture
    {
        protected internal RenderTexture() {}

        public RenderTexture(RenderTextureDescriptor desc)
        {
            ValidateRenderTextureDesc(desc);
            Internal_Create(this);
            SetRenderTextureDescriptor(desc);
        }

        public RenderTexture(RenderTexture textureToCopy)
        {
            if (textureToCopy == null)
                throw new ArgumentNullException("textureToCopy");
            ValidateRenderTextureDesc(textureToCopy.descriptor);
            Internal_Create(this);
            SetRenderTextureDescriptor(textureToCopy.descriptor);
        }

        public RenderTexture(int width, int height, int depth, GraphicsFormat format)
        {
            if (!ValidateFormat(format, FormatUsage.Render))
                return;
            Internal_Create(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = GraphicsFormatUtility.GetRenderTextureFormat(format);
            SetSRGBReadWrite(GraphicsFormatUtility.IsSRGBFormat(format));
        }

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            if (!ValidateFormat(format))
                return;
            Internal_Create(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            bool sRGB = readWrite == RenderTextureReadWrite.Default ? QualitySettings.activeColorSpace == ColorSpace.Linear : readWrite == RenderTextureReadWrite.sRGB;
            SetSRGBReadWrite(sRGB);
        }

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format) : this(width, height, depth, format, RenderTextureReadWrite.Default) {}
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default) {}

        public override extern int width { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public override extern int height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderTextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public RenderTextureDescriptor descriptor
        {
            get { return GetDescriptor(); }
            set { ValidateRenderTextureDesc(value); SetRenderTextureDescriptor(value); }
        }

        RenderTextureDescriptor GetDescriptor()
        {
            RenderTextureDescriptor desc;
            GetDescriptor_Injected(out desc);
            return desc;
        }

        void SetRenderTextureDescriptor(RenderTextureDescriptor desc)
        {
            SetRenderTextureDescriptor_Injected(ref desc);
        }

        // Refused before anything is created: the first failing field names itself.
        static void ValidateRenderTextureDesc(RenderTextureDescriptor desc)
        {
            if (desc.width <= 0)
                throw new ArgumentException("RenderTextureDesc width must be greater than zero.", "desc.width");
            if (desc.height <= 0)
                throw new ArgumentException("RenderTextureDesc height must be greater than zero.", "desc.height");
            if (desc.volumeDepth <= 0)
                throw new ArgumentException("RenderTextureDesc volumeDepth must be greater than zero.", "desc.volumeDepth");
            if (desc.msaaSamples != 1 && desc.msaaSamples != 2 && desc.msaaSamples != 4 && desc.msaaSamples != 8)
                throw new ArgumentException("RenderTextureDesc msaaSamples must be 1, 2, 4, or 8.", "desc.msaaSamples");
            int depthBits = desc.depthBufferBits;
            if (depthBits != 0 && depthBits != 16 && depthBits != 24)
                throw new ArgumentException("RenderTextureDesc depthBufferBits must be 0, 16, or 24.", "desc.depthBufferBits");
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSRGBReadWrite(bool srgb);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(RenderTexture rt);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTextureDescriptor_Injected(ref RenderTextureDescriptor desc);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetDescriptor_Injected(out RenderTextureDescriptor desc);
    }
}
