/*
 * Names the window to the desktop in two stages: name_window_for_desktop() leaves the class and
 * icon with the library before it makes its window, and introduce_window() writes further
 * properties onto the finished window through set_property(). The second stage uses the library's
 * own connection, so it runs under the library's lock.
 */
#include "platform/window_identity.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <allegro.h>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <xalleg.h>

// Made by the asset generator with the desktop's icons.
#include "icons/discs.xpm"
#include "icons/discs_window_icons.h"

// The library keeps the X11 window's icon here, as XPM data; it is not in
// its headers.
extern "C" void* allegro_icon;

namespace {

constexpr const char* WINDOW_CLASS = "discs";
constexpr int PROPERTY_FORMAT_32 = 32;
constexpr int PROPERTY_FORMAT_8 = 8;

// Replaces what the property held. count is in items of format bits, not bytes, and for format 32
// Xlib reads data as an array of long, even where long has 64 bits.
void set_property(Display* display, const char* name, Atom type, int format, const void* data, int count)
{
    XChangeProperty(display, _xwin.wm_window, XInternAtom(display, name, False), type, format, PropModeReplace,
                    static_cast<const unsigned char*>(data), count);
}

void name_client_machine(Display* display)
{
    // gethostname is told of one byte less than the zeroed array holds, so strlen finds an end
    // even if the name was cut to fit.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof(host) - 1) != 0)
        return;
    set_property(display, "WM_CLIENT_MACHINE", XA_STRING, PROPERTY_FORMAT_8, host,
                 static_cast<int>(std::strlen(host)));
}

} // namespace

void name_window_for_desktop()
{
    allegro_icon = const_cast<char**>(discs_icon_xpm);
    xwin_set_window_name(WINDOW_CLASS, WINDOW_CLASS);
}

void introduce_window(const char* title)
{
    XLOCK();
    Display* display = _xwin.display;
    if (display && _xwin.wm_window != None) {
        set_property(display, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), PROPERTY_FORMAT_8, title,
                     static_cast<int>(std::strlen(title)));
        set_property(display, "_NET_WM_ICON", XA_CARDINAL, PROPERTY_FORMAT_32, discs_window_icons,
                     static_cast<int>(std::size(discs_window_icons)));
        // Widened to long for format 32: where pid_t is narrower, Xlib would read past it.
        const long pid = getpid();
        set_property(display, "_NET_WM_PID", XA_CARDINAL, PROPERTY_FORMAT_32, &pid, 1);
        name_client_machine(display);
        XFlush(display);
    }
    XUNLOCK();
}
