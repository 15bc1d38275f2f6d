/*
 * Reads a named keyboard indicator from the X server behind the running Qt application. When X11
 * support is not compiled in, when there is no application or display, or when the query fails,
 * both functions answer false.
 */
#include "KeyLocks.h"

#include <QGuiApplication>

#if __has_include(<X11/XKBlib.h>) && defined(MOVREL_HAVE_X11)
#include <X11/XKBlib.h>
#define MOVREL_X11_LOCKS 1
#endif

namespace movrel {

namespace {

bool Indicator(const char* name)
{
#ifdef MOVREL_X11_LOCKS
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    Bool on = False;
    Atom atom = XInternAtom(display, name, False);
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on;
#else
    (void)name;
    return false;
#endif
}

}  // namespace

bool NumLockOn()
{
    return Indicator("Num Lock");
}

bool CapsLockOn()
{
    return Indicator("Caps Lock");
}

}  // namespace movrel
