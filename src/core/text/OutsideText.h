#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>
#include <vector>

/** The one gate between bytes from outside (command-line arguments, file
    and folder names, environment values, file contents) and juce::String.

    JUCE's UTF-8 constructors size a string by decoding it but copy the raw
    bytes: a lead byte whose continuation is missing or wrong decodes to 0,
    ends the count, and the copy then writes past the buffer it sized. So no
    byte sequence reaches a juce::String until it has passed the strict
    check here. */
namespace OutsideText
{
/** Whether the bytes are well-formed UTF-8: every continuation byte of the
    form 10xxxxxx, no overlong forms, no surrogates, nothing past U+10FFFF,
    no sequence cut short at the end. */
bool isWellFormedUtf8 (std::string_view bytes) noexcept;

/** The bytes as a string, or nothing when they fail the check or hold a
    NUL, where JUCE would end the string and a name or path would silently
    become another. */
std::optional<juce::String> fromUtf8 (std::string_view bytes);

/** The bytes in a form that is always safe to show: valid UTF-8 as it is,
    otherwise every byte outside printable ASCII written as \xNN. */
juce::String printable (std::string_view bytes);

/** An environment variable that is set, not empty and well-formed. */
std::optional<juce::String> environment (const char* name);

/** The user's home folder: $HOME, else the account's home directory from
    the password database; an invalid File when neither is set, absolute and
    well-formed. */
juce::File homeDirectory();

/** The regular files directly inside `folder` whose names end in `suffix`
    (case-sensitively, as a file system on Linux compares names), in the
    order the folder scan returns them. A name that fails the check is left
    out, since no juce::File may hold it; an unreadable or absent folder
    gives nothing. Hidden files count like any other. */
std::vector<juce::File> filesIn (const juce::File& folder, std::string_view suffix);
} // namespace OutsideText
