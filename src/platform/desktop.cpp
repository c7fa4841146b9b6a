#include "platform/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <allegro.h>
#include <optional>
#include <vector>
#include <xalleg.h>

namespace {

// _NET_WORKAREA holds x, y, width and height for each virtual desktop.
constexpr long WORK_AREA_FIELDS = 4;
constexpr int WIDTH_FIELD = 2;
constexpr int HEIGHT_FIELD = 3;
// More than any window manager lists in _NET_SUPPORTED.
constexpr long MOST_SUPPORTED = 4096;
// _NET_WM_STATE's client message: what to do, and who asks.
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;
constexpr long ASKED_BY_APPLICATION = 1;

// A window's 32-bit property of the given type, at most `most` values
// (Xlib hands them over as longs); none when it has no such property or
// is gone.
std::vector<long> property_values(Display* display, Window window, const char* name, Atom type, long most)
{
    std::vector<long> values;
    Atom property = XInternAtom(display, name, True);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (property != None &&
        XGetWindowProperty(display, window, property, 0, most, False, type, &actual_type, &format, &count,
                           &remaining, &data) == Success &&
        actual_type == type && format == 32) {
        const long* fields = reinterpret_cast<const long*>(data);
        values.assign(fields, fields + count);
    }
    if (data)
        XFree(data);
    return values;
}

// The first virtual desktop's work area, when a window manager publishes
// one on the root window.
std::optional<PixelSize> work_area(Display* display)
{
    const std::vector<long> fields =
        property_values(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL, WORK_AREA_FIELDS);
    if (fields.size() < WORK_AREA_FIELDS)
        return std::nullopt;
    return PixelSize{static_cast<int>(fields[WIDTH_FIELD]), static_cast<int>(fields[HEIGHT_FIELD])};
}

int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

// The window manager names a window of its own on the root window, and
// that window names itself too: a manager that has gone leaves the root's
// property naming a window that is gone, or another one.
bool window_manager_running(Display* display)
{
    const char* check = "_NET_SUPPORTING_WM_CHECK";
    const std::vector<long> named = property_values(display, DefaultRootWindow(display), check, XA_WINDOW, 1);
    if (named.empty())
        return false;
    XErrorHandler before = XSetErrorHandler(ignore_x_error);
    const std::vector<long> itself = property_values(display, static_cast<Window>(named[0]), check, XA_WINDOW, 1);
    XSync(display, False);
    XSetErrorHandler(before);
    return !itself.empty() && itself[0] == named[0];
}

bool offers_full_screen(Display* display)
{
    if (!window_manager_running(display))
        return false;
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    const std::vector<long> supported =
        property_values(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM, MOST_SUPPORTED);
    return full_screen != None &&
           std::find(supported.begin(), supported.end(), static_cast<long>(full_screen)) != supported.end();
}

PixelSize less(PixelSize size, PixelSize margin)
{
    return {size.width - margin.width, size.height - margin.height};
}

} // namespace

Desktop find_desktop()
{
    Desktop desktop;
    get_desktop_resolution(&desktop.screen.width, &desktop.screen.height);
    std::optional<PixelSize> area;
    if (Display* display = XOpenDisplay(DisplayString(_xwin.display))) {
        area = work_area(display);
        desktop.managed_full_screen = offers_full_screen(display);
        XCloseDisplay(display);
    }
    PixelSize free = area.value_or(less(desktop.screen, PANEL_ROOM));
    free.width = std::min(free.width, desktop.screen.width);
    free.height = std::min(free.height, desktop.screen.height);
    desktop.room = less(free, FRAME_ROOM);
    return desktop;
}

void ask_for_full_screen(bool full_screen)
{
    XLOCK();
    Display* display = _xwin.display;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = _xwin.wm_window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = full_screen ? STATE_ADD : STATE_REMOVE;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = ASKED_BY_APPLICATION;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    XUNLOCK();
}
