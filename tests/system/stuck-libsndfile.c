/* Stands in for libsndfile calls that never come back, since no real file may make them stall
 * any more. Loaded into orlenta-render with LD_PRELOAD, it takes the place of sf_open and
 * sf_readf_float and passes every call on to the real library, except for inputs named so:
 *
 *   ...stuck-open...   the open spins for ever, as libsndfile's does on a looping chunk
 *   ...stuck-reopen... the same, but only the second open: the renderer opens each input once
 *                      to plan the batch, and again in the job that renders it
 *   ...stuck-read...   the 20th read spins for ever, with the output half written
 *   ...slow-read...    every read takes 20 ms, so that a render lasts long enough to interrupt
 *
 * It says "stuck-libsndfile: <call> never returns" on stderr once it spins. */
#define _GNU_SOURCE
#include <dlfcn.h>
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

SNDFILE* sf_open (const char* path, int mode, SF_INFO* info)
{
    static SNDFILE* (*real) (const char*, int, SF_INFO*);
    if (real == NULL)
        real = (SNDFILE * (*) (const char*, int, SF_INFO*)) dlsym (RTLD_NEXT, "sf_open");
    if (mode == SFM_READ && strstr (path, "stuck-open") != NULL)
        spin ("sf_open");
    if (mode == SFM_READ && strstr (path, "stuck-reopen") != NULL && __sync_add_and_fetch (&reopens, 1) == 2)
        spin ("sf_open");
    SNDFILE* file = real (path, mode, info);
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

sf_count_t sf_readf_float (SNDFILE* file, float* destination, sf_count_t frames)
{
    static sf_count_t (*real) (SNDFILE*, float*, sf_count_t);
    if (real == NULL)
        real = (sf_count_t (*) (SNDFILE*, float*, sf_count_t)) dlsym (RTLD_NEXT, "sf_readf_float");
    for (int i = 0; i < 64; ++i)
        if (opened[i].file == file)
        {
            if (opened[i].kind == stuckRead && ++opened[i].reads == 20)
                spin ("sf_readf_float");
            if (opened[i].kind == slowRead)
                nanosleep (&(struct timespec) { 0, 20 * 1000 * 1000 }, NULL);
        }
    return real (file, destination, frames);
}
