# cmake -DBUNDLE=<ORLENTA.lv2> -DPRESETS=<folder of preset .ttl files> -P Lv2BundlePresets.cmake
#
# Puts the factory presets into the LV2 bundle: the Turtle files into its presets/ folder and
# their entries (PRESETS/manifest-presets.ttl) at the end of its manifest, after a marker line.
# Whatever an earlier run added after the marker is replaced, so running it twice is harmless.
set(marker "# Factory presets, added by the build (cmake/Lv2BundlePresets.cmake)")

file(REMOVE_RECURSE ${BUNDLE}/presets)
file(GLOB presets ${PRESETS}/*.ttl)
list(FILTER presets EXCLUDE REGEX "/manifest-presets\\.ttl$")
file(COPY ${presets} DESTINATION ${BUNDLE}/presets)

file(READ ${BUNDLE}/manifest.ttl manifest)
string(FIND "${manifest}" "${marker}" at)
if(at GREATER_EQUAL 0)
    string(SUBSTRING "${manifest}" 0 ${at} manifest)
endif()
file(READ ${PRESETS}/manifest-presets.ttl entries)
file(WRITE ${BUNDLE}/manifest.ttl "${manifest}${marker}\n\n${entries}")
