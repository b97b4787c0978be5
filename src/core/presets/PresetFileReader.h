#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads a preset file that may come from anywhere: another machine, a
    broken disk, a hostile download. Only what is safe to hand to JUCE's XML
    parser ever reaches it; everything else reads as no document at all.

    Needs nothing beyond juce_core, so it lives in the core beside the saved
    state's checks. */
namespace PresetFileReader
{
/** Files larger than this, or with more '<' than maxMarkupOpenings, are
    not parsed at all. A preset is about a kilobyte with a few dozen tags,
    while the XML parser recurses once per nesting level and a megabyte of
    distinct attribute names keeps it busy for seconds. */
inline constexpr juce::int64 maxFileBytes = 64 * 1024;
inline constexpr int maxMarkupOpenings = 1024;

/** The file's text: UTF-16 by its byte-order mark, well-formed UTF-8 (a
    byte-order mark skipped), anything else read as Windows-1252, so that
    no malformed sequence ever reaches a juce::String. */
juce::String decodeText (const juce::MemoryBlock& data);

/** Reads and parses a preset file, or returns nullptr for anything that is
    not worth handing to the parser: a missing, empty or oversized file, too
    much markup, a DTD, a cut-short reference or a processing instruction
    past the leading declaration. */
std::unique_ptr<juce::XmlElement> parse (const juce::File& file);
} // namespace PresetFileReader
