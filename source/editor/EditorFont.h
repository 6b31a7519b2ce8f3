#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's sans font at a height in design pixels. Message thread.
juce::Font mbInterFont (float height);
