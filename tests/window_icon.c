/* Prints the icon a window hands the window manager, so that a test can
 * compare it with the picture it should be:
 *
 *   window_icon WINDOW_ID        its WM_HINTS icon pixmap and mask, as a
 *                                binary PPM, the pixels outside the mask black
 *   window_icon WINDOW_ID SIDE   the icon of that side in its _NET_WM_ICON,
 *                                as a PAM with its alpha
 *
 * (on $DISPLAY; status 1 when it has no such icon)
 *
 * The display is taken to be 24-bit TrueColor, as the tests' X server is: an
 * image of a pixmap carries no colour masks of its own. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

/* _NET_WM_ICON is width, height and the ARGB pixels of each icon in turn,
 * handed over by Xlib as longs. */
static int print_net_wm_icon(Display* display, Window window, unsigned long side)
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 24, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success || !data)
        return 1;
    const unsigned long* values = (const unsigned long*)data;
    unsigned long at = 0;
    int found = 1;
    while (at + 2 <= count) {
        unsigned long width = values[at], height = values[at + 1];
        if (width * height > count - at - 2)
            break;
        if (width == side && height == side) {
            printf("P7\nWIDTH %lu\nHEIGHT %lu\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
            for (unsigned long i = 0; i < width * height; ++i) {
                unsigned long pixel = values[at + 2 + i];
                putchar((int)((pixel >> 16) & 0xff));
                putchar((int)((pixel >> 8) & 0xff));
                putchar((int)(pixel & 0xff));
                putchar((int)((pixel >> 24) & 0xff));
            }
            found = 0;
            break;
        }
        at += 2 + width * height;
    }
    XFree(data);
    return found;
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 2;
    if (argc == 3) {
        int status = print_net_wm_icon(display, (Window)strtoul(argv[1], NULL, 0), strtoul(argv[2], NULL, 10));
        XCloseDisplay(display);
        return status;
    }
    XWMHints* hints = XGetWMHints(display, (Window)strtoul(argv[1], NULL, 0));
    if (!hints || !(hints->flags & IconPixmapHint)) {
        XCloseDisplay(display);
        return 1;
    }
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, hints->icon_pixmap, &root, &x, &y, &width, &height, &border, &depth);
    XImage* icon = XGetImage(display, hints->icon_pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    XImage* mask = (hints->flags & IconMaskHint)
                       ? XGetImage(display, hints->icon_mask, 0, 0, width, height, 1, XYPixmap)
                       : NULL;
    printf("P6\n%u %u\n255\n", width, height);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column) {
            unsigned long pixel = (!mask || XGetPixel(mask, column, row)) ? XGetPixel(icon, column, row) : 0;
            putchar((int)((pixel >> 16) & 0xff));
            putchar((int)((pixel >> 8) & 0xff));
            putchar((int)(pixel & 0xff));
        }
    if (mask)
        XDestroyImage(mask);
    XDestroyImage(icon);
    XFree(hints);
    XCloseDisplay(display);
    return 0;
}
