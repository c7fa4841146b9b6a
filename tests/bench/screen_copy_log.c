/* Preloaded into the real game (LD_PRELOAD) to time its frames from the
 * outside: every copy to the screen is noted with its time and source
 * (bitmap or picture), and so is every read of the mouse's movement
 * ("mouse": the library's, or the held pointer's events on a connection of
 * its own); the notes are written to $SCREEN_COPY_LOG when the game ends.
 * Only the first of a burst of copies from one source is noted. A sleep to
 * a deadline on the clock is noted too, as its deadline ("due") and the
 * moment it returned ("woke"), so that a late frame tells whether it woke
 * late or took long. */

#define _GNU_SOURCE
#include <allegro.h>
#include <xalleg.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#define MAX_NOTES 1000000
#define BURST_NS 1000000LL

struct note {
    const void* source;
    long long ns;
};

static struct note notes[MAX_NOTES];
static int note_count;
/* Stand for the mouse and for a timed sleep in the notes. */
static const char mouse_read;
static const char sleep_due;
static const char sleep_woke;

static long long now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void note_at(const void* source, long long ns)
{
    if (note_count < MAX_NOTES)
        notes[note_count++] = (struct note){source, ns};
}

static void take_note(const void* source)
{
    long long ns = now_ns();
    if (note_count > 0) {
        const struct note* last = &notes[note_count - 1];
        if (last->source == source && source != &mouse_read && ns - last->ns < BURST_NS)
            return;
    }
    note_at(source, ns);
}

/* The game sleeps to its frames' deadlines on the monotonic clock, on the
 * thread that copies to the screen; only that thread's sleeps are noted,
 * since the notes are not guarded. */
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remain)
{
    static int (*real_sleep)(clockid_t, int, const struct timespec*, struct timespec*);
    static pthread_t noted_thread;
    static int thread_known;
    if (!real_sleep)
        real_sleep = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(RTLD_NEXT,
                                                                                             "clock_nanosleep");
    int result = real_sleep(clock, flags, request, remain);
    if (clock != CLOCK_MONOTONIC || !(flags & TIMER_ABSTIME))
        return result;
    if (!thread_known) {
        noted_thread = pthread_self();
        thread_known = 1;
    }
    if (pthread_equal(noted_thread, pthread_self())) {
        note_at(&sleep_due, request->tv_sec * 1000000000LL + request->tv_nsec);
        note_at(&sleep_woke, now_ns());
    }
    return result;
}

void blit(BITMAP* source, BITMAP* dest, int source_x, int source_y, int dest_x, int dest_y, int width, int height)
{
    static void (*real_blit)(BITMAP*, BITMAP*, int, int, int, int, int, int);
    if (!real_blit)
        real_blit = (void (*)(BITMAP*, BITMAP*, int, int, int, int, int, int))dlsym(RTLD_NEXT, "blit");
    real_blit(source, dest, source_x, source_y, dest_x, dest_y, width, height);
    if (dest == screen)
        take_note(source);
}

/* The X server's scaled composite of a frame is the copy to the screen
 * where the server enlarges (src/platform/server_scaling). Declared here as
 * Xrender.h declares it, with X's integer types. */
void XRenderComposite(void* display, int op, unsigned long source, unsigned long mask, unsigned long target,
                      int source_x, int source_y, int mask_x, int mask_y, int target_x, int target_y,
                      unsigned int width, unsigned int height)
{
    static void (*real_composite)(void*, int, unsigned long, unsigned long, unsigned long, int, int, int, int, int,
                                  int, unsigned int, unsigned int);
    if (!real_composite)
        real_composite = (void (*)(void*, int, unsigned long, unsigned long, unsigned long, int, int, int, int, int,
                                   int, unsigned int, unsigned int))dlsym(RTLD_NEXT, "XRenderComposite");
    real_composite(display, op, source, mask, target, source_x, source_y, mask_x, mask_y, target_x, target_y, width,
                   height);
    take_note((const void*)source);
}

void get_mouse_mickeys(int* x, int* y)
{
    static void (*real_mickeys)(int*, int*);
    if (!real_mickeys)
        real_mickeys = (void (*)(int*, int*))dlsym(RTLD_NEXT, "get_mouse_mickeys");
    real_mickeys(x, y);
    take_note(&mouse_read);
}

/* The held pointer (src/platform/pointer_hold) reads its events until none
 * is pending, on a connection other than the library's. */
int XPending(Display* display)
{
    static int (*real_pending)(Display*);
    if (!real_pending)
        real_pending = (int (*)(Display*))dlsym(RTLD_NEXT, "XPending");
    int pending = real_pending(display);
    if (display != _xwin.display && pending == 0)
        take_note(&mouse_read);
    return pending;
}

__attribute__((destructor)) static void write_notes(void)
{
    const char* path = getenv("SCREEN_COPY_LOG");
    FILE* out = path ? fopen(path, "w") : NULL;
    if (!out)
        return;
    for (int i = 0; i < note_count; ++i)
        if (notes[i].source == &mouse_read)
            fprintf(out, "mouse %lld\n", notes[i].ns);
        else if (notes[i].source == &sleep_due)
            fprintf(out, "due %lld\n", notes[i].ns);
        else if (notes[i].source == &sleep_woke)
            fprintf(out, "woke %lld\n", notes[i].ns);
        else
            fprintf(out, "%p %lld\n", notes[i].source, notes[i].ns);
    fclose(out);
}
