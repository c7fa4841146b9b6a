/* What a window manager does to a window, for the end-to-end tests of a
 * server that has none:
 *
 *   x_window close WINDOW    asks the window to close, as a close button
 *                            does: a WM_DELETE_WINDOW client message
 *   x_window focus WINDOW    gives it the keyboard focus
 *   x_window focus pointer   gives the focus back to whatever window the
 *                            pointer is in, the server's own start state
 *
 * WINDOW is an X window id, as xdotool prints it.
 */

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int usage(void)
{
    fprintf(stderr, "usage: x_window close WINDOW | focus WINDOW | focus pointer\n");
    return 2;
}

static void ask_to_close(Display* display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_window: no display\n");
        return 1;
    }
    if (strcmp(argv[1], "close") == 0)
        ask_to_close(display, (Window)strtoul(argv[2], NULL, 0));
    else if (strcmp(argv[1], "focus") == 0 && strcmp(argv[2], "pointer") == 0)
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    else if (strcmp(argv[1], "focus") == 0)
        XSetInputFocus(display, (Window)strtoul(argv[2], NULL, 0), RevertToPointerRoot, CurrentTime);
    else
        return usage();
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
