#!/usr/bin/env bash
# Fails when an include points up the layers: core knows only itself and Qt Core; platform knows
# no screen; the command line never reaches the screens or widgets; the screens never reach the
# command line. Run from anywhere; prints every offending line.
set -euo pipefail
cd "$(dirname "$0")/.."

qt_include=$(dirname "$(find /usr/include -path '*/qt6/QtWidgets' -type d -print -quit 2>/dev/null || true)")
if [[ -z $qt_include || ! -d $qt_include/QtWidgets ]]; then
    echo "check-layers: the Qt 6 headers are not installed" >&2
    exit 2
fi

# Header names of a Qt module, as an extended regular expression of <Name> and <QtModule/Name>.
module_headers() {
    local module=$1
    local names
    names=$(find "$qt_include/$module" -maxdepth 1 -type f -printf '%f\n' | grep -v '\.h$' | sort -u | paste -sd'|')
    printf '#include <((%s)|%s/[^>]*)>' "$names" "$module"
}

widgets=$(module_headers QtWidgets)
gui=$(module_headers QtGui)
failed=0

# $1 folder, $2 what it may not include (regular expression), $3 the rule in words.
forbid() {
    local found
    found=$(grep -rEn --include='*.h' --include='*.cpp' "$2" "$1" || true)
    if [[ -n $found ]]; then
        echo "check-layers: $3:"
        echo "$found" | sed 's/^/  /'
        failed=1
    fi
}

forbid core '#include "(ui|cli|platform|tests|bench)/|#include "corvane_app\.h"' \
    "core includes a layer above it"
forbid core "$widgets|$gui" "core includes Qt Widgets or Qt Gui"
forbid platform '#include "(ui|cli)/|#include "corvane_app\.h"' "platform includes a screen or the command line"
forbid platform "$widgets" "platform includes Qt Widgets"
forbid cli '#include "ui/|#include "corvane_app\.h"' "the command line includes a screen"
forbid cli "$widgets" "the command line includes Qt Widgets"
forbid ui '#include "cli/|#include "corvane_app\.h"' "a screen includes the command line or the controller"

if ((failed)); then
    exit 1
fi
echo "check-layers: every include points down"
