/*
 * Turns the build's output and fuzz-corpus folder macros into juce::File objects.
 */
#include "TestPaths.h"

juce::File TestPaths::outputFolder() { return juce::File (MORVANE_TEST_OUTPUT_DIR); }

juce::File TestPaths::fuzzCorpusFolder() { return juce::File (MORVANE_FUZZ_CORPUS_DIR); }
