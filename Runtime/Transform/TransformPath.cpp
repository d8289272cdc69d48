#include "Runtime/Transform/TransformPath.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Nested searches in progress; a path deeper than this answers null.
int s_TransformPathSearchDepth = 0;
constexpr int kMaxTransformPathSearchDepth = 2000;

struct PathSearchDepthScope
{
    PathSearchDepthScope() { ++s_TransformPathSearchDepth; }
    ~PathSearchDepthScope() { --s_TransformPathSearchDepth; }
};

bool NameEqualsComponent(const char* name, const char* component, size_t length)
{
    return std::strlen(name) == length && std::memcmp(name, component, length) == 0;
}

Transform* FindChildByPathComponent(Transform& transform, const char* path, bool activeOnly)
{
    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (activeOnly)
        {
            GameObject* gameObject = child.GetGameObjectPtr();
            if (gameObject == nullptr || !gameObject->IsActive())
                continue;
        }
        if (!NameEqualsComponent(child.GetName(), path, length))
            continue;
        if (slash == nullptr)
            return &child;
        // A failing descent goes on with the next sibling of the same name.
        if (Transform* found = child.FindDescendantByPath(slash + 1, false))
            return found;
    }
    return nullptr;
}
}

Transform* Transform::FindDescendantByPath(const char* path, bool activeOnly)
{
    PathSearchDepthScope depth;
    if (s_TransformPathSearchDepth > kMaxTransformPathSearchDepth)
        return nullptr;
    if (path[0] == '\0')
        return this;
    if (path[0] == '/')
        return FindGameObjectByPath(path);
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '\0')
            return m_Father;
        if (path[2] == '/')
            return m_Father != nullptr ? m_Father->FindDescendantByPath(path + 3, false) : nullptr;
    }
    return FindChildByPathComponent(*this, path, activeOnly);
}

Transform* FindGameObjectByPathAtRoot(const char* path, GameObject& gameObject, bool rootOnly)
{
    const char* name = gameObject.GetName();
    const size_t length = std::strlen(name);
    // The name must be a whole component: "PlayerX/Gun" does not start at "Player".
    if (std::strncmp(path, name, length) != 0 || (path[length] != '\0' && path[length] != '/'))
        return nullptr;
    Transform* transform = gameObject.QueryTransform();
    if (transform == nullptr || (rootOnly && transform->GetParent() != nullptr))
        return nullptr;
    const char* rest = path + length;
    if (*rest == '/')
        ++rest;
    return transform->FindDescendantByPath(rest, true);
}

Transform* FindGameObjectByPath(const char* path)
{
    PathSearchDepthScope depth;
    if (s_TransformPathSearchDepth > kMaxTransformPathSearchDepth)
        return nullptr;
    const bool rootOnly = path[0] == '/';
    if (rootOnly)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObjectListNode* head : {&lists->tagged, &lists->untagged})
    {
        for (GameObjectListNode* node = head->next; node != nullptr && node != head; node = node->next)
            if (node->owner != nullptr)
                if (Transform* found = FindGameObjectByPathAtRoot(path, *node->owner, rootOnly))
                    return found;
    }
    return nullptr;
}

basic_string BuildTransformPath(const Transform& transform, const Transform* ancestor)
{
    basic_string path;
    if (&transform == ancestor)
        return path;
    path.reserve(512);
    dynamic_array<const Transform*> chain(MemLabelIdentifier::TempAlloc);
    for (const Transform* t = &transform; t != nullptr && t != ancestor; t = t->GetParent())
        chain.push_back(t);
    size_t count = chain.size();
    while (count > 0)
    {
        path.append(chain[--count]->GetName());
        if (count > 0)
            path.push_back('/');
    }
    return path;
}
