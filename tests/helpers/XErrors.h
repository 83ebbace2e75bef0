#pragma once

#include <dlfcn.h>

// An application built on the framework ignores X errors (a bare test server without a
// window manager lacks some of the atoms a window asks for); the framework installs that
// handler only in applications, so a test process that opens windows installs it itself.
inline void ignoreXErrorsLikeAnApplication()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
