#!/usr/bin/env bash
# scripts/check-layers on copies of the tree: a copy reads like the tree itself, planted
# includes that break the layers are reported with their file and line, allowed ones are not, and
# a tree of allowed includes only passes.
# Usage: tests/scripts/check_layers_test.sh <repository root>
set -uo pipefail
root="$(cd "${1:?usage: check_layers_test.sh <repository root>}" && pwd)"
# The interpreter itself, not a wrapper that picks one at every call (as version managers do).
python="$(python3 -c 'import sys; print(sys.executable)')"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

copy_tree() {
    local to="$1"
    mkdir -p "$to/scripts"
    cp -r "$root/src" "$root/hullkit" "$root/tools" "$to/"
    cp "$root/scripts/check-layers" "$to/scripts/"
}

# Writes a file, creating its folder.
put() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "${@:2}" >"$1"
}

expect_line() {
    grep -qxF -- "$2" <<<"$1" || fail "missing: $2"
}

expect_no_mention() {
    if grep -qF -- "$2" <<<"$1"; then fail "reported although allowed: $(grep -F -- "$2" <<<"$1")"; fi
}

# 1. A plain copy reads exactly like the tree: same verdict, same lines.
copy="$work/copy"
copy_tree "$copy"
real_out="$("$python" "$root/scripts/check-layers" "$root" 2>/dev/null)"
real_rc=$?
copy_out="$("$python" "$copy/scripts/check-layers" 2>/dev/null)"
copy_rc=$?
[ "$real_rc" = "$copy_rc" ] || fail "exit $copy_rc on the copy, $real_rc on the tree"
[ "$real_out" = "$copy_out" ] || fail "the copy reads differently from the tree"

# 2. Planted violations in a copy of the tree.
planted="$work/planted"
copy_tree "$planted"
mkdir -p "$planted/tests/support"
put "$planted/tests/support/zz_helper.hpp" '#pragma once'
put "$planted/src/players/zz_row.hpp" '#pragma once' '#include <vector>'
put "$planted/src/battlelog/zz_log.hpp" '#pragma once'
put "$planted/src/ui/zz_view.hpp" '#pragma once'
put "$planted/src/stats/zz_client.hpp" '#pragma once'
put "$planted/src/stats/stats_provider.hpp" '#pragma once'
put "$planted/src/core/zz_low.hpp" '#pragma once'
put "$planted/src/core/zz_low.cpp" \
    '#include "core/zz_low.hpp"' \
    '#include "players/zz_row.hpp"' \
    '#include "../ui/zz_view.hpp"'
put "$planted/src/net/zz_net.cpp" \
    '#include "tests/support/zz_helper.hpp"' \
    '#include "support/zz_helper.hpp"'
put "$planted/src/analysis/zz_reader.cpp" '#include "battlelog/zz_log.hpp"'
put "$planted/src/monitor/zz_monitor.cpp" \
    '#include "stats/stats_provider.hpp"' \
    '#include "stats/zz_client.hpp"'
put "$planted/src/monitor/zz_m.hpp" '#pragma once'
put "$planted/src/share/zz_card.cpp" '#include "monitor/zz_m.hpp"'
put "$planted/src/refdata/zz_a.hpp" '#pragma once' '#include "refdata/zz_b.hpp"'
put "$planted/src/refdata/zz_b.hpp" '#pragma once'
put "$planted/src/refdata/zz_b.cpp" '// Uses zz_a.' '#include "refdata/zz_a.hpp"'
put "$planted/hullkit/src/data/zz_pack.cpp" \
    '#include "data/zz_pack.hpp"' \
    '#include "core/zz_low.hpp"'
put "$planted/hullkit/src/data/zz_pack.hpp" '#pragma once'
# Allowed: same-folder includes, lower rows, the monitor's provider header, third-party headers
# in quotes, commented-out includes, the tools, the two log-reading jobs of analysis.
put "$planted/src/platform/linux/zz_sys.hpp" '#pragma once'
put "$planted/src/platform/linux/zz_sys.cpp" \
    '#include "zz_sys.hpp"' \
    '#include "platform/platform.hpp"' \
    '#include "core/zz_low.hpp"' \
    '#include "nlohmann/json.hpp"' \
    '/*' \
    '#include "ui/zz_view.hpp"' \
    '*/'
put "$planted/src/analysis/zz_fine.cpp" \
    '#include "players/zz_row.hpp"' \
    '#include "core/zz_low.hpp"' \
    '// #include "battlelog/zz_log.hpp"'
put "$planted/src/analysis/match_samples.cpp" '#include "battlelog/zz_log.hpp"'
put "$planted/src/armory/zz_armour.cpp" '#include "data/zz_pack.hpp"' '#include "players/zz_row.hpp"' \
    '#include "armory/render/zz_raster.hpp"'
# The armour render sits below the service and the Armory view, on the core alone.
put "$planted/src/armory/zz_service.hpp" '#pragma once'
put "$planted/src/armory/render/zz_raster.hpp" '#pragma once'
put "$planted/src/armory/render/zz_raster.cpp" \
    '#include "armory/render/zz_raster.hpp"' \
    '#include "core/zz_low.hpp"' \
    '#include "armory/zz_service.hpp"' \
    '#include "players/zz_row.hpp"' \
    '#include "ui/zz_view.hpp"'
put "$planted/src/ui/armory/zz_ship_view.cpp" '#include "armory/render/zz_raster.hpp"'
put "$planted/src/ui/zz_other_view.cpp" '#include "armory/render/zz_raster.hpp"'
put "$planted/src/app/zz_app.cpp" '#include "armory/zz_armour.hpp"' '#include "stats/zz_client.hpp"'
put "$planted/src/armory/zz_armour.hpp" '#pragma once'
put "$planted/tools/zz_tool.cpp" '#include "ui/zz_view.hpp"' '#include "tests/support/zz_helper.hpp"'
# Within the window only ui/status includes the core's JSON readers.
put "$planted/src/ui/zz_json_view.cpp" '#include "core/json_members.hpp"' '#include "core/text_util.hpp"'
put "$planted/src/ui/armory/zz_json_panel.cpp" '#include "core/json.hpp"'
put "$planted/src/ui/status/zz_decoder.cpp" '#include "core/json_strict.hpp"' '#include "core/json.hpp"'

out="$("$python" "$planted/scripts/check-layers" "$planted" 2>&1)"
rc=$?
[ "$rc" = 1 ] || fail "exit $rc with planted violations, expected 1"
expect_line "$out" 'src/core/zz_low.cpp:2: core may not include "players/zz_row.hpp"'
expect_line "$out" 'src/core/zz_low.cpp:3: core may not include "../ui/zz_view.hpp"'
expect_line "$out" 'src/net/zz_net.cpp:1: net may not include "tests/support/zz_helper.hpp"'
expect_line "$out" 'src/net/zz_net.cpp:2: net may not include "support/zz_helper.hpp"'
expect_line "$out" 'src/analysis/zz_reader.cpp:1: analysis may not include "battlelog/zz_log.hpp"'
expect_line "$out" 'src/monitor/zz_monitor.cpp:2: monitor may not include "stats/zz_client.hpp"'
expect_line "$out" 'src/share/zz_card.cpp:1: share may not include "monitor/zz_m.hpp"'
expect_line "$out" 'hullkit/src/data/zz_pack.cpp:2: hullkit may not include "core/zz_low.hpp"'
expect_line "$out" \
    'src/refdata/zz_a.hpp:2: refdata/zz_a may not include "refdata/zz_b.hpp": refdata/zz_b includes refdata/zz_a'
expect_line "$out" \
    'src/refdata/zz_b.cpp:2: refdata/zz_b may not include "refdata/zz_a.hpp": refdata/zz_a includes refdata/zz_b'
expect_no_mention "$out" 'zz_sys.cpp'
expect_no_mention "$out" 'zz_fine.cpp'
expect_no_mention "$out" 'src/analysis/match_samples.cpp'
expect_line "$out" 'src/ui/zz_json_view.cpp:1: ui may not include "core/json_members.hpp"'
expect_line "$out" 'src/ui/armory/zz_json_panel.cpp:1: ui/armory may not include "core/json.hpp"'
expect_no_mention "$out" 'zz_json_view.cpp:2:'
expect_no_mention "$out" 'zz_decoder.cpp'
expect_no_mention "$out" 'src/monitor/zz_monitor.cpp:1:'
expect_no_mention "$out" 'zz_pack.cpp:1:'
expect_no_mention "$out" 'zz_armour.cpp'
expect_line "$out" 'src/armory/render/zz_raster.cpp:3: armory/render may not include "armory/zz_service.hpp"'
expect_line "$out" 'src/armory/render/zz_raster.cpp:4: armory/render may not include "players/zz_row.hpp"'
expect_line "$out" 'src/armory/render/zz_raster.cpp:5: armory/render may not include "ui/zz_view.hpp"'
expect_no_mention "$out" 'zz_raster.cpp:1:'
expect_no_mention "$out" 'zz_raster.cpp:2:'
expect_no_mention "$out" 'zz_ship_view.cpp'
expect_line "$out" 'src/ui/zz_other_view.cpp:1: ui may not include "armory/render/zz_raster.hpp"'
expect_no_mention "$out" 'zz_app.cpp'
expect_no_mention "$out" 'zz_tool.cpp'

# 3. A tree of allowed includes only passes.
clean="$work/clean"
mkdir -p "$clean/scripts" "$clean/hullkit/src" "$clean/tools"
cp "$root/scripts/check-layers" "$clean/scripts/"
put "$clean/src/core/text.hpp" '#pragma once'
put "$clean/src/players/row.hpp" '#pragma once' '#include "core/text.hpp"'
put "$clean/src/players/row.cpp" '#include "players/row.hpp"' '#include "row.hpp"'
put "$clean/src/ui/view.cpp" '#include "players/row.hpp"' '#include <vector>'
out="$("$python" "$clean/scripts/check-layers" "$clean" 2>&1)"
rc=$?
[ "$rc" = 0 ] || fail "exit $rc on a tree of allowed includes: $out"

if ((failures > 0)); then
    echo "--- check-layers output on the planted tree:"
    "$python" "$planted/scripts/check-layers" "$planted" 2>&1
    exit 1
fi
echo "check-layers: all cases hold"
