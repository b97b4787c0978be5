#include "Paths.h"

#include "Messages.h"

#include "core/text/OutsideText.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace MorvaneRender
{
namespace
{
    /** The working directory, read here rather than by JUCE, which would
        make a string of whatever bytes getcwd() returns. */
    std::variant<juce::File, juce::String> workingDirectory()
    {
        std::vector<char> buffer (4096);

        while (getcwd (buffer.data(), buffer.size()) == nullptr)
        {
            if (errno != ERANGE || buffer.size() >= (size_t { 1 } << 20))
            {
                const auto reason = std::error_code (errno, std::generic_category()).message();
                return "the working directory cannot be read (" + OutsideText::printable (reason) + ")";
            }
            buffer.resize (buffer.size() * 2);
        }

        const std::string_view bytes (buffer.data());
        if (const auto path = OutsideText::fromUtf8 (bytes); path.has_value() && path->startsWithChar ('/'))
            return juce::File (*path);
        return "the working directory " + quoted (OutsideText::printable (bytes)) + " is not valid UTF-8 text";
    }
} // namespace

std::variant<juce::File, juce::String> fileFromArgument (const juce::String& what, const juce::String& path)
{
    if (path.startsWithChar ('/'))
        return juce::File (path);

    const auto cwd = workingDirectory();
    if (const auto* problem = std::get_if<juce::String> (&cwd))
        return what + " " + quoted (path) + " is relative, but " + *problem + "; give its full path";

    // "./" first, so that getChildFile() never takes a leading "~" for
    // the home folder.
    return std::get<juce::File> (cwd).getChildFile ("./" + path);
}
} // namespace MorvaneRender
