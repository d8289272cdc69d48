// Empty bodies for the entry-point list's macros a user of ApiGLESEntryPoints.def leaves out.
// Included by the list itself, each time (no include guard); the list undefines them all at
// its end.
#ifndef KESTU_GLES_ENTRY
#define KESTU_GLES_ENTRY(name)
#endif
#ifndef KESTU_GLES_ENTRY_TYPED
#define KESTU_GLES_ENTRY_TYPED(name, type)
#endif
#ifndef KESTU_GLES_ENTRY_AGAIN
#define KESTU_GLES_ENTRY_AGAIN(name)
#endif
#ifndef KESTU_GLES_SLOT
#define KESTU_GLES_SLOT(name, type)
#endif
