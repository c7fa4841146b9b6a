#ifndef DISCS_CIRCLE_H
#define DISCS_CIRCLE_H

struct BITMAP;

// One disc of the play field: a square of side itsSize at (itsX, itsY) that
// moves by its velocity every frame. The game loop keeps it in the field by
// asking it to bounce; a disc of AI type 1 also steers toward the pointer.
//
// Values may come from a shared replay file, so all arithmetic wraps as
// 32-bit two's complement instead of overflowing.
class Circle {
public:
    Circle(int _AI, int _X, int _Y, int _size, int _XVel, int _YVel);

    int getLeft() const;
    int getRight() const;  // one past the last column
    int getTop() const;
    int getBottom() const; // one past the last row

    void display();
    void update();
    void lean(int x, int y);
    // Draws the disc where update() moved it, before any bounce: where the
    // player sees it in the frame. Only a disc of a known kind is drawn.
    void draw(BITMAP* buf) const;
    void collide(int dir);
    int testCollide(int x1, int y1, int size) const;
    // Whether the disc's AI type is one the game knows; a game cannot go on
    // with any other.
    bool known_kind() const;

private:
    static void initCircles();

    int AIType;
    int itsX;
    int itsY;
    int itsSize;
    int itsXVel;
    int itsYVel;
    // Where the frame shows the disc.
    int shownX;
    int shownY;
};

// AI types of a disc.
constexpr int AI_STRAIGHT = 0;
constexpr int AI_CHASER = 1;
// The largest side a disc is drawn with. The library steps through every
// clipped-off row and column of a stretched sprite, so a side from a file
// near 2^31 would take a second a frame; a disc this large shows the field
// only a few of its sprite's pixels anyway, and still hits as any other.
constexpr int MAX_DRAWN_SIZE = 1 << 15;
// What the game says when a disc of unknown kind comes into play.
constexpr const char* UNKNOWN_KIND_FAULT = "Something has gone terrably awry.";
// Direction argument of collide() for a top or bottom edge.
constexpr int COLLIDE_VERTICAL = 1;
constexpr int COLLIDE_HORIZONTAL = 0;

#endif
