#!/usr/bin/env bash
# After a test run: every process still running whose command line names the run's own
# temporary folder was left behind by a test (a daemon of a test's program folder, a server).
# Each is listed and ended by its id, and the check fails. Nothing else is touched.
#
#   scripts/check-leftover-processes.sh TEMP_FOLDER_OF_THE_RUN
set -uo pipefail
folder=${1:?usage: check-leftover-processes.sh TEMP_FOLDER_OF_THE_RUN}
left=0
for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [ "$pid" = "$$" ] && continue
    command_line=$({ tr '\0' ' ' <"$entry/cmdline"; } 2>/dev/null) || continue
    case $command_line in
    *"$folder"*)
        echo "left running by a test: $pid $command_line" >&2
        kill "$pid" 2>/dev/null
        left=1
        ;;
    esac
done
exit $left
