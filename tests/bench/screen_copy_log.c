/* Preloaded into the real game (LD_PRELOAD) to time its frames from the
 * outside: every copy to the screen is noted with its time and source
 * bitmap, and so is every read of the mouse's movement ("mouse"); the notes
 * are written to $SCREEN_COPY_LOG when the game ends. Only the first of a
 * burst of copies from one source is noted. */

#define _GNU_SOURCE
#include <allegro.h>
#include <dlfcn.h>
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
/* Stands for the mouse in the notes. */
static const char mouse_read;

static long long now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void take_note(const void* source)
{
    long long ns = now_ns();
    if (note_count > 0) {
        const struct note* last = &notes[note_count - 1];
        if (last->source == source && source != &mouse_read && ns - last->ns < BURST_NS)
            return;
    }
    if (note_count < MAX_NOTES)
        notes[note_count++] = (struct note){source, ns};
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

void get_mouse_mickeys(int* x, int* y)
{
    static void (*real_mickeys)(int*, int*);
    if (!real_mickeys)
        real_mickeys = (void (*)(int*, int*))dlsym(RTLD_NEXT, "get_mouse_mickeys");
    real_mickeys(x, y);
    take_note(&mouse_read);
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
        else
            fprintf(out, "%p %lld\n", notes[i].source, notes[i].ns);
    fclose(out);
}
