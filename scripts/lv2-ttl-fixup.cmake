# Completes the LV2 description that the framework writes next to the plug-in binary (dsp.ttl), run after the
# framework's own generation step:
#   cmake -DBUNDLE=<path to the .lv2 folder> -P lv2-ttl-fixup.cmake
# - parameter defaults, minima, maxima and scale-point values as float literals (the generator writes whole
#   numbers such as "6", which read as integers, while every parameter is declared atom:Float);
# - a unit for each parameter that has one;
# - the plug-in's licence and a class more specific than lv2:Plugin.
# The URI, the parameter symbols and the saved state are untouched. Running it twice changes nothing more.

if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl")
    message(FATAL_ERROR "lv2-ttl-fixup: no dsp.ttl in '${BUNDLE}'")
endif()

file(READ "${BUNDLE}/dsp.ttl" ttl)

# Whole-number literals of the numeric properties become floats ("6" -> "6.0").
foreach(property IN ITEMS "lv2:default" "lv2:minimum" "lv2:maximum" "rdf:value")
    string(REGEX REPLACE "(\t${property} )(-?[0-9]+)([ \t]*;|[ \t]+\\.|[ \t]*\n)" "\\1\\2.0\\3" ttl "${ttl}")
endforeach()

# Units, by parameter symbol.
set(units_db   input output ceiling)
set(units_hz   airfreq monobass)
set(units_pc   drive bassamount basscomp clarity midfocus air harmonicsamount width mix outputdrive)
foreach(kind IN ITEMS db hz pc)
    foreach(symbol IN LISTS units_${kind})
        string(REGEX REPLACE "(\nplug:${symbol}\n\ta lv2:Parameter ;\n)(\trdfs:label \"[^\"]*\" ;\n)(\tunits:unit [^\n]*\n)?"
                             "\\1\\2\tunits:unit units:${kind} ;\n" ttl "${ttl}")
    endforeach()
endforeach()

# Class and licence of the plug-in itself (the block that carries doap:name).
string(REGEX REPLACE "\ta lv2:Plugin ;\n(\tdoap:name )" "\ta lv2:Plugin , lv2:EQPlugin ;\n\\1" ttl "${ttl}")
if(NOT ttl MATCHES "doap:license")
    string(REGEX REPLACE "(\tdoap:name \"[^\"]*\" ;\n)" "\\1\tdoap:license <https://talvex.audio/license> ;\n" ttl "${ttl}")
endif()

file(WRITE "${BUNDLE}/dsp.ttl" "${ttl}")
