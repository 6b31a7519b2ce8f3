#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorModel.h"
#include "editor/MultibandLAF.h"
#include "editor/knob/KnobContext.h"
#include "editor/knob/QuibKnob.h"
#include "editor/preset_bar/KestrunePresets.h"
#include "editor/spectrum/EqDisplay.h"
#include "ui_kit/KeepOnScreen.h"
#include "ui_kit/PalettePanel.h"
#include "ui_kit/PixelLayer.h"
#include "ui_kit/PresetBar.h"
#include "ui_kit/SignatureView.h"
#include "ui_kit/TitleView.h"
#include "ui_kit/UpdateLink.h"
#include "ui_kit/Theme.h"

class MultibandFXProcessor;
class BandChannel;

// The plug-in's window: one fixed design of 892 x 735 design pixels on `content`, scaled
// uniformly by window width / 892, the scale kept in the state as "uiScale".
class MultibandFXEditor : public juce::AudioProcessorEditor,
                          public juce::DragAndDropContainer,
                          public juce::Timer
{
public:
    static constexpr int designWidth = 892;
    static constexpr int designHeight = 735;
    static constexpr float defaultScale = 1.1f;
    static constexpr float minScale = 0.8f, maxScale = 1.8f;
    static constexpr int minWidth = 714, minHeight = 588, maxWidth = 1606, maxHeight = 1323;
    static constexpr int refreshMs = 33;
    static constexpr int tooltipDelayMs = 2000;

    // The design surface; its paint hook draws the backdrop, the grain lies over every child.
    // Both are kept as images in the window's own pixels, made again when the scale or the
    // colours change, so that a repaint copies pixels instead of resampling textures.
    class Content : public juce::Component
    {
    public:
        Content() = default;
        ~Content() override = default;

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;

        // The backdrop draws only from the colour tokens and the fixed design; anything else it
        // comes to depend on asks for a new image here.
        void invalidateBackdrop() { backdrop = {}; }

        std::function<void (juce::Graphics&)> paintHook;

    private:
        struct Layer
        {
            vantle::ui::PixelImage image;
            float scale = 0.0f;
            std::vector<juce::uint32> key;
        };

        // Draws a layer's image, first making it again when the scale or its key changed.
        void drawLayer (juce::Graphics& g, Layer& layer, std::vector<juce::uint32> key, bool opaque,
                        const std::function<void (juce::Graphics&)>& draw);

        Layer backdrop, grain;
    };

    explicit MultibandFXEditor (MultibandFXProcessor&);
    ~MultibandFXEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Fills the colour tokens from the theme and re-themes every component.
    void applyTheme();
    // Brings the knobs' LFO side up to date with the processor.
    void refreshKnobs();

    // The scale a stored "uiScale" opens at: 1.1 when absent, no number gives the smallest.
    static float scaleFromStored (const juce::var& stored);
    // The master level's value text.
    static juce::String levelText (double value);

    MultibandFXProcessor& processor;
    EditorModel model;
    // The knobs' parameters and registry and the LFO assign mode, this editor's alone.
    KnobContext knobContext { model.parameters, model.modulation };
    AssignMode& assignMode = knobContext.assignMode;

    EqDisplay eqDisplay { model.parameters, model.modulation, model.scope, assignMode };

    vantle::ui::Theme theme;
    KestrunePresets presets;
    Content content;
    vantle::ui::TitleView titleView;
    vantle::ui::SignatureView signatureView;
    vantle::ui::UpdateLink updateLink;
    vantle::ui::PresetBar presetBar;
    vantle::ui::PalettePanel palettePanel;
    // Tooltips sit in the window's own pixels, outside the scaled design: their look follows
    // the scale itself. Declared first, so it outlives the window that uses it.
    ScaledTooltipLAF tooltipLook;
    juce::TooltipWindow tooltipWindow;
    // The band strips "lows", "mids", "highs", index = band.
    std::array<std::unique_ptr<BandChannel>, 3> bands;
    QuibKnob levelKnob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> levelAttachment;

    // Handlers held by the kit's views.
    void toggleLight();
    void togglePalette();
    void resetAll();
    void refreshAllBands();
    void hidePalette();

    void timerCallback() override;

private:
    void paintBackdrop (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandFXEditor)
};
