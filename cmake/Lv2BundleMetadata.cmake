# cmake -DBUNDLE=<ORLENTA.lv2> -DVERSION=<version> -P Lv2BundleMetadata.cmake
#
# What the framework's dsp.ttl cannot say of ORLENTA from the plug-in's settings: its class (a
# compressor, where the framework writes lv2:Plugin for every effect), its licence, and the
# release as the product names it (the framework writes the numeric part). The framework writes
# dsp.ttl anew whenever the plug-in is linked, and this runs after it; running it twice is
# harmless. Each change must find the line it changes, so a framework that writes the file
# differently stops the build here instead of shipping a half-described plug-in.
set(dsp ${BUNDLE}/dsp.ttl)
file(READ ${dsp} ttl)

function(orlenta_replace_once from to)
    string(FIND "${ttl}" "${to}" done)
    if(done GREATER_EQUAL 0)
        return()
    endif()
    string(FIND "${ttl}" "${from}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${dsp} has no '${from}': the framework writes it differently now")
    endif()
    string(REPLACE "${from}" "${to}" ttl "${ttl}")
    set(ttl "${ttl}" PARENT_SCOPE)
endfunction()

orlenta_replace_once("\ta lv2:Plugin , doap:Project ;\n" "\ta lv2:CompressorPlugin , doap:Project ;\n")
orlenta_replace_once("\tdoap:maintainer [\n"
                     "\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;\n\tdoap:maintainer [\n")
string(REGEX REPLACE "doap:revision \"[^\"]*\"" "doap:revision \"${VERSION}\"" ttl "${ttl}")
file(WRITE ${dsp} "${ttl}")
