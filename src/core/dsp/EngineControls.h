#pragma once

/** One block's worth of control values, as plain numbers. The processor
    reads them from the host parameters once per block; the engine limits
    every value to its working range again where it uses it. */
struct EngineControls
{
    /** Every control at its parameter's default. The defaults are the
        parameter table's, which names these members in turn, so the
        constructor is defined beside the table (ParameterTable.cpp). */
    EngineControls() noexcept;

    float delayTimeMs {};
    bool syncEnabled {};
    int noteDivision {};
    float feedback {};
    float delayTone {};
    float mix {};
    float widthPercent {};
    float crossfeedPercent {};
    float chaosAmount {};
    int chaosMode {};
    bool reverbOn {};
    float reverbMix {};
    float reverbDecay {};
    float reverbTone {};
    float reverbWidth {};
    bool reverbOnDry {};
    float outputTrimDb {};

    /** Host tempo; 120 when the host gives none. */
    double bpm = 120.0;
};
