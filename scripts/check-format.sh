#!/usr/bin/env bash
# Fails when a tracked C++ source is not formatted as .clang-format says.
# Usage: scripts/check-format.sh   (fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i)
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: every tracked source passes clang-format"
