#pragma once

namespace EditorTesting
{
/** Lets the tests open desktop windows (dialogs) on a bare virtual X server.

    Such a server has no window manager, so atoms like WM_PROTOCOLS do not
    exist yet, and JUCE sets window properties with them all the same. The X
    server answers with an error, which Xlib's default handler turns into an
    exit of the whole test run: JUCE installs its own forgiving handler only
    in stand-alone applications, and a plug-in host brings one of its own.
    This installs a handler that ignores X errors, as JUCE's does. Does
    nothing where there is no X11. */
void tolerateBareXServer();
} // namespace EditorTesting
