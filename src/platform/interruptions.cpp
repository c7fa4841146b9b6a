#include "platform/interruptions.h"

#include <allegro.h>
#include <atomic>
#include <csignal>
#include <iterator>
#include <xalleg.h>

namespace {

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// The library's emergency handlers catch these too (src/x/xsystem.c).
constexpr int FAULT_SIGNALS[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGQUIT};

// Set from signal handlers and from the library's input thread: lock-free
// atomics are safe in both.
std::atomic<bool> quitting{false};
std::atomic<bool> gone{false};
std::atomic<bool> focus_lost{false};
static_assert(std::atomic<bool>::is_always_lock_free);

XErrorHandler library_x_errors = nullptr;

} // namespace

// The library's own handling of its window's events; not in its headers,
// but what it runs unless a program hooks in before it (_xwin_input_handler,
// which xalleg.h offers for this).
extern "C" void _xwin_private_handle_input(void);

namespace {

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
// (xdotool windowclose): the game stops drawing and quits. What the library
// still does with the window until then fails in turn (a pixmap made for it,
// then a GC for that pixmap), so from then on every error is one of those.
// Any other error is the library's business, as before.
int on_x_error(Display* display, XErrorEvent* error)
{
    bool ours = error->resourceid == _xwin.window || error->resourceid == _xwin.wm_window;
    if (gone || (ours && (error->error_code == BadWindow || error->error_code == BadDrawable))) {
        gone = true;
        quitting = true;
        return 0;
    }
    return library_x_errors(display, error);
}

// The window destroyed by another program (xdotool windowclose) shows as
// its DestroyNotify, which the library would drop: on a screen that waits
// for a key without drawing, nothing else would tell. Runs on the library's
// input thread with the library's lock held, as its own handling does.
void watch_window_events()
{
    XEvent event;
    if (_xwin.display && XCheckTypedWindowEvent(_xwin.display, _xwin.wm_window, DestroyNotify, &event)) {
        gone = true;
        quitting = true;
    }
    _xwin_private_handle_input();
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

} // namespace

int start_library_keeping_signals(int (*start)())
{
    struct sigaction quit_at_start[std::size(QUIT_SIGNALS)];
    struct sigaction faults_at_start[std::size(FAULT_SIGNALS)];
    for (std::size_t i = 0; i < std::size(QUIT_SIGNALS); ++i)
        sigaction(QUIT_SIGNALS[i], nullptr, &quit_at_start[i]);
    for (std::size_t i = 0; i < std::size(FAULT_SIGNALS); ++i)
        sigaction(FAULT_SIGNALS[i], nullptr, &faults_at_start[i]);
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
    library_x_errors = XSetErrorHandler(on_x_error);
    _xwin_input_handler = watch_window_events;
}

bool quit_requested()
{
    return quitting;
}

bool window_gone()
{
    return gone;
}

bool take_focus_loss()
{
    return focus_lost.exchange(false);
}

bool focus_loss_waiting()
{
    return focus_lost;
}
