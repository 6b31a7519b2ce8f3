#include "PluginProcessor.h"

void MultibandFXProcessor::loadConvIR (int band, int slot, int index, float decay, bool reverse)
{
    if (band < 0 || band > 2 || slot < 0 || slot > 4)
        return;

    const auto catalogue = ConvolutionEngine::listIRs();
    if (index >= 0 && index < (int) catalogue.size())
        bands[(size_t) band].slots[slot].conv.loadIR (catalogue[(size_t) index], index, sampleRate, decay, reverse);
}

void MultibandFXProcessor::loadConvIRFromParams (int band, int slot)
{
    if (band < 0 || band > 2 || slot < 0 || slot > 4)
        return;

    const auto raw = [this] (const char* prefix, int b, int s, float fallback) {
        const auto* p = apvts.getRawParameterValue (fxParamId (prefix, b, s));
        const float v = p != nullptr ? p->load() : fallback;
        return std::isfinite (v) ? v : fallback;
    };

    loadConvIR (band, slot, (int) raw ("convIR", band, slot, 0.0f), raw ("convDecay", band, slot, 10.0f),
                raw ("convRev", band, slot, 0.0f) > 0.5f);
}
