using System;
using KestuEngine;

namespace CloudVendorUtility
{
    // A receiver of native plugin messages: its game object carries the name the plugin addresses
    // and its hierarchy outlives scene loads.
    public abstract class Manager : MonoBehaviour
    {
        public const string RootName = "CloudVendorUtility";

        static GameObject root;

        // The object name native code sends to; the type's name unless a receiver says otherwise.
        protected virtual string ReceiverName { get { return GetType().Name; } }

        protected virtual void Awake()
        {
            gameObject.name = ReceiverName;
            DontDestroyOnLoad(transform.root.gameObject);
        }

        // The kit's persistent root: kept once made, made again after it was destroyed.
        public static GameObject Root
        {
            get
            {
                if (root == null)
                {
                    root = new GameObject(RootName);
                    DontDestroyOnLoad(root);
                }
                return root;
            }
        }

        // Makes sure an active receiver of the type exists, under the kit's root when made here.
        public static T EnsureExists<T>() where T : Manager
        {
            T existing = FindObjectOfType<T>();
            if (existing != null)
                return existing;
            var holder = new GameObject(typeof(T).Name);
            holder.transform.SetParent(Root.transform);
            return holder.AddComponent<T>();
        }
    }
}
