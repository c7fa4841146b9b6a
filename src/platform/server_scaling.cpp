#include "platform/server_scaling.h"

#include <allegro.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xalleg.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/scaling.h"
#include "rules/field.h"

namespace {

constexpr int PAD_BITS = 32;

// The two layouts of pixels the server is sent: the game's own 16-bit ones
// as they are, where the screen has them, else the 32-bit ones the game
// converts its colours to.
struct PixelLayout {
    int bits_per_pixel;
    int lowest_depth;
    unsigned long red_mask;
    unsigned long green_mask;
    unsigned long blue_mask;
};
constexpr PixelLayout GAME_PIXELS = {16, 16, 0xf800, 0x07e0, 0x001f};
constexpr PixelLayout DESKTOP_PIXELS = {32, 24, 0xff0000, 0x00ff00, 0x0000ff};

// What the server holds for the window: the frame's pixels as sent (an
// image in shared memory or in ours), the frame's picture and the window's.
// Where the server makes pictures of shared memory itself, the frame's
// picture is the shared image: the server reads the pixels where the game
// wrote them, with no copy of them to send.
struct ServerPicture {
    bool on = false;
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shared = {};
    bool in_shared_memory = false;
    bool frame_is_shared = false;
    bool as_they_are = false;
    Pixmap frame = None;
    GC gc = None;
    Picture source = None;
    Picture target = None;
    int scale = 1;
    int left = 0;
    int top = 0;
};
ServerPicture server;

using Redrawer = void (*)(int, int, int, int);
Redrawer library_redraw = nullptr;
XErrorHandler earlier_x_errors = nullptr;

// The game writes the pixels in this machine's byte order.
constexpr int HOST_BYTE_ORDER = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

bool has_layout(Display* display, const Visual* visual, int depth, const PixelLayout& layout)
{
    return depth >= layout.lowest_depth && depth <= layout.bits_per_pixel && visual->red_mask == layout.red_mask &&
           visual->green_mask == layout.green_mask && visual->blue_mask == layout.blue_mask &&
           ImageByteOrder(display) == HOST_BYTE_ORDER;
}

// The game's 16-bit pixels are the screen's own only where the library
// lays them out as the screen does, which it does unless told otherwise.
bool game_pixels_are_the_screen_s(Display* display, const Visual* visual, int depth)
{
    return has_layout(display, visual, depth, GAME_PIXELS) && _rgb_r_shift_16 == 11 && _rgb_g_shift_16 == 5 &&
           _rgb_b_shift_16 == 0;
}

// The server reads the shared image while it carries out the put; the next
// frame may be written into it only once it has. A pixmap of it needs it
// attached for writing too, which the server never does.
XImage* shared_image(Display* display, Visual* visual, int depth, bool as_pixmap)
{
    XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &server.shared, SCREEN_WIDTH,
                                    SCREEN_HEIGHT);
    if (!image)
        return nullptr;
    server.shared.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
    if (server.shared.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    server.shared.shmaddr = image->data = static_cast<char*>(shmat(server.shared.shmid, nullptr, 0));
    server.shared.readOnly = as_pixmap ? False : True;
    const bool attached = image->data != reinterpret_cast<char*>(-1) && XShmAttach(display, &server.shared);
    XSync(display, False);
    // Gone from the system once both sides let go, however the game ends.
    shmctl(server.shared.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (image->data != reinterpret_cast<char*>(-1))
            shmdt(server.shared.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// Whether the server makes pixmaps of shared memory laid out as the
// shared image is.
bool shared_pixmaps(Display* display)
{
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    return XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps && XShmPixmapFormat(display) == ZPixmap;
}

XImage* plain_image(Display* display, Visual* visual, int depth)
{
    XImage* image =
        XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, SCREEN_WIDTH, SCREEN_HEIGHT, PAD_BITS, 0);
    if (image)
        image->data = static_cast<char*>(std::malloc(image->bytes_per_line * image->height));
    return image;
}

void let_go()
{
    if (!server.display)
        return;
    Display* display = server.display;
    if (server.target)
        XRenderFreePicture(display, server.target);
    if (server.source)
        XRenderFreePicture(display, server.source);
    if (server.gc)
        XFreeGC(display, server.gc);
    if (server.frame)
        XFreePixmap(display, server.frame);
    if (server.image) {
        if (server.in_shared_memory) {
            XShmDetach(display, &server.shared);
            XSync(display, False);
            shmdt(server.shared.shmaddr);
            server.image->data = nullptr;
        }
        XDestroyImage(server.image);
    }
    server = ServerPicture{};
}

// The frame's picture shown as the window's scale, each window pixel taking
// the frame's pixel it lies in. An affine transform, which the server's
// fast paths take; 1/scale's rounding moves a sample by far less than a
// frame pixel's width across the window.
void scale_source(Display* display, int scale)
{
    const XFixed shrink = XDoubleToFixed(1.0 / scale);
    XTransform transform = {{{shrink, 0, 0}, {0, shrink, 0}, {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(display, server.source, &transform);
    XRenderSetPictureFilter(display, server.source, FilterNearest, nullptr, 0);
}

// The frame's rows at the window's scale; the source is read in the
// window's pixels, which the transform takes back to the frame's.
void composite(Rows rows)
{
    const int scale = server.scale;
    XRenderComposite(server.display, PictOpSrc, server.source, None, server.target, 0, rows.top * scale, 0, 0,
                     server.left, server.top + rows.top * scale, SCREEN_WIDTH * scale, rows.count * scale);
}

constexpr Rows WHOLE_FRAME = {0, SCREEN_HEIGHT};

// The rows of the image into the frame's picture, unless the picture is
// the shared image itself.
void send_rows(Rows rows)
{
    if (server.frame_is_shared)
        return;
    if (server.in_shared_memory)
        XShmPutImage(server.display, server.frame, server.gc, server.image, 0, rows.top, 0, rows.top, SCREEN_WIDTH,
                     rows.count, False);
    else
        XPutImage(server.display, server.frame, server.gc, server.image, 0, rows.top, 0, rows.top, SCREEN_WIDTH,
                  rows.count);
}

// The server asks for the window's content again (uncovered, mapped): the
// library redraws its own, black, and the picture goes over it. Runs on the
// library's input thread with its lock held.
void redraw(int x, int y, int width, int height)
{
    library_redraw(x, y, width, height);
    if (server.on)
        composite(WHOLE_FRAME);
}

// The window's picture goes with the window: another program that destroys
// the window makes the next composite fail. Said as the window's own
// failure, which the watch over the window (platform/interruptions) takes
// for the window gone.
int on_x_error(Display* display, XErrorEvent* error)
{
    if (server.target && (error->resourceid == server.target || error->resourceid == server.source)) {
        error->resourceid = _xwin.window;
        error->error_code = BadDrawable;
    }
    return earlier_x_errors(display, error);
}

bool set_up(int scale, int left, int top)
{
    Display* display = _xwin.display;
    Visual* visual = _xwin.visual;
    const int depth = _xwin.window_depth;
    int event_base = 0;
    int error_base = 0;
    if (!display || !visual || !XRenderQueryExtension(display, &event_base, &error_base))
        return false;
    server.as_they_are = game_pixels_are_the_screen_s(display, visual, depth);
    const PixelLayout& layout = server.as_they_are ? GAME_PIXELS : DESKTOP_PIXELS;
    if (!has_layout(display, visual, depth, layout))
        return false;
    XRenderPictFormat* format = XRenderFindVisualFormat(display, visual);
    if (!format)
        return false;
    server.display = display;
    server.in_shared_memory = _xwin.use_shm && XShmQueryExtension(display);
    server.frame_is_shared = server.in_shared_memory && shared_pixmaps(display);
    server.image = server.in_shared_memory ? shared_image(display, visual, depth, server.frame_is_shared) : nullptr;
    if (!server.image) {
        server.in_shared_memory = false;
        server.frame_is_shared = false;
        server.image = plain_image(display, visual, depth);
    }
    if (!server.image || !server.image->data || server.image->bits_per_pixel != layout.bits_per_pixel)
        return false;
    server.frame = server.frame_is_shared ? XShmCreatePixmap(display, _xwin.window, server.image->data, &server.shared,
                                                             SCREEN_WIDTH, SCREEN_HEIGHT, depth)
                                          : XCreatePixmap(display, _xwin.window, SCREEN_WIDTH, SCREEN_HEIGHT, depth);
    server.gc = XCreateGC(display, server.frame, 0, nullptr);
    server.source = XRenderCreatePicture(display, server.frame, format, 0, nullptr);
    server.target = XRenderCreatePicture(display, _xwin.window, format, 0, nullptr);
    scale_source(display, scale);
    server.scale = scale;
    server.left = left;
    server.top = top;
    if (!library_redraw) {
        library_redraw = _xwin_window_redrawer;
        _xwin_window_redrawer = redraw;
    }
    server.on = true;
    return true;
}

} // namespace

bool start_server_scaling(int scale, int left, int top)
{
    XLOCK();
    let_go();
    const bool started = set_up(scale, left, top);
    if (!started)
        let_go();
    XUNLOCK();
    return started;
}

void watch_server_scaling_errors()
{
    XLOCK();
    earlier_x_errors = XSetErrorHandler(on_x_error);
    XUNLOCK();
}

bool server_scaling()
{
    return server.on;
}

void show_scaled_by_server(BITMAP* frame, const std::vector<Rows>& changed)
{
    XLOCK();
    unsigned char* pixels = reinterpret_cast<unsigned char*>(server.image->data);
    const int pitch = server.image->bytes_per_line;
    const std::size_t row_bytes = SCREEN_WIDTH * sizeof(std::uint16_t);
    // A put or composite not yet done with when its rows are written over
    // reads newer pixels, which the put or composite of those rows that
    // follows shows again: the window always ends showing the frame.
    for (const Rows& rows : changed) {
        if (server.as_they_are) {
            for (int y = rows.top; y < rows.top + rows.count; ++y)
                std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * pitch, frame->line[y], row_bytes);
        } else {
            convert_to_desktop(frame, rows, pixels, pitch);
        }
        send_rows(rows);
        composite(rows);
    }
    XFlush(server.display);
    XUNLOCK();
}
