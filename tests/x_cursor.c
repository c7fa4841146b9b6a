/* Whether the X server shows a pointer where the pointer is now, as the
 * player would see it: prints "shown" when the cursor's image has a pixel
 * that is not fully transparent, "hidden" otherwise.
 */

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_cursor: no X display\n");
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) {
        fprintf(stderr, "x_cursor: the server tells no cursor image\n");
        return 1;
    }
    int shown = 0;
    for (unsigned long i = 0; i < (unsigned long)image->width * image->height; ++i)
        if (image->pixels[i] >> 24)
            shown = 1;
    puts(shown ? "shown" : "hidden");
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
