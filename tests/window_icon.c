/* Prints the icon a window hands the window manager (its WM_HINTS icon
 * pixmap and mask) as a binary PPM, the pixels outside the mask black, so
 * that a test can compare it with the picture it should be.
 *
 *   window_icon WINDOW_ID     (on $DISPLAY; status 1 when it has no icon)
 *
 * The display is taken to be 24-bit TrueColor, as the tests' X server is: an
 * image of a pixmap carries no colour masks of its own. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 2;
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
