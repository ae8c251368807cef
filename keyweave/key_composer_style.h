// The two settings in which keyweave and keystitch differ.
#pragma once

#include <cstdint>

struct KeyComposerStyle {
    uint32_t head_length = 28;       // record head of the visual index: 28 (keyweave) or 32 (keystitch)
    bool skip_missing_base = false;  // keystitch reports a base it cannot open and goes on
};

constexpr KeyComposerStyle KEYWEAVE_STYLE{28, false};
constexpr KeyComposerStyle KEYSTITCH_STYLE{32, true};
