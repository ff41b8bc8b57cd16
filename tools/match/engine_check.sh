# Sourced by the match scripts: the engine under test must be built and
# declare the option a match measures.
#   require_engine_option SCRIPT ENGINE OPTION
# exits 2 when ENGINE is not built, and 77 (nothing measured) when it does
# not declare OPTION.
require_engine_option() {
    local script=$1 engine=$2 option=$3
    [ -x "$engine" ] || { echo "$script: no $engine (build it first)" >&2; exit 2; }
    if ! printf 'uci\nquit\n' | timeout 10 "$engine" 2>/dev/null | grep -q "^option name $option "; then
        echo "$script: $engine does not declare the $option option yet: nothing measured" >&2
        exit 77
    fi
}
