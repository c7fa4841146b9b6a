/*
 * Moves, steers, bounces, hit-tests and draws one disc. The position that moves and the position
 * shown are kept apart: update() sets both, while a later collide() changes only the first. The
 * two sprites are loaded when the first disc is constructed and shared by every disc after it;
 * where one is missing, a plain circle is drawn.
 */
#include "Circle.h"

#include <allegro.h>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "Assets.h"

namespace {

BITMAP* orbitBitmap = nullptr;
BITMAP* zombieBitmap = nullptr;
int INITIALIZED = 0;

constexpr int MAX_LEAN_SPEED = 10;
constexpr double HIT_BOX_FACTOR = 0.8;

int wrap_add(int a, int b)
{
    // Unsigned addition wraps where signed overflow would be undefined, so 2147483647 + 1 gives
    // -2147483648.
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int wrap_sub(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int wrap_neg(int a)
{
    return wrap_sub(0, a);
}

BITMAP* load_sprite(Asset asset)
{
    PALETTE pal;
    BITMAP* sprite = load_bitmap(asset_path(asset).c_str(), pal);
    if (!sprite)
        allegro_message("Error reading %s!\n", asset_name(asset));
    return sprite;
}

// One axis of lean(): push the velocity one step toward the target,
// never past the limit in that direction.
void lean_axis(int target, int position, int& velocity)
{
    // A target level with the position counts as ahead, so the velocity rises instead of resting.
    // Only the limit in the direction of the push applies: a velocity of 50 drops to 10 at once
    // when pushed up, but goes to 49 when pushed down.
    if (target < position) {
        velocity = wrap_sub(velocity, 1);
        if (velocity < -MAX_LEAN_SPEED)
            velocity = -MAX_LEAN_SPEED;
    } else {
        velocity = wrap_add(velocity, 1);
        if (velocity > MAX_LEAN_SPEED)
            velocity = MAX_LEAN_SPEED;
    }
}

int shrunk(int size)
{
    return static_cast<int>(size * HIT_BOX_FACTOR);
}

// A disc whose sprite could not be loaded is still seen, as a filled circle
// of its own colour.
void draw_fallback(BITMAP* buf, int x, int y, int size, int colour)
{
    int radius = size / 2;
    circlefill(buf, wrap_add(x, radius), wrap_add(y, radius), radius, colour);
}

// Whether the span [start, start + size) reaches into [0, length).
bool spans_into(int start, int size, int length)
{
    // The sum is taken in 64 bits so that it cannot overflow. A span of 20 starting at -20 ends at
    // 0 and is out; one of 21 shows a column.
    return start < length && static_cast<std::int64_t>(start) + size > 0;
}

// Only a disc the buffer shows is handed to the library (nothing else would
// be seen), and only with a side the library copes with.
bool worth_drawing(const BITMAP* buf, int x, int y, int size)
{
    return size > 0 && size <= MAX_DRAWN_SIZE && spans_into(x, size, buf->w) && spans_into(y, size, buf->h);
}

} // namespace

Circle::Circle(int _AI, int _X, int _Y, int _size, int _XVel, int _YVel)
{
    // The library must be ready before the first disc is made, since this loads bitmaps and may
    // show a message.
    if (INITIALIZED == 0)
        initCircles();
    AIType = _AI;
    itsX = _X;
    itsY = _Y;
    itsSize = _size;
    itsXVel = _XVel;
    itsYVel = _YVel;
    shownX = _X;
    shownY = _Y;
}

void Circle::initCircles()
{
    orbitBitmap = load_sprite(Asset::CHASER_SPRITE);
    zombieBitmap = load_sprite(Asset::STRAIGHT_SPRITE);
    srand(static_cast<unsigned>(time(nullptr)));
    // Set even when a sprite failed to load, so the error is reported once and not retried for
    // each disc.
    INITIALIZED = 1;
}

int Circle::getLeft() const { return itsX; }
int Circle::getRight() const { return wrap_add(itsX, itsSize); }
int Circle::getTop() const { return itsY; }
int Circle::getBottom() const { return wrap_add(itsY, itsSize); }

void Circle::display() {}

void Circle::update()
{
    itsY = wrap_add(itsY, itsYVel);
    itsX = wrap_add(itsX, itsXVel);
    shownX = itsX;
    shownY = itsY;
}

void Circle::lean(int x, int y)
{
    if (AIType != AI_CHASER)
        return;
    lean_axis(x, itsX, itsXVel);
    lean_axis(y, itsY, itsYVel);
}

void Circle::collide(int dir)
{
    // Stepping by the reversed velocity takes back the last update() on this axis: from 95 at
    // velocity 10, update() gives 105, and the bounce returns to 95 with velocity -10.
    if (dir == COLLIDE_VERTICAL) {
        itsYVel = wrap_neg(itsYVel);
        itsY = wrap_add(itsY, itsYVel);
    } else {
        itsXVel = wrap_neg(itsXVel);
        itsX = wrap_add(itsX, itsXVel);
    }
}

int Circle::testCollide(int x1, int y1, int size) const
{
    // Both squares shrink to 0.8 of their side, cut to a whole number, and are roughly centred. A
    // disc of 20 at 100 spans 102 to 118; a square of 10 at 117 spans 118 to 126 and hits, since
    // touching edges count, while at 118 it starts at 119 and misses.
    int mouseSize = shrunk(size);
    int cirSize = shrunk(itsSize);
    int offset1 = wrap_sub(itsSize, cirSize) / 2;
    int offset2 = wrap_sub(size, mouseSize) / 2;

    int left1 = wrap_add(getLeft(), offset1);
    int right1 = wrap_sub(getRight(), offset1);
    int top1 = wrap_add(getTop(), offset1);
    int bottom1 = wrap_sub(getBottom(), offset1);

    int left2 = wrap_add(x1, offset2);
    int right2 = wrap_add(left2, mouseSize);
    int top2 = wrap_add(y1, offset2);
    int bottom2 = wrap_add(top2, mouseSize);

    if (right1 < left2)
        return 0;
    if (left1 > right2)
        return 0;
    if (bottom1 < top2)
        return 0;
    if (top1 > bottom2)
        return 0;
    return 1;
}

bool Circle::known_kind() const
{
    return AIType == AI_STRAIGHT || AIType == AI_CHASER;
}

void Circle::draw(BITMAP* buf) const
{
    if (!known_kind() || !worth_drawing(buf, shownX, shownY, itsSize))
        return;
    bool chaser = AIType == AI_CHASER;
    BITMAP* sprite = chaser ? orbitBitmap : zombieBitmap;
    if (sprite)
        stretch_sprite(buf, sprite, shownX, shownY, itsSize, itsSize);
    else
        draw_fallback(buf, shownX, shownY, itsSize, chaser ? makecol(240, 60, 30) : makecol(0, 200, 220));
}
