using KestuEngine;
using KestuEngine.SceneManagement;

// A pool whose items are instances of one prefab.
public abstract class PrefabPool<TPool, TItem, TParams> : ObjectPool<TPool, TItem, TParams>
    where TPool : PrefabPool<TPool, TItem, TParams>
    where TItem : PooledItem<TItem>
    where TParams : IPoolParameters
{
    public const string ItemNameFormat = "{0} {1}";

    public TItem prefab;
    public bool moveToPoolScene;

    protected override TItem CreateItem(TParams parameters)
    {
        Transform parent = parameters.Parent;
        bool moveIt = moveToPoolScene && parent == null;
        Vector2 position = parameters.Position;
        GameObject original = prefab.gameObject;
        var created = (GameObject)Object.Instantiate(original, new Vector3(position.x, position.y, 0f), Quaternion.identity, parent);
        if (moveIt && created.scene != gameObject.scene)
            SceneManager.MoveGameObjectToScene(created, gameObject.scene);
        created.name = string.Format(ItemNameFormat, original.name, NextSerial());
        TItem item = created.GetComponent<TItem>();
        item.enabled = false;
        return item;
    }

    protected override void ActivateItem(TItem item, TParams parameters)
    {
        Vector2 position = parameters.Position;
        item.transform.position = new Vector3(position.x, position.y, 0f);
    }

    protected override void DestroyItem(TItem item)
    {
        Object.Destroy(item.gameObject);
    }
}
