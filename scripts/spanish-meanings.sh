#!/usr/bin/env bash
# Writes a Spanish-English dictionary in dictd format (OUT.index, OUT.dict) from Apertium's Spanish
# analyser and its Spanish-English bilingual dictionary (apertium-eng-spa): one entry per word of the
# Spanish word list (wspanish), holding the English of each reading of the word, e.g.
#   casas -> "house, home (casa)" / "to marry (casar)".
# usage: spanish-meanings.sh OUT   (OUT without extension)
set -euo pipefail
export LC_ALL=C # awk counts bytes, as the dictd offsets do

out=$1
apertium=/usr/share/apertium/apertium-eng-spa
words=/usr/share/dict/spanish
for needed in "$apertium/spa-eng.automorf.bin" "$apertium/spa-eng.autobil.bin" "$words"; do
  [[ -f $needed ]] || { echo "spanish-meanings: $needed is missing (packages apertium-eng-spa, wspanish)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lt-proc "$apertium/spa-eng.automorf.bin" < "$words" > "$work/analysed"
# Every reading's parts ("de<pr>+el<det>..." has two), each asked of the bilingual dictionary once.
awk -F/ '{ for (i = 2; i <= NF; ++i) { a = $i; sub(/\$$/, "", a); if (a ~ /^\*/) continue
           n = split(a, parts, "+"); for (k = 1; k <= n; ++k) print "^" parts[k] "$" } }' "$work/analysed" \
  | sort -u > "$work/parts"
lt-proc -b "$apertium/spa-eng.autobil.bin" < "$work/parts" > "$work/translated"

awk '
  function digits(v,   s) { s = ""; do { s = substr(b64, v % 64 + 1, 1) s; v = int(v / 64) } while (v > 0); return s }
  function lemma(s) { sub(/<.*/, "", s); return s }
  BEGIN { b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"; offset = 0 }
  FILENAME ~ /translated$/ {
    # ^casa<n><f><pl>/house<n><pl>/home<n><pl>$ -> "house, home"
    line = $0; sub(/^\^/, "", line); sub(/\$$/, "", line)
    n = split(line, f, "/"); english = ""
    for (i = 2; i <= n; ++i) { w = lemma(f[i]); gsub(/#/, "", w); if (w != "" && index(", " english ", ", ", " w ", ") == 0) english = english (english == "" ? "" : ", ") w }
    meaning[f[1]] = english
    next
  }
  {
    line = $0; sub(/^\^/, ""); sub(/\$$/, "")
    n = split($0, f, "/"); word = f[1]; entry = ""; seen = ""
    for (i = 2; i <= n; ++i) {
      if (f[i] ~ /^\*/) continue
      k = split(f[i], parts, "+"); sense = ""; base = ""
      for (j = 1; j <= k; ++j) {
        m = meaning[parts[j]]; sub(/,.*/, "", m) # a contraction reads best with one word a part
        if (k == 1) m = meaning[parts[j]]
        if (m == "") continue
        sense = sense (sense == "" ? "" : " ") m
        base = base (base == "" ? "" : "+") lemma(parts[j])
      }
      if (sense == "") continue
      if (base != word) sense = sense " (" base ")"
      if (index(seen, "\n" sense "\n")) continue
      seen = seen "\n" sense "\n"
      entry = entry sense "\n"
    }
    if (entry == "") next
    text = word "\n" entry
    printf "%s", text > dict
    printf "%s\t%s\t%s\n", word, digits(offset), digits(length(text)) > index_file
    offset += length(text)
  }' dict="$out.dict.part" index_file="$out.index.part" "$work/translated" "$work/analysed"
mv "$out.dict.part" "$out.dict"
mv "$out.index.part" "$out.index"
