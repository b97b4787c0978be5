#pragma once

/** One block's worth of control values, as plain numbers. The processor
    reads them from the host parameters once per block; the engine limits
    every value to its working range again where it uses it. */
struct EngineControls
{
    float delayTimeMs = 450.0f;
    bool syncEnabled = true;
    int noteDivision = 4;
    float feedback = 0.35f;
    float delayTone = 0.7f;
    float mix = 0.35f;
    float widthPercent = 100.0f;
    float crossfeedPercent = 0.0f;
    float chaosAmount = 0.0f;
    int chaosMode = 0;
    bool reverbOn = true;
    float reverbMix = 0.0f;
    float reverbDecay = 0.5f;
    float reverbTone = 0.0f;
    float reverbWidth = 1.0f;
    bool reverbOnDry = false;
    float outputTrimDb = 0.0f;

    /** Host tempo; 120 when the host gives none. */
    double bpm = 120.0;
};
