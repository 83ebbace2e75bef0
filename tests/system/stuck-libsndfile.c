/* Stands in for libsndfile calls that never come back, since no real file may make them stall
 * any more. Linked into a copy of orlenta-render (orlenta-render-stuck) with the linker's
 * --wrap=sf_open and --wrap=sf_readf_float, since the renderer links libsndfile statically, it
 * takes the place of both and passes every call on to the real library, except for inputs
 * named so:
 *
 *   ...stuck-open...   the open spins for ever, as libsndfile's does on a looping chunk
 *   ...stuck-reopen... the same, but only the second open: the renderer opens each input once
 *                      to plan the batch, and again in the job that renders it
 *   ...stuck-read...   the 20th read spins for ever, with the output half written
 *   ...slow-read...    every read takes 20 ms, so that a render lasts long enough to interrupt
 *
 * It says "stuck-libsndfile: <call> never returns" on stderr once it spins. */
#include <sndfile.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum Kind
{
    healthy,
    stuckRead,
    slowRead
};

static struct
{
    SNDFILE* file;
    enum Kind kind;
    int reads;
} opened[64];

static void spin (const char* call)
{
    fprintf (stderr, "stuck-libsndfile: %s never returns\n", call);
    fflush (stderr);
    for (volatile unsigned long turns = 0;; ++turns)
    {
    }
}

static int reopens;

SNDFILE* __real_sf_open (const char* path, int mode, SF_INFO* info);
sf_count_t __real_sf_readf_float (SNDFILE* file, float* destination, sf_count_t frames);

SNDFILE* __wrap_sf_open (const char* path, int mode, SF_INFO* info)
{
    if (mode == SFM_READ && strstr (path, "stuck-open") != NULL)
        spin ("sf_open");
    if (mode == SFM_READ && strstr (path, "stuck-reopen") != NULL && __sync_add_and_fetch (&reopens, 1) == 2)
        spin ("sf_open");
    SNDFILE* file = __real_sf_open (path, mode, info);
    const enum Kind kind = mode != SFM_READ               ? healthy
                           : strstr (path, "stuck-read") ? stuckRead
                           : strstr (path, "slow-read")  ? slowRead
                                                          : healthy;
    for (int i = 0; file != NULL && kind != healthy && i < 64; ++i)
        if (__sync_bool_compare_and_swap (&opened[i].file, NULL, file))
        {
            opened[i].kind = kind;
            break;
        }
    return file;
}

sf_count_t __wrap_sf_readf_float (SNDFILE* file, float* destination, sf_count_t frames)
{
    for (int i = 0; i < 64; ++i)
        if (opened[i].file == file)
        {
            if (opened[i].kind == stuckRead && ++opened[i].reads == 20)
                spin ("sf_readf_float");
            if (opened[i].kind == slowRead)
                nanosleep (&(struct timespec) { 0, 20 * 1000 * 1000 }, NULL);
        }
    return __real_sf_readf_float (file, destination, frames);
}
