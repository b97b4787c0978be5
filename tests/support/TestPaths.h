#pragma once

#include <juce_core/juce_core.h>

/** Folders of the build and source trees the tests read and write. Only
    TestPaths.cpp is compiled with the paths, so every other test file
    compiles to the same object in any checkout and the compiler cache
    serves it to a fresh clone. */
namespace TestPaths
{
/** Where tests write files: under the build tree, never the user's home. */
juce::File outputFolder();

/** The fuzzers' seed folders, which keep the inputs that once found faults. */
juce::File fuzzCorpusFolder();
} // namespace TestPaths
