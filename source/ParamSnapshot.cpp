#include "PluginProcessor.h"

ProcessorParams MultibandFXProcessor::readParams() const noexcept
{
    ProcessorParams out {};
    const auto& t = slotParams;

    const auto value = [this] (ParamPtr p, float missing) { return p != nullptr ? mv (p) : missing; };
    const auto flag = [this] (ParamPtr p, bool missing) { return p != nullptr ? mv (p) > 0.5f : missing; };
    // Choice indices are clamped so that no table lookup downstream can leave its table.
    const auto nearest = [&value] (ParamPtr p, int lo, int hi) {
        return juce::jlimit (lo, hi, (int) (value (p, 0.0f) + 0.5f));
    };

    for (int b = 0; b < params::numBands; ++b)
    {
        auto& band = out[(size_t) b];
        band.level = value (bandLevelParam[b], 1.0f);
        band.mute = flag (bandMuteParam[b], false);
        band.solo = flag (bandSoloParam[b], false);

        for (int s = 0; s < params::numSlots; ++s)
        {
            auto& fx = band.fx[(size_t) s];
            fx.type = bands[(size_t) b].slots[s].getType();

            // An empty slot never runs, so its record is never read: skipping it keeps an
            // idle instance cheap.
            if (fx.type == fxNone)
                continue;

            fx.wfGain = value (t.wfGain[b][s], 0.0f) * 0.1f;
            fx.wfFold = value (t.wfFold[b][s], 0.0f) * 0.1f;
            fx.wfMix = value (t.wfMix[b][s], 0.0f) * 0.1f;
            fx.rvMix = value (t.rvMix[b][s], 0.0f) * 0.1f;
            fx.rvLen = std::max (value (t.rvLen[b][s], 0.0f) * 0.8f, 0.1f);
            fx.rvMod = value (t.rvMod[b][s], 0.0f) * 0.1f;
            fx.rvMode = juce::jlimit (0, 2, (int) std::lround (value (t.rvMode[b][s], 0.0f)));
            fx.chDetune = value (t.chDetune[b][s], 0.0f) * 2.4f;
            fx.chMix = value (t.chMix[b][s], 0.0f) * 0.1f;
            fx.satDrive = value (t.satDrive[b][s], 0.0f) * 0.1f;
            fx.satMix = value (t.satMix[b][s], 0.0f) * 0.1f;
            fx.dlyTime = value (t.dlyTime[b][s], 0.0f);
            fx.dlyFb = value (t.dlyFb[b][s], 0.0f) * 0.1f;
            fx.dlyMod = value (t.dlyMod[b][s], 0.0f) * 0.1f;
            fx.dlyMix = value (t.dlyMix[b][s], 0.0f) * 0.1f;
            fx.dlyLoop = flag (t.dlyLoop[b][s], false);
            fx.digRate = value (t.digRate[b][s], 0.0f) * 0.1f;
            fx.digBits = value (t.digBits[b][s], 0.0f) * 0.1f;
            fx.digMix = value (t.digMix[b][s], 0.0f) * 0.1f;

            for (int v = 0; v < params::numVoices; ++v)
            {
                fx.dblGain[(size_t) v] = value (t.dblGain[b][s][v], 5.0f);
                fx.dblPan[(size_t) v] = value (t.dblPan[b][s][v], 5.0f);
                fx.dblDet[(size_t) v] = value (t.dblDet[b][s][v], 5.0f);
            }
            fx.dblMix = value (t.dblMix[b][s], 5.0f);

            fx.harm.harmInterval = value (t.harmInterval[b][s], 12.0f);
            fx.harm.harmMode = nearest (t.harmMode[b][s], 0, 7);
            fx.harm.harmDetune = value (t.harmDetune[b][s], 5.0f);
            fx.harm.harmMix = value (t.harmMix[b][s], 5.0f);

            fx.stu.stuPattern = t.stuPattern[b][s] != nullptr
                                    ? juce::jlimit (0, 15, (int) (mv (t.stuPattern[b][s]) - 1.0f))
                                    : 0;
            fx.stu.stuRate = value (t.stuRate[b][s], 5.0f);
            fx.stu.stuMix = value (t.stuMix[b][s], 5.0f);
            fx.stu.stuSync = flag (t.stuSync[b][s], true);

            fx.panRate = value (t.panRate[b][s], 5.0f);
            fx.panDepth = value (t.panDepth[b][s], 5.0f);
            fx.panSpread = value (t.panSpread[b][s], 5.0f);
            fx.panMix = value (t.panMix[b][s], 5.0f);
            fx.panShape = nearest (t.panShape[b][s], 0, 5);
            fx.panSync = flag (t.panSync[b][s], false);

            fx.compThresh = value (t.compThresh[b][s], 5.0f);
            fx.compRatio = value (t.compRatio[b][s], 3.0f);
            fx.compGate = value (t.compGate[b][s], 0.0f);
            fx.compMakeup = value (t.compMakeup[b][s], 5.0f);
            fx.compFast = flag (t.compFast[b][s], false);

            fx.sdelayL = value (t.sdelayL[b][s], 0.0f);
            fx.sdelayR = value (t.sdelayR[b][s], 0.0f);
            fx.sdelayMix = value (t.sdelayMix[b][s], 10.0f);

            fx.flng.flngRate = value (t.flngRate[b][s], 3.0f);
            fx.flng.flngDepth = value (t.flngDepth[b][s], 5.0f);
            fx.flng.flngFeedback = value (t.flngFeedback[b][s], 5.0f);
            fx.flng.flngMix = value (t.flngMix[b][s], 5.0f);
            fx.flng.flngShape = nearest (t.flngShape[b][s], 0, 5);
            fx.flng.flngSync = flag (t.flngSync[b][s], false);

            fx.phs.phsRate = value (t.phsRate[b][s], 3.0f);
            fx.phs.phsDepth = value (t.phsDepth[b][s], 7.0f);
            fx.phs.phsFeedback = value (t.phsFeedback[b][s], 5.0f);
            fx.phs.phsMix = value (t.phsMix[b][s], 5.0f);
            fx.phs.phsShape = nearest (t.phsShape[b][s], 0, 5);
            fx.phs.phsSync = flag (t.phsSync[b][s], false);
            fx.phs.phsManual = flag (t.phsManual[b][s], false);

            fx.gran.granSize = value (t.granSize[b][s], 5.0f);
            fx.gran.granScatter = value (t.granScatter[b][s], 3.0f);
            fx.gran.granPitch = value (t.granPitch[b][s], 24.0f);
            fx.gran.granMix = value (t.granMix[b][s], 7.0f);
            fx.gran.granFreeze = flag (t.granFreeze[b][s], false);
            fx.gran.granChordMode = nearest (t.granChordMode[b][s], 0, 12);

            fx.convWidth = value (t.convWidth[b][s], 5.0f);
            fx.convMix = value (t.convMix[b][s], 5.0f);
            fx.envAttack = value (t.envAttack[b][s], 5.0f);
            fx.envSustain = value (t.envSustain[b][s], 8.0f);
            fx.envMix = value (t.envMix[b][s], 10.0f);
        }
    }

    return out;
}
