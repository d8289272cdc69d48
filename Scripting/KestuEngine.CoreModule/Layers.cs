using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A bit per layer, the kind of mask a camera culls with; -1 is every layer.
    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        int m_Mask;

        public int value { get { return m_Mask; } set { m_Mask = value; } }

        public static implicit operator int(LayerMask mask)
        {
            return mask.m_Mask;
        }

        public static implicit operator LayerMask(int intVal)
        {
            LayerMask mask;
            mask.m_Mask = intVal;
            return mask;
        }

        // The layer index of a layer name; -1 when no layer has it.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NameToLayer(string layerName);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SortingLayer
    {
        int m_Id;

        public int id { get { return m_Id; } }

        // The sorting layer's unique id; 0 when no sorting layer has the name.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NameToID(string name);
        // The layer's place relative to the default layer; 0 for an unknown id.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLayerValueFromID(int id);
    }
}
