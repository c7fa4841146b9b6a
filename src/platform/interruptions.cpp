#include "platform/interruptions.h"

#include <allegro.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <string>
#include <unistd.h>
#include <xalleg.h>
// XESetWireToEvent: sees every event as Xlib reads it, whoever reads it.
#include <X11/Xlibint.h>

#include "system/store_under_way.h"

namespace {

// SIGQUIT (Ctrl and backslash in a terminal) asks to quit as Ctrl-C does: a
// core dump of a game that did nothing wrong would only cost the player a
// stored game.
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The library's emergency handlers catch these too (src/x/xsystem.c).
constexpr int FAULT_SIGNALS[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV};

// Set from signal handlers and from the library's input thread: lock-free
// atomics are safe in both.
std::atomic<bool> quitting{false};
std::atomic<bool> focus_lost{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether the display has been lost already.
std::atomic<bool> display_lost{false};
// Set once the program ends the usual way, and while it replaces its
// window: then the library destroys the window itself.
std::atomic<bool> leaving{false};
std::atomic<int> windows_being_replaced{0};
// A store takes milliseconds; this leaves the process ending within a
// second of the loss all the same.
constexpr int STORE_GRACE_MS = 700;
constexpr int STORE_GRACE_STEP_MS = 5;
constexpr int EXIT_DISPLAY_LOST = 1;
constexpr const char* PROGRAM = "discs";

XErrorHandler library_x_errors = nullptr;
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent library_destroy_notify = nullptr;

void say(const std::string& line)
{
    std::string text = std::string(PROGRAM) + ": " + line + "\n";
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    (void)written;
}

void nap_ms(int ms)
{
    timespec pause{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Runs on whichever thread met the loss, inside Xlib, and never returns.
// What standard output holds for the player still goes out, unless another
// thread is in the middle of writing it.
[[noreturn]] void lose_display(const std::string& why)
{
    if (!display_lost.exchange(true))
        say(why);
    for (int waited = 0; stores_under_way() > 0 && waited < STORE_GRACE_MS; waited += STORE_GRACE_STEP_MS)
        nap_ms(STORE_GRACE_STEP_MS);
    if (ftrylockfile(stdout) == 0) {
        std::fflush(stdout);
        funlockfile(stdout);
    }
    _exit(EXIT_DISPLAY_LOST);
}

void lose_window()
{
    lose_display("the game's window was destroyed by another program; the game ends");
}

// Xlib's own handler ends the process with exit(), which would run the
// library's shutdown.
int on_x_connection_lost(Display* display)
{
    lose_display(std::string("lost the connection to the display ") + DisplayString(display) + "; the game ends");
}

// Our window, gone under us rather than by the library's own doing.
bool is_our_lost_window(Window window)
{
    return !leaving && windows_being_replaced == 0 && window != None &&
           (window == _xwin.window || window == _xwin.wm_window);
}

extern "C" void on_quit_signal(int)
{
    quitting = true;
}

void on_close_button()
{
    quitting = true;
}

void on_switch_out()
{
    focus_lost = true;
}

// An error about our own window means that another program destroyed it
// (xdotool windowclose), before its DestroyNotify was read; once the window
// is lost, what the library still does with it fails in turn (a pixmap made
// for it, a GC for that pixmap). Any other error is the library's business,
// as before.
int on_x_error(Display* display, XErrorEvent* error)
{
    bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (display_lost || (gone && is_our_lost_window(error->resourceid)))
        lose_window();
    return library_x_errors(display, error);
}

// The window destroyed by another program (xdotool windowclose) shows as
// its DestroyNotify, which the library drops. Looked at as Xlib reads the
// event rather than in the library's queue, which the library's input
// thread may empty first.
Bool on_destroy_notify(Display* display, XEvent* event, xEvent* wire)
{
    Bool result = library_destroy_notify(display, event, wire);
    if (event->type == DestroyNotify && is_our_lost_window(event->xdestroywindow.window))
        lose_window();
    return result;
}

void note_leaving()
{
    leaving = true;
}

// Ours. A hang-up that the process was started to ignore (nohup) stays
// ignored; SIGINT and SIGTERM are always caught, as the library caught them,
// also in a background job that a shell started with SIGINT ignored.
void catch_quit_signal(int number, const struct sigaction& at_start)
{
    if (number == SIGHUP && at_start.sa_handler == SIG_IGN) {
        sigaction(number, &at_start, nullptr);
        return;
    }
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // A store's writes carry on where the signal found them.
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

// The quit signals' handling as the process found it, taken once: what
// the process was started to ignore stays ignored however often they are
// caught.
const struct sigaction* quit_signals_at_start()
{
    static struct sigaction at_start[std::size(QUIT_SIGNALS)];
    static std::once_flag taken;
    std::call_once(taken, [] {
        for (std::size_t i = 0; i < std::size(QUIT_SIGNALS); ++i)
            sigaction(QUIT_SIGNALS[i], nullptr, &at_start[i]);
    });
    return at_start;
}

} // namespace

void catch_quit_signals()
{
    const struct sigaction* quit_at_start = quit_signals_at_start();
    for (std::size_t i = 0; i < std::size(QUIT_SIGNALS); ++i)
        catch_quit_signal(QUIT_SIGNALS[i], quit_at_start[i]);
}

int start_library_keeping_signals(int (*start)())
{
    const struct sigaction* quit_at_start = quit_signals_at_start();
    struct sigaction faults_at_start[std::size(FAULT_SIGNALS)];
    for (std::size_t i = 0; i < std::size(FAULT_SIGNALS); ++i)
        sigaction(FAULT_SIGNALS[i], nullptr, &faults_at_start[i]);
    XSetIOErrorHandler(on_x_connection_lost);
    // A write to the connection of an X server that has gone would end the
    // process by SIGPIPE before Xlib could tell the handler above.
    std::signal(SIGPIPE, SIG_IGN);
    // Caught before the start too: the library keeps what it found, to put
    // back when it shuts down at exit, and a signal then must still only
    // ask to quit.
    for (std::size_t i = 0; i < std::size(QUIT_SIGNALS); ++i)
        catch_quit_signal(QUIT_SIGNALS[i], quit_at_start[i]);
    int result = start();
    for (std::size_t i = 0; i < std::size(QUIT_SIGNALS); ++i)
        catch_quit_signal(QUIT_SIGNALS[i], quit_at_start[i]);
    for (std::size_t i = 0; i < std::size(FAULT_SIGNALS); ++i)
        sigaction(FAULT_SIGNALS[i], &faults_at_start[i], nullptr);
    return result;
}

void watch_window()
{
    set_close_button_callback(on_close_button);
    set_display_switch_callback(SWITCH_OUT, on_switch_out);
    XLOCK();
    library_x_errors = XSetErrorHandler(on_x_error);
    library_destroy_notify = XESetWireToEvent(_xwin.display, DestroyNotify, on_destroy_notify);
    XUNLOCK();
    // Run before the library's shutdown, registered before this.
    std::atexit(note_leaving);
}

WindowReplaced::WindowReplaced()
{
    ++windows_being_replaced;
}

WindowReplaced::~WindowReplaced()
{
    --windows_being_replaced;
}

bool quit_requested()
{
    return quitting;
}

bool take_focus_loss()
{
    return focus_lost.exchange(false);
}

bool focus_loss_waiting()
{
    return focus_lost;
}
