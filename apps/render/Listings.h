#pragma once

#include <iosfwd>

/** What --list-presets and --list-params print: the presets a render can
    name and the parameters --set takes, each from a processor of its own. */
namespace MorvaneRender
{
/** The factory presets, then the user presets with their folder. */
void listPresets (std::ostream& out);

/** Every parameter in the host's order, with its name, its values and its
    default. */
void listParameters (std::ostream& out);
} // namespace MorvaneRender
