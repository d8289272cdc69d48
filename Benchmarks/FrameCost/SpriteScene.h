/* The sprite scenes of the frame-cost benchmark, shared by the engine's scene description and
 * the plain OpenGL ES program it is compared with, so that both draw the same quads: N sprites
 * of 4 x 4 pixels, each a whole-pixel quad of a 4 x 4 checker texture (point filtered,
 * clamped), laid out row by row from the bottom left over the screen (one world unit a pixel,
 * the origin at the screen's centre), sprite i on texture i mod T, under a camera that clears
 * to (0.2, 0.3, 0.4, 1). Plain C: the anchor program is C. */
#ifndef KESTU_BENCHMARKS_FRAMECOST_SPRITESCENE_H
#define KESTU_BENCHMARKS_FRAMECOST_SPRITESCENE_H

#include <math.h>

#define FRAME_SPRITE_SIDE 4
#define FRAME_SPRITE_TEXTURES 4

typedef struct FrameSpriteGrid
{
    int columns, rows, dx, dy, x0, y0;
} FrameSpriteGrid;

/* Columns and rows in the screen's proportions; steps of whole pixels, at least one. */
static inline FrameSpriteGrid FrameSpriteGridFor(int count, int width, int height)
{
    FrameSpriteGrid grid;
    int columns = count > 0 ? (int)ceil(sqrt((double)count * width / height)) : 1;
    if (columns > count)
        columns = count > 0 ? count : 1;
    grid.columns = columns;
    grid.rows = count > 0 ? (count + columns - 1) / columns : 1;
    grid.dx = (width - 4 * FRAME_SPRITE_SIDE) / grid.columns;
    grid.dy = (height - 4 * FRAME_SPRITE_SIDE) / grid.rows;
    if (grid.dx < 1)
        grid.dx = 1;
    if (grid.dy < 1)
        grid.dy = 1;
    grid.x0 = -((grid.columns - 1) * grid.dx) / 2;
    grid.y0 = -((grid.rows - 1) * grid.dy) / 2;
    return grid;
}

/* The centre of sprite i in world units (whole numbers: the quad's edges fall on pixel edges). */
static inline void FrameSpriteCentre(const FrameSpriteGrid* grid, int index, int* x, int* y)
{
    *x = grid->x0 + (index % grid->columns) * grid->dx;
    *y = grid->y0 + (index / grid->columns) * grid->dy;
}

/* Texture t's two checker colours (cells of 2 pixels; pixel (x, y) from the bottom row takes
 * colour (x / 2 + y / 2) mod 2), the second one translucent. */
static inline void FrameTextureColours(int texture, unsigned char colours[2][4])
{
    static const unsigned char kColours[FRAME_SPRITE_TEXTURES][2][4] = {
        {{230, 60, 60, 255}, {60, 60, 230, 160}},
        {{60, 200, 60, 255}, {240, 240, 60, 160}},
        {{200, 60, 200, 255}, {60, 200, 200, 160}},
        {{240, 140, 40, 255}, {140, 140, 140, 160}},
    };
    int c, k;
    for (c = 0; c < 2; ++c)
        for (k = 0; k < 4; ++k)
            colours[c][k] = kColours[texture % FRAME_SPRITE_TEXTURES][c][k];
}

#endif
