#!/usr/bin/env bash
# The manual's pictures (CTest manual_pictures):
#   scripts/check-manual-pictures.sh SOURCE_DIR BUILD_DIR
# 1. every picture docs/manual.md shows is a PNG in docs/ (the package installs them beside the manual);
# 2. docs/signal-flow.png was rendered from the current docs/signal-flow.dot: the hash of the source recorded
#    beside it (docs/signal-flow.png.sha256, written by the build target manual-pictures) matches;
# 3. when graphviz's dot is installed, the build's fresh rendering (build/docs/signal-flow.png) has the size of
#    the committed picture. Without dot this step is left out, with one line saying so.
set -euo pipefail
src="$(cd "$1" && pwd)"
build="$2"
docs="$src/docs"
fail() { echo "manual pictures: $*" >&2; exit 1; }

png_size() {
    # width x height from the PNG header (IHDR), or nothing when the file is not a PNG
    local sig
    sig="$(od -An -tx1 -N8 "$1" | tr -d ' \n')"
    [ "$sig" = "89504e470d0a1a0a" ] || return 0
    echo "$((16#$(od -An -tx1 -j16 -N4 "$1" | tr -d ' \n'))) x $((16#$(od -An -tx1 -j20 -N4 "$1" | tr -d ' \n')))"
}

# 1. The pictures the manual shows.
count=0
while IFS= read -r file; do
    case "$file" in
        */*|*..*) fail "docs/manual.md shows $file: pictures must lie beside the manual, in docs/" ;;
    esac
    [ -f "$docs/$file" ] || fail "docs/manual.md shows $file, which is not in docs/"
    [ -n "$(png_size "$docs/$file")" ] || fail "docs/$file is not a PNG picture"
    count=$((count + 1))
done < <(grep -o '!\[[^]]*\]([^)]*)' "$docs/manual.md" | sed 's/^!\[[^]]*\](\(.*\))$/\1/' | sort -u)
[ "$count" -gt 0 ] || fail "docs/manual.md shows no picture"
grep -qF '](signal-flow.png)' "$docs/manual.md" || fail "docs/manual.md does not show signal-flow.png"
echo "manual shows $count pictures, all PNGs in docs/"

# 2. The committed signal-flow picture belongs to the committed source.
(cd "$docs" && sha256sum --quiet --check signal-flow.png.sha256) \
    || fail "docs/signal-flow.dot changed since docs/signal-flow.png was rendered: run \`cmake --build build --target manual-pictures\` and commit both"
echo "signal-flow.png was rendered from the current signal-flow.dot ($(cut -c1-12 "$docs/signal-flow.png.sha256"))"

# 3. A fresh rendering has the committed size.
if [ ! -f "$build/docs/signal-flow.png" ]; then
    echo "graphviz's dot is not installed (scripts/install-deps.sh installs it): the fresh rendering's size is not compared"
    exit 0
fi
committed="$(png_size "$docs/signal-flow.png")"
fresh="$(png_size "$build/docs/signal-flow.png")"
[ "$committed" = "$fresh" ] \
    || fail "docs/signal-flow.png is $committed pixels but dot renders the source at $fresh: run \`cmake --build build --target manual-pictures\` and commit"
echo "a fresh rendering has the committed size ($fresh pixels)"
