/*
 * Builds the list of plug-ins to compare and loads one of them into a host. The list is plain
 * data: each entry pairs a format and a path or URI with text settings, and building it loads
 * nothing. loadContender later hands the format and location to the host, then writes the settings
 * one by one in list order. A result with no instance means that either the load or one of the
 * settings failed.
 */
#include "Contenders.h"

namespace
{
using Settings = std::vector<std::pair<juce::String, juce::String>>;

// Three bands at ORLENTA's default crossovers (180 Hz and 3 kHz) where the plug-in lets us
// choose, every band's compressor switched on, ratio 4: each peer then works on the demo
// programme as hard as ORLENTA's default Transparent mode does, or harder.
Settings zamSettings()
{
    // Sets no ratio, so the plug-in's own starting value stays in force.
    return { { "toggle1", "1" }, { "toggle2", "1" }, { "toggle3", "1" }, { "xover1", "180" }, { "xover2", "3000" } };
}

Settings lspSettings()
{
    Settings settings { { "cbe_2", "1" }, { "sf_2", "180" }, { "cbe_4", "1" }, { "sf_4", "3000" }, { "cbe_6", "0" } };
    // The ratio goes to indices 0 to 7, so it holds for whichever bands the switches above leave
    // in use.
    for (int band = 0; band < 8; ++band)
        settings.emplace_back ("cr_" + juce::String (band), "4");
    return settings;
}

Settings calfSettings()
{
    Settings settings { { "freq0", "180" }, { "freq1", "3000" } };
    // Two crossovers are set but four bands are covered, so a band beyond the third gets the same
    // ratio.
    for (int band = 0; band < 4; ++band)
    {
        settings.emplace_back ("bypass" + juce::String (band), "0");
        settings.emplace_back ("ratio" + juce::String (band), "4");
    }
    return settings;
}
} // namespace

Contender orlentaLv2 (const juce::File& artefacts, Settings settings)
{
    return { "ORLENTA",
             HostKit::Format::lv2,
             artefacts.getChildFile ("LV2/ORLENTA.lv2").getFullPathName(),
             std::move (settings),
             true,
             {} };
}

Contender orlentaVst3 (const juce::File& artefacts, Settings settings)
{
    return { "ORLENTA",
             HostKit::Format::vst3,
             artefacts.getChildFile ("VST3/ORLENTA.vst3").getFullPathName(),
             std::move (settings),
             true,
             {} };
}

std::vector<Contender> sideBySideContenders (const juce::File& artefacts, const juce::File& earlierBuild)
{
    auto orlenta2x = orlentaLv2 (artefacts, { { "Oversampling", "2x" } });
    orlenta2x.name = "ORLENTA 2x";
    auto orlenta4x = orlentaLv2 (artefacts, { { "Oversampling", "4x" } });
    orlenta4x.name = "ORLENTA 4x";
    auto orlentaVst3x2 = orlentaVst3 (artefacts, { { "Oversampling", "2x" } });
    // Same name as the LV2 entry at 2x; the format field is what tells the two apart.
    orlentaVst3x2.name = "ORLENTA 2x";

    // An earlier build goes through VST3, which loads by file (two LV2 bundles of one plug-in
    // would be one to the host), next to this build's VST3 at both factors.
    std::vector<Contender> earlier;
    if (earlierBuild != juce::File())
    {
        auto orlentaVst3x4 = orlentaVst3 (artefacts, { { "Oversampling", "4x" } });
        orlentaVst3x4.name = "ORLENTA 4x";
        earlier.push_back (orlentaVst3x4);
        // The loop variable is a juce::String, not a character pointer, so that the + below joins
        // text.
        for (const juce::String factor : { "2x", "4x" })
        {
            auto contender = orlentaVst3 (earlierBuild, { { "Oversampling", factor } });
            contender.name = "ORLENTA " + factor + " earlier";
            earlier.push_back (contender);
        }
    }

    std::vector<Contender> contenders {
        orlenta2x,
        orlenta4x,
        orlentaVst3x2,
        { "ZaMultiCompX2", HostKit::Format::lv2, "urn:zamaudio:ZaMultiCompX2", zamSettings(), false, "zam-plugins" },
        { "LSP MB Compressor Stereo", HostKit::Format::lv2, "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo",
          lspSettings(), false, "lsp-plugins-lv2" },
        { "Calf MB Compressor", HostKit::Format::lv2, "http://calf.sourceforge.net/plugins/MultibandCompressor",
          calfSettings(), false, "calf-plugins" }
    };
    // The 3 is the number of ORLENTA entries at the head of the list and must change with it. With
    // an earlier build its three entries take places 3 to 5 and the peers move to 6 to 8; without
    // one nothing is inserted.
    contenders.insert (contenders.begin() + 3, earlier.begin(), earlier.end());
    return contenders;
}

HostKit::LoadResult loadContender (HostKit::PluginHost& host, const Contender& contender, double sampleRate,
                                   int blockSize)
{
    auto loaded = host.load (contender.format, contender.fileOrIdentifier, sampleRate, blockSize);
    if (loaded.instance == nullptr)
        return loaded;

    for (const auto& [key, value] : contender.settings)
        if (const auto error = HostKit::setParameter (*loaded.instance, key, value); error.isNotEmpty())
        {
            // The first refused setting ends the loop and drops the instance, so a contender is
            // never measured with only part of its settings.
            loaded.error = contender.name + ": " + error;
            loaded.instance.reset();
            break;
        }
    return loaded;
}
