#ifndef DISCS_SYSTEM_INPUT_EVENT_H
#define DISCS_SYSTEM_INPUT_EVENT_H

// The game's own input events: what the player did since the last frame,
// turned once, by the platform (platform/input.h), from the library's key
// codes and mouse state into names of the game's. The screens read nothing
// else of the keyboard and the mouse (a game's pointer movement aside), and
// have them from their loop (screens/screen_loop.h); defined below the
// platform so that the loop hands them over without showing the screens it.

// The keys the game names. Keys that look alike keep their own names (the
// keypad's Enter is not the main Enter, Delete not Backspace), so that a
// screen decides which of them it takes; every other key is OTHER.
enum class GameKey {
    OTHER,
    ESCAPE,
    ENTER,
    PAD_ENTER,
    UP,
    DOWN,
    LEFT,
    RIGHT,
    SPACE,
    BACKSPACE,
    DELETE,
    MINUS,
    EQUALS,
    PAD_MINUS,
    PAD_PLUS,
    C,
    M,
    N,
    R,
    U,
    Y,
};

// The mouse's buttons, by the library's numbering of them.
enum class MouseButton { LEFT, RIGHT, MIDDLE };

struct InputEvent {
    enum class Kind {
        // A key pressed, or repeated while held. text is the character it
        // types, 0 for none.
        KEY,
        // The mouse pointer is at a new place over the game's picture.
        POINTER_MOVED,
        BUTTON_PRESS,
        BUTTON_RELEASE,
        // The window lost the keyboard focus.
        FOCUS_LOST,
        // The program is asked to quit (a signal, the close button, the
        // window destroyed).
        QUIT,
    };
    Kind kind = Kind::KEY;
    GameKey key = GameKey::OTHER;
    char text = 0;
    MouseButton button = MouseButton::LEFT;
    // Where the pointer is, in game pixels, for the mouse's events: its place
    // when the frame takes them. It may lie outside the picture (the black
    // around it in full screen, or beyond the window).
    int x = 0;
    int y = 0;

    bool is_key(GameKey which) const { return kind == Kind::KEY && key == which; }
};

#endif
