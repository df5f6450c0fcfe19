#!/usr/bin/env bash
# Runs one of the independent plug-in validators on the built bundles. They are test tools that live outside
# the repository (../shared/tools beside the clone, or VIVORAVI_VALIDATORS_DIR); when a validator is not
# there the check is skipped with one line saying so (exit 77, which CTest counts as skipped), unless
# VIVORAVI_REQUIRE_VALIDATORS=1 (set by CI, which always has them): then a missing validator fails the check.
#   usage: scripts/run-validator.sh pluginval-vst3|pluginval-lv2|vst3-validator|lv2lint BUILD_ARTEFACTS_DIR LV2_URI
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="$1"
artefacts="$(cd "$2" && pwd)"
uri="$3"
tools="${VIVORAVI_VALIDATORS_DIR:-$root/../shared/tools}"
vst3="$artefacts/VST3/TALVEX VIVORAVI.vst3"
lv2="$artefacts/LV2/TALVEX VIVORAVI.lv2"

case "$which" in
    pluginval-vst3|pluginval-lv2) tool="$tools/pluginval" ;;
    vst3-validator) tool="$tools/vst3-validator" ;;
    lv2lint) tool="$tools/lv2lint" ;;
    *) echo "run-validator: unknown validator '$which'" >&2; exit 2 ;;
esac
if [ ! -x "$tool" ]; then
    if [ "${VIVORAVI_REQUIRE_VALIDATORS:-0}" = 1 ]; then
        echo "run-validator: $(basename "$tool") not found in $tools, and VIVORAVI_REQUIRE_VALIDATORS=1 requires it" >&2
        exit 1
    fi
    echo "skipped: $(basename "$tool") not found in $tools (the validators are outside the repository)"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A private LV2 path: our bundle plus the system's bundles (LV2 vocabularies, UI toolkits), leaving out any
# installed copy of our own plug-in, so that exactly one bundle claims the URI.
make_lv2_path() {
    mkdir -p "$work/lv2"
    ln -s "$lv2" "$work/lv2/vivoravi.lv2"
    for b in /usr/lib/lv2/*.lv2; do
        [ -d "$b" ] || continue
        grep -qs -F "<$uri>" "$b"/*.ttl && continue
        ln -s "$b" "$work/lv2/$(basename "$b")"
    done
    echo "$work/lv2"
}

case "$which" in
    pluginval-vst3)
        # One test is left out for the VST3 only; the reason is written next to it in the list.
        "$root/scripts/with-xvfb.sh" "$tool" --strictness-level 10 --validate-in-process \
            --output-dir "$work" --disabled-tests "$root/tests/validators/pluginval-vst3-disabled.txt" \
            --validate "$vst3"
        ;;
    pluginval-lv2)
        # The framework's LV2 host searches ~/.lv2 and the system folders, not LV2_PATH: a private home whose
        # ~/.lv2 holds our bundle makes it find this build (and keeps pluginval's settings out of the real home).
        mkdir -p "$work/home/.lv2"
        ln -s "$lv2" "$work/home/.lv2/vivoravi.lv2"
        HOME="$work/home" LV2_PATH="$(make_lv2_path)" "$root/scripts/with-xvfb.sh" "$tool" --strictness-level 10 \
            --validate-in-process --output-dir "$work" --validate "$uri"
        ;;
    vst3-validator)
        "$tool" -e "$vst3"
        ;;
    lv2lint)
        LV2_PATH="$(make_lv2_path)" "$tool" -M nopack -S all "$uri"
        ;;
esac
