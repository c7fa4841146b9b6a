#ifndef DISCS_PICTURES_FRAME_RENDERER_H
#define DISCS_PICTURES_FRAME_RENDERER_H

// The pictures of a frame of play, apart from its rules: the background,
// the pointer's, the ghost's and the discs' sprites, loaded once
// (pictures/pictures.h decides what
// a missing one does), and the one drawing of a frame, which the game, the
// replay renderer and the tests share.

#include "rules/engine.h"

struct BITMAP;

// The largest side a disc is drawn with. The library steps through every
// clipped-off row and column of a stretched sprite, so a side from a file
// near 2^31 would take a second a frame; a disc this large shows the field
// only a few of its sprite's pixels anyway, and still hits as any other.
constexpr int MAX_DRAWN_SIZE = 1 << 15;

class FrameRenderer {
public:
    // Loads the background, the pointer, then the discs' sprites.
    FrameRenderer();
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // The state the last tick left, as the player sees it.
    void draw_frame(const Engine& game, BITMAP* target) const;
    // A game begun and not yet ticked: its discs in play where they start,
    // the pointer at its start and the score at 0.
    void draw_start(const Engine& game, BITMAP* target) const;

    BITMAP* background() const { return bg; }
    BITMAP* pointer() const { return mouseBmp; }
    // A known kind's sprite; null when it could not be loaded.
    BITMAP* disc_sprite(int kind) const;
    // A disc where update() moved it, before any bounce: where the player
    // sees it in the frame. Only a disc of a known kind is drawn.
    void draw_disc(const Circle& disc, BITMAP* target) const;
    // The pointer of a recorded game a race runs against, at (x, y): a
    // pointer of the ghost's own colour, half seen through so that it never
    // hides the player's own.
    void draw_ghost(BITMAP* target, int x, int y) const;

private:
    void draw_field(const Engine& game, BITMAP* target, int discs, int score) const;

    BITMAP* bg;
    BITMAP* mouseBmp;
    BITMAP* chaserBmp;
    BITMAP* straightBmp;
    BITMAP* ghostBmp;
};

#endif
