#include "pictures/frame_renderer.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>

#include "pictures/pictures.h"
#include "pictures/screen.h"
#include "pictures/drawing.h"

namespace {

constexpr int SCORE_Y = 10;
// How much of the ghost is seen, of 255.
constexpr int GHOST_OPACITY = 128;
// A disc drawn without its sprite, in about the sprite's own colour.
struct Rgb {
    int r, g, b;
};
constexpr Rgb CHASER_PLAIN_COLOUR = {240, 60, 30};
constexpr Rgb STRAIGHT_PLAIN_COLOUR = {0, 200, 220};

// A disc whose sprite could not be loaded is still seen, as a filled circle
// of its own colour.
void draw_plainly(BITMAP* target, int x, int y, int size, Rgb colour)
{
    int radius = size / 2;
    circlefill(target, wrap_add(x, radius), wrap_add(y, radius), radius, makecol(colour.r, colour.g, colour.b));
}

// Whether the span [start, start + size) reaches into [0, length).
bool spans_into(int start, int size, int length)
{
    return start < length && static_cast<std::int64_t>(start) + size > 0;
}

// Only a disc the target shows is handed to the library (nothing else would
// be seen), and only with a side the library copes with.
bool worth_drawing(const BITMAP* target, int x, int y, int size)
{
    return size > 0 && size <= MAX_DRAWN_SIZE && spans_into(x, size, target->w) && spans_into(y, size, target->h);
}

// Whether the background, copied at the screen's size, leaves nothing of
// the target as it was, which then need not be cleared first.
bool covers(const BITMAP* background, const BITMAP* target)
{
    return std::min(background->w, SCREEN_WIDTH) >= target->w && std::min(background->h, SCREEN_HEIGHT) >= target->h;
}

} // namespace

FrameRenderer::FrameRenderer()
    : bg(load_picture(Asset::BACKGROUND)),
      mouseBmp(load_picture(Asset::POINTER_SPRITE)),
      chaserBmp(load_picture(Asset::CHASER_SPRITE)),
      straightBmp(load_picture(Asset::STRAIGHT_SPRITE)),
      ghostBmp(load_picture(Asset::GHOST_SPRITE))
{
}

FrameRenderer::~FrameRenderer()
{
    for (BITMAP* picture : {bg, mouseBmp, chaserBmp, straightBmp, ghostBmp})
        destroy_bitmap(picture);
}

BITMAP* FrameRenderer::disc_sprite(int kind) const
{
    return kind == AI_CHASER ? chaserBmp : straightBmp;
}

void FrameRenderer::draw_disc(const Circle& disc, BITMAP* target) const
{
    int x = disc.shown_x();
    int y = disc.shown_y();
    int size = disc.size();
    if (!disc.known_kind() || !worth_drawing(target, x, y, size))
        return;
    if (BITMAP* sprite = disc_sprite(disc.kind()))
        stretch_sprite(target, sprite, x, y, size, size);
    else
        draw_plainly(target, x, y, size, disc.kind() == AI_CHASER ? CHASER_PLAIN_COLOUR : STRAIGHT_PLAIN_COLOUR);
}

void FrameRenderer::draw_ghost(BITMAP* target, int x, int y) const
{
    if (!ghostBmp || !spans_into(x, POINTER_SIZE, target->w) || !spans_into(y, POINTER_SIZE, target->h))
        return;
    BITMAP* ghost = create_bitmap(POINTER_SIZE, POINTER_SIZE);
    clear_to_color(ghost, bitmap_mask_color(ghost));
    stretch_sprite(ghost, ghostBmp, 0, 0, POINTER_SIZE, POINTER_SIZE);
    draw_translucent(target, ghost, x, y, GHOST_OPACITY);
    destroy_bitmap(ghost);
}

// The frame shows the score it was played at, before the tick counted it.
void FrameRenderer::draw_frame(const Engine& game, BITMAP* target) const
{
    draw_field(game, target, game.shown_circles(), game.getScore() - 1);
}

void FrameRenderer::draw_start(const Engine& game, BITMAP* target) const
{
    draw_field(game, target, game.getNumCircles(), 0);
}

void FrameRenderer::draw_field(const Engine& game, BITMAP* target, int discs, int score) const
{
    if (!covers(bg, target))
        clear_bitmap(target);
    blit(bg, target, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int i = 0; i < discs; ++i)
        draw_disc(game.getCircle(i), target);
    stretch_sprite(target, mouseBmp, game.getCurrentX(), game.getCurrentY(), POINTER_SIZE, POINTER_SIZE);
    char scoreString[64];
    std::snprintf(scoreString, sizeof(scoreString), "Score: %d", score);
    textout_centre_ex(target, font, scoreString, SCREEN_WIDTH / 2, SCORE_Y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
}
