#!/usr/bin/env bash
# Writes the fuzzer's seed files into tests/fuzz/seeds/: store files as tavro-store writes them,
# each a snapshot after one more step (values of every kind tavro-store writes, integer keys,
# replacements, deletions, a compaction).
#   tests/fuzz/make-seeds.sh [PATH/TO/tavro-store]   (default: build-test/bin/tavro-store)
set -euo pipefail
cd "$(dirname "$0")"
tool=$(realpath "${1:-../../build-test/bin/tavro-store}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
store="$work/seed.tavrolog"
: >"$store"
mkdir -p seeds
rm -f seeds/*.tavrolog
step=0
snapshot() { step=$((step + 1)); cp "$store" "seeds/$(printf '%02d' $step)-$1.tavrolog"; }

"$tool" put "$store" fontSize 18.0 && snapshot real
"$tool" put "$store" themeMode '"dark"' && snapshot text
"$tool" --int put "$store" 7 4278225807 && snapshot integer-key
"$tool" put "$store" _sampleBooksSeededIds '["faust", "märchen"]' && snapshot text-list
"$tool" put "$store" book '{"id": "b1", "title": "Die Verwandlung", "pages": 2, "author": null,
  "pageTexts": ["Als Gregor Samsa eines Morgens", "erwachte"], "coverImageBase64": {"$bytes": "iVBORw0K"},
  "importedAt": {"$date": "2026-12-15T13:00:00.123Z"}, "flags": [true, 1, 2.5, null, {"n": -3}],
  "big": 18446744073709551615}' && snapshot map
page=$(printf 'Gregors Blick richtete sich dann zum Fenster. %.0s' {1..24})
"$tool" put "$store" book2 "{\"id\": \"b2\", \"pageTexts\": [\"$page\", \"$page\"], \"title\": \"Long pages\",
  \"text\": \"$page$page\", \"pages\": 2}" && snapshot long-entries
"$tool" put "$store" fontSize 20.5 && snapshot replaced
"$tool" delete "$store" themeMode && snapshot deleted
"$tool" compact "$store" && snapshot compacted
