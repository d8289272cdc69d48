// The library's own memory (tree nodes, block-allocator chunks, chain vertices) comes from the
// engine's allocator under the Physics2D label: these definitions take the place of the
// library's defaults, which it calls through its exported symbols.
#include "Modules/Physics2D/Box2D/StockCollision.h"
#include "Runtime/Allocator/MemoryMacros.h"

void* b2Alloc_Default(int32 size)
{
    return KESTU_MALLOC(MemLabelIdentifier::Physics2D, size > 0 ? size_t(size) : 1);
}

void b2Free_Default(void* mem)
{
    KESTU_FREE(MemLabelIdentifier::Physics2D, mem);
}
