using System;
using KestuEngine;
using KestuEngine.UI;

// A block sliding on a straight track between two end points beside it under one parent. A swipe
// along the axis lifts it; the lift animation's "StartSlide" event starts the slide, unless the
// next cell is taken; it arrives on its end point, clears the balls there and turns to the other
// end. Lifted, it lets balls through; resting, it bounces them.
public class ParentedMover : BallTarget, DragBeginReceiver, DragReceiver, DragEndReceiver
{
    public const float SlideSpeed = 8.583333f;
    public const float SwipeThresholdSquared = 900f;

    static readonly int CellMask = GameConstants.LayerMaskOf(new[] {GameConstants.Layers[4], GameConstants.Layers[5]});
    static readonly int TakenMask = GameConstants.LayerMaskOf(new[] {GameConstants.Layers[2], GameConstants.Layers[6]});

    public SoundCue slideCue;
    [SerializeField] bool horizontal;
    public SlideAnchor[] anchors = new SlideAnchor[0];
    [NonSerialized] public ParentedMover sibling;
    [NonSerialized] public SlideState track;
    [NonSerialized] public bool lifted;
    [NonSerialized] public int side;
    [NonSerialized] public Rigidbody2D body;
    [NonSerialized] public Animator animator;
    [NonSerialized] public LeaderFollowConstraint followConstraint;
    [NonSerialized] public SpriteLayerSwitcher occupiedCell;
    [NonSerialized] public bool sliding;
    [NonSerialized] public bool skipNextTrigger;

    public ParentedMover()
    {
        side = 1;
    }

    public bool Horizontal
    {
        get { return horizontal; }
        set
        {
            horizontal = value;
            VariantSelector selector = GetComponent<VariantSelector>();
            if (selector != null)
                selector.SetBool(value);
        }
    }

    public bool Lifted { get { return lifted; } }

    void Awake()
    {
        body = GetComponent<Rigidbody2D>();
        animator = GetComponent<Animator>();
        followConstraint = GetComponent<LeaderFollowConstraint>();
    }

    void Start()
    {
        if (transform.parent != null)
            GameUtil.InvokeSafe(this, SetUpUnderParent);
        else
            GameUtil.InvokeSafe(this, OrderAnchors);
    }

    void SetUpUnderParent()
    {
        Transform parent = transform.parent;
        if (followConstraint != null)
        {
            if (followConstraint.leader == null)
            {
                followConstraint.leader = parent.GetComponent<TransformChangeWatcher>();
                transform.position = followConstraint.Constrain(transform.position);
                foreach (ParentedMover other in parent.GetComponentsInChildren<ParentedMover>(false))
                {
                    if (other != this)
                    {
                        horizontal = other.horizontal;
                        break;
                    }
                }
            }
            followConstraint.axisMode = horizontal ? 1 : 2;
        }
        OrderAnchors();
        Horizontal = horizontal;
    }

    float OnAxis(Vector2 p)
    {
        return horizontal ? p.x : p.y;
    }

    float OffAxis(Vector2 p)
    {
        return horizontal ? p.y : p.x;
    }

    static Vector2 Flat(Vector3 p)
    {
        return new Vector2(p.x, p.y);
    }

    // The parent's active end points that carry no block; another block there is the sibling.
    public void FindAnchors()
    {
        Transform parent = transform.parent;
        if (parent == null)
            return;
        var found = new SlideAnchor[2];
        int count = 0;
        for (int i = 0; i < parent.childCount; i++)
        {
            Transform child = parent.GetChild(i);
            if (!child.gameObject.activeInHierarchy)
                continue;
            ParentedMover mover = child.GetComponent<ParentedMover>();
            if (mover != null)
            {
                if (mover != this)
                    sibling = mover;
                continue;
            }
            SlideAnchor anchor = child.GetComponent<SlideAnchor>();
            if (anchor != null && count < 2)
                found[count++] = anchor;
        }
        anchors = count == 2 ? found : new SlideAnchor[0];
    }

    // The first end point has the smaller coordinate on the axis, so that side 1 (a swipe towards
    // larger coordinates, a positive move sign) heads for the larger one.
    public void OrderAnchors()
    {
        if (anchors == null || anchors.Length != 2 || anchors[0] == null || anchors[1] == null)
            FindAnchors();
        if (anchors.Length != 2)
        {
            Debug.LogError(string.Format(GameTexts.MoverWithoutAnchors, name), this);
            return;
        }
        if (OnAxis(Flat(anchors[0].transform.position)) > OnAxis(Flat(anchors[1].transform.position)))
        {
            SlideAnchor first = anchors[0];
            anchors[0] = anchors[1];
            anchors[1] = first;
        }
    }

    public void SetLifted(bool on)
    {
        lifted = on;
        gameObject.layer = GameConstants.Layers[on ? 7 : 6];
        if (followConstraint != null)
            followConstraint.enabled = !on;
        if (animator != null)
            animator.SetBool(GameConstants.ParameterHashes[7], on);
        if (on)
        {
            if (occupiedCell != null)
                occupiedCell.ChangeOccupants(false);
            occupiedCell = null;
            return;
        }
        Collider2D under = Physics2D.OverlapPoint(body.position, CellMask);
        occupiedCell = under != null ? under.GetComponent<SpriteLayerSwitcher>() : null;
        if (occupiedCell != null)
            occupiedCell.ChangeOccupants(true);
    }

    public void Lift()
    {
        SetLifted(true);
    }

    public void LiftIfResting()
    {
        if (!lifted)
            SetLifted(true);
    }

    public void OnSwipe(PointerEventArgs data)
    {
        if (lifted || data == null)
            return;
        Vector2 d = data.pointerPosition - data.pressScreenPosition;
        if ((Math.Abs(d.x) > Math.Abs(d.y)) != horizontal)
            return;
        if (d.sqrMagnitude < SwipeThresholdSquared)
            return;
        side = OnAxis(d) >= 0f ? 1 : 0;
        SetLifted(true);
    }

    void DragBeginReceiver.HandleDragBegin(PointerEventArgs args) { }
    void DragReceiver.HandleDrag(PointerEventArgs args) { }
    void DragEndReceiver.HandleDragEnd(PointerEventArgs args) { OnSwipe(args); }

    Vector2 AxisUnit(float sign)
    {
        return horizontal ? new Vector2(sign, 0f) : new Vector2(0f, sign);
    }

    public void StartSlide()
    {
        if (anchors == null || anchors.Length != 2 || anchors[side] == null)
        {
            Debug.LogError(string.Format(GameTexts.MoverWithoutAnchors, name), this);
            return;
        }
        Vector2 here = body.position;
        Vector2 p = Flat(anchors[side].transform.position);
        float toward = OnAxis(p) - OnAxis(here);
        Vector2 step = here + AxisUnit(toward < 0f ? -1f : 1f);
        bool blocked = Physics2D.OverlapPoint(step, TakenMask) != null;
        Vector2 v = track.Begin(horizontal, here, blocked ? here : p) * SlideSpeed;
        body.velocity = v;
        sliding = true;
        if (slideCue != null)
            slideCue.Play();
    }

    void FixedUpdate()
    {
        if (!lifted || !sliding)
            return;
        Vector2 here = body.position;
        if (track.Progress(OnAxis(here)) < 1f)
            return;
        body.velocity = Vector2.zero;
        SetLifted(false);
        sliding = false;
        Vector2 end = horizontal ? new Vector2(track.to, here.y) : new Vector2(here.x, track.to);
        body.MovePosition(end);
        BallPool pool = BallPool.Instance;
        if (pool != null)
            pool.ExpireBallsInBox(end);
        if (Near(end, anchors[0]))
            side = 1;
        else if (Near(end, anchors[1]))
            side = 0;
        else
            side = 1 - side;
    }

    static bool Near(Vector2 p, SlideAnchor anchor)
    {
        if (anchor == null)
            return false;
        Vector3 a = anchor.transform.position;
        return Math.Abs(a.x - p.x) <= SlideState.Tolerance && Math.Abs(a.y - p.y) <= SlideState.Tolerance;
    }

    public void StopAtCell()
    {
        Vector3 centre = GridSnaps.SnapCentre(new Vector3(body.position.x, body.position.y, 0f));
        body.velocity = track.Begin(horizontal, body.position, Flat(centre)) * SlideSpeed;
    }

    public void StopAtCell(GameObject ignored)
    {
        StopAtCell();
    }

    public int MoveSign
    {
        get
        {
            if (!lifted)
                return 0;
            return side == 1 ? 1 : -1;
        }
    }

    public bool OnTrack(float x, float y)
    {
        var point = new Vector2(x, y);
        Vector2 here = Flat(transform.position);
        if (Math.Abs(OffAxis(here) - OffAxis(point)) > SlideState.Tolerance)
            return false;
        if (anchors == null || anchors.Length != 2 || anchors[0] == null || anchors[1] == null)
            return false;
        float a = OnAxis(Flat(anchors[0].transform.position));
        float b = OnAxis(Flat(anchors[1].transform.position));
        float c = OnAxis(point);
        return c >= Math.Min(a, b) - SlideState.Tolerance && c <= Math.Max(a, b) + SlideState.Tolerance;
    }

    public override bool OnHit(HitRecord record)
    {
        if (lifted)
        {
            record.owner.currentTarget = null;
            return false;
        }
        base.OnHit(record);
        return true;
    }

    void OnTriggerEnter2D(Collider2D other)
    {
        if (!lifted)
            return;
        if (skipNextTrigger)
        {
            skipNextTrigger = false;
            return;
        }
        if (other.GetComponent<SlideBlocker>() != null)
        {
            ParentedMover mover = other.GetComponent<ParentedMover>();
            if (mover != null && mover.lifted)
            {
                mover.skipNextTrigger = true;
                Meet(mover);
            }
            else
            {
                StopAtCell();
            }
            return;
        }
        SpriteLayerSwitcher cell = other.GetComponent<SpriteLayerSwitcher>();
        if (cell == null || !cell.HoldsOtherThan(this))
            return;
        Vector3 c = cell.transform.position;
        if (!OnTrack(c.x, c.y))
            return;
        float ahead = OnAxis(Flat(c)) - OnAxis(body.position);
        if (Math.Sign(ahead) == MoveSign)
            StopAtCell();
    }

    // Who was heading into whom stops; on one axis both stop.
    public void Meet(ParentedMover other)
    {
        if (!other.lifted)
        {
            StopAtCell();
            return;
        }
        if (other.horizontal == horizontal)
        {
            StopAtCell();
            other.StopAtCell();
            return;
        }
        Vector2 offset = other.body.position - body.position;
        float a = MoveSign * OnAxis(offset);
        float b = other.MoveSign * other.OnAxis(-offset);
        if (!(a > 0f) && !(b > 0f))
            return;
        if (a > b)
            StopAtCell();
        else
            other.StopAtCell();
    }
}
