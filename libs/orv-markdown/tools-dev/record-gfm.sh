#!/usr/bin/env bash
# Records the HTML of Debian's cmark-gfm for every extension case in tests/data/gfm/*.md, so that
# the test compares against the oracle without running it. Run on demand after adding a case.
set -euo pipefail
cd "$(dirname "$0")/../tests/data/gfm"
command -v cmark-gfm >/dev/null || { echo "record-gfm: cmark-gfm is not installed" >&2; exit 1; }
for f in *.md; do
  cmark-gfm --unsafe -e table -e strikethrough -e autolink -e tasklist -e footnotes "$f" > "${f%.md}.html"
done
echo "record-gfm: $(ls *.md | wc -l) cases recorded"
