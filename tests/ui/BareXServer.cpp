#include "BareXServer.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

namespace EditorTesting
{
void tolerateBareXServer()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE loads the same library by this name, so the handler set here is
    // the one its display connection reports to. Nothing links against X11.
    static juce::DynamicLibrary x11;

    if (x11.getNativeHandle() != nullptr || ! x11.open ("libX11.so.6"))
        return;

    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

    if (auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (x11.getFunction ("XSetErrorHandler")))
        setErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
#endif
}
} // namespace EditorTesting
