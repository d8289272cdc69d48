using System;

namespace KestuEngine.UI
{
    // The base of the components that rewrite the mesh of the graphic on their game object: the
    // graphic rebuilds, with or without the effect, whenever the effect is enabled, disabled or
    // animated.
    public abstract class BaseMeshEffect : UIComponentBehaviour, IMeshModifier
    {
        [NonSerialized] Graphic m_Graphic;

        protected BaseMeshEffect()
        {
        }

        // Looked up again while the cached one is missing or destroyed.
        protected Graphic graphic
        {
            get
            {
                if (m_Graphic == null)
                    m_Graphic = GetComponent<Graphic>();
                return m_Graphic;
            }
        }

        void MarkGraphic()
        {
            if (graphic != null)
                graphic.MarkGeometryDirty();
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            MarkGraphic();
        }

        protected override void OnDisable()
        {
            MarkGraphic();
            base.OnDisable();
        }

        protected override void OnDidApplyAnimationProperties()
        {
            MarkGraphic();
            base.OnDidApplyAnimationProperties();
        }

        // The finished mesh goes through the helper form; the helper goes back to its pool even
        // when the effect raises.
        public virtual void ModifyMesh(Mesh mesh)
        {
            var vh = new VertexHelper(mesh);
            try
            {
                ModifyMesh(vh);
                vh.WriteToMesh(mesh);
            }
            finally
            {
                vh.ReturnLists();
            }
        }

        public abstract void ModifyMesh(VertexHelper vh);
    }
}
