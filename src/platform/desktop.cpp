#include "platform/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <allegro.h>
#include <optional>

namespace {

// _NET_WORKAREA holds x, y, width and height for each virtual desktop.
constexpr long WORK_AREA_FIELDS = 4;
constexpr int WIDTH_FIELD = 2;
constexpr int HEIGHT_FIELD = 3;

// The first virtual desktop's work area, when a window manager publishes
// one on the root window.
std::optional<PixelSize> work_area()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<PixelSize> area;
    Atom property = XInternAtom(display, "_NET_WORKAREA", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (property != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), property, 0, WORK_AREA_FIELDS, False, XA_CARDINAL,
                           &type, &format, &count, &remaining, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count >= WORK_AREA_FIELDS) {
        // Xlib hands 32-bit properties over as longs.
        const long* fields = reinterpret_cast<const long*>(data);
        area = PixelSize{static_cast<int>(fields[WIDTH_FIELD]), static_cast<int>(fields[HEIGHT_FIELD])};
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return area;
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
    PixelSize free = work_area().value_or(less(desktop.screen, PANEL_ROOM));
    free.width = std::min(free.width, desktop.screen.width);
    free.height = std::min(free.height, desktop.screen.height);
    desktop.room = less(free, FRAME_ROOM);
    return desktop;
}
