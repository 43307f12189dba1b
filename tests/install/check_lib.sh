# Shared by the install checks (sourced): a count of passed and failed checks.
passed=0
failed=0

# check WHAT COMMAND...: runs the command and counts it; a failure names WHAT.
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $what" >&2
        failed=$((failed + 1))
    fi
}

# summary NAME: prints the counts and fails when any check failed.
summary() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
