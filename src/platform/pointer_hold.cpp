#include "platform/pointer_hold.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <allegro.h>
#include <xalleg.h>

namespace {

constexpr unsigned int HELD_EVENTS = PointerMotionMask | EnterWindowMask | LeaveWindowMask;

struct Point {
    int x = 0;
    int y = 0;
};

bool operator!=(Point a, Point b)
{
    return a.x != b.x || a.y != b.y;
}

struct Hold {
    Display* display = nullptr;
    bool connection_tried = false;
    Cursor hidden = None;
    Cursor shown = None;
    Window window = None;
    bool held = false;
    // Let go but still hidden, until the player moves it.
    bool hidden_until_moved = false;
    // The compositor's pointer went away from every window of the X
    // server's (XWayland before a click): nothing it does there reaches the
    // game, and where it comes back is no movement of the player's.
    bool away = false;
    bool back = false;
    // The last position counted, in the window's pixels.
    Point at;
    Point centre;
    // The warp to the centre not seen yet in the reported positions, by
    // its request's sequence number.
    bool warp_pending = false;
    unsigned long warp_serial = 0;
};
Hold hold;

Cursor hidden_cursor(Display* display)
{
    static const char no_bits[1] = {0};
    Window root = DefaultRootWindow(display);
    Pixmap blank = XCreateBitmapFromData(display, root, no_bits, 1, 1);
    XColor black = {};
    Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);
    return cursor;
}

// The same server the library's window is on; opened once, at the first
// hold, and kept until the process ends.
bool connected()
{
    if (!hold.connection_tried) {
        hold.connection_tried = true;
        hold.display = XOpenDisplay(DisplayString(_xwin.display));
        if (hold.display) {
            hold.hidden = hidden_cursor(hold.display);
            hold.shown = XCreateFontCursor(hold.display, XC_left_ptr);
        }
    }
    return hold.display != nullptr;
}

// Once the library's mouse has been read or placed, the library moves the
// X pointer itself: while the mouse moves it now and then warps it to the
// window's centre, and a while after the last read back to its own cursor.
// A held pointer would count that as the player's movement; a free one
// would jump away from where the player put it.
void stop_library_warps()
{
    XLOCK();
    _xwin.mouse_warped = 0;
    XUNLOCK();
}

// The library grabs the pointer itself in a full screen of its own, which
// would leave ours refused.
void drop_library_mouse()
{
    stop_library_warps();
    XLOCK();
    if (_xwin.mouse_grabbed) {
        XUngrabPointer(_xwin.display, CurrentTime);
        XFlush(_xwin.display);
        _xwin.mouse_grabbed = 0;
    }
    XUNLOCK();
}

void show_cursor(Cursor cursor)
{
    XDefineCursor(hold.display, hold.window, cursor);
    XFlush(hold.display);
}

Point pointer_position()
{
    Window root = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    Point at;
    unsigned int buttons = 0;
    XQueryPointer(hold.display, hold.window, &root, &child, &root_x, &root_y, &at.x, &at.y, &buttons);
    return at;
}

// Every position reported with the warp's sequence number or a later one
// was taken after it.
void warp_to_centre()
{
    hold.warp_serial = NextRequest(hold.display);
    hold.warp_pending = true;
    XWarpPointer(hold.display, None, hold.window, 0, 0, 0, 0, hold.centre.x, hold.centre.y);
    XFlush(hold.display);
}

void count_motion(const XMotionEvent& motion, PointerMove& moved)
{
    if (hold.warp_pending && motion.serial >= hold.warp_serial) {
        hold.at = hold.centre;
        hold.warp_pending = false;
    }
    if (hold.away) {
        hold.away = !hold.back;
    } else {
        moved.dx += motion.x - hold.at.x;
        moved.dy += motion.y - hold.at.y;
    }
    hold.at = {motion.x, motion.y};
}

// A confined pointer leaves its window only when the compositor's pointer
// goes away from the X server's windows. It comes back with a move to
// where that pointer came in, the first motion after it enters again.
void cross(const XCrossingEvent& crossing)
{
    if (crossing.mode != NotifyNormal)
        return;
    hold.back = crossing.type == EnterNotify;
    hold.away = true;
}

} // namespace

bool hold_pointer()
{
    if (hold.held)
        return true;
    if (!screen || !_xwin.display || !connected())
        return false;
    drop_library_mouse();
    hold.window = _xwin.window;
    hold.hidden_until_moved = false;
    // Hidden over the window even where the grab is refused: the game
    // steers with the mouse, it does not point.
    show_cursor(hold.hidden);
    if (XGrabPointer(hold.display, hold.window, False, HELD_EVENTS, GrabModeAsync, GrabModeAsync, hold.window,
                     hold.hidden, CurrentTime) != GrabSuccess)
        return false;
    // What was reported before the grab is no movement of the game's.
    XSync(hold.display, True);
    hold.held = true;
    hold.away = false;
    hold.back = false;
    hold.at = pointer_position();
    hold.centre = {SCREEN_W / 2, SCREEN_H / 2};
    hold.warp_pending = false;
    warp_to_centre();
    return true;
}

void release_pointer()
{
    if (!screen || !_xwin.display)
        return;
    stop_library_warps();
    if (!connected())
        return;
    hold.window = _xwin.window;
    if (hold.held) {
        // Let go at the window's centre, where it would stand on the
        // pause's notice and the end screen's text for as long as the
        // player does not reach for the mouse.
        XUngrabPointer(hold.display, CurrentTime);
        XFlush(hold.display);
        hold.held = false;
        hold.hidden_until_moved = true;
        return;
    }
    hold.hidden_until_moved = false;
    show_cursor(hold.shown);
}

void show_moved_pointer()
{
    if (!hold.hidden_until_moved || hold.held)
        return;
    hold.hidden_until_moved = false;
    show_cursor(hold.shown);
}

PointerMove take_held_movement()
{
    PointerMove moved;
    if (!hold.held)
        return moved;
    while (XPending(hold.display)) {
        XEvent event;
        XNextEvent(hold.display, &event);
        if (event.type == MotionNotify)
            count_motion(event.xmotion, moved);
        else if (event.type == EnterNotify || event.type == LeaveNotify)
            cross(event.xcrossing);
    }
    // One warp at a time: until the pending one shows, the positions
    // reported are still counted from before it.
    if (!hold.warp_pending && hold.at != hold.centre)
        warp_to_centre();
    return moved;
}
