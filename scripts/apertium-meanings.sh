#!/usr/bin/env bash
# Writes a dictionary into English in dictd format (OUT.index, OUT.dict) from Apertium data: every
# word of a word list is analysed by Apertium's analyser of its language, and each reading is
# translated by Apertium's bilingual dictionaries. One entry per word, holding the English of each
# reading of the word, e.g. for Spanish
#   casas -> "house, home (casa)" / "to marry (casar)".
# Where Debian has no Apertium pair of the language with English, the reading goes through a second
# language and the entry says so: French "lueur" -> "glow (lueur; via Spanish fulgor)".
# Italian has no word list in Debian and Spanish an incomplete one: book-words.sh gathers them
# (VERBS.json, the Italian verb data, adds its infinitives).
# usage: apertium-meanings.sh spa|fra|ita OUT [VERBS.json]   (OUT without extension)
set -euo pipefail
export LC_ALL=C # awk counts bytes, as the dictd offsets do

language=$1
out=$2
verbs=${3:-}
spanish=/usr/share/apertium/apertium-eng-spa
case $language in
  spa)
    words= verbs= analyser=$spanish/spa-eng.automorf.bin
    bilingual=$spanish/spa-eng.autobil.bin pivot= pivotAnalyser= pivotName= packages="apertium-eng-spa, wspanish, dict-freedict-spa-*" ;;
  fra)
    words=/usr/share/dict/french analyser=/usr/share/apertium/apertium-fr-es/fr-es.automorf.bin
    bilingual=/usr/share/apertium/apertium-fr-es/fr-es.autobil.bin pivot=$spanish/spa-eng.autobil.bin
    pivotAnalyser=$spanish/spa-eng.automorf.bin pivotName=Spanish packages="apertium-fr-es, apertium-eng-spa, wfrench" ;;
  ita)
    words= analyser=/usr/share/apertium/apertium-spa-ita/ita-spa.automorf.bin
    bilingual=/usr/share/apertium/apertium-spa-ita/ita-spa.autobil.bin pivot=$spanish/spa-eng.autobil.bin
    pivotAnalyser=$spanish/spa-eng.automorf.bin pivotName=Spanish packages="apertium-spa-ita, apertium-eng-spa, dict-freedict-ita-*" ;;
  *) echo "apertium-meanings: no data for the language $language" >&2; exit 2 ;;
esac
for needed in "$analyser" "$bilingual" ${pivot:+"$pivot" "$pivotAnalyser"} ${words:+"$words"}; do
  [[ -f $needed ]] || { echo "apertium-meanings: $needed is missing (packages $packages)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -z $words ]]; then
  words=$work/words
  "$(dirname "$0")/book-words.sh" "$language" "$words" "$verbs"
fi

# One word a line; the analyser splits a line at an apostrophe ("l'homme" -> two words), so only
# the words it reads as one are kept below.
# A word ending in an apostrophe (dell', jusqu') comes back with a blank after it.
lt-proc "$analyser" < "$words" | sed 's/ *$//' > "$work/analysed"
# Every reading's parts ("de<pr>+el<det>..." has two), each asked of the bilingual dictionary once.
awk -F/ '/\$./ { next } { for (i = 2; i <= NF; ++i) { a = $i; sub(/\$$/, "", a); if (a ~ /^\*/) continue
           n = split(a, parts, "+"); for (k = 1; k <= n; ++k) print "^" parts[k] "$" } }' "$work/analysed" \
  | sort -u > "$work/parts"
lt-proc -b "$bilingual" < "$work/parts" > "$work/translated"
: > "$work/pivoted"
: > "$work/reanalysed"
if [[ -n $pivot ]]; then
  # The second step: each reading of the other language, asked of its English dictionary.
  awk -F/ '{ for (i = 2; i <= NF; ++i) { a = $i; sub(/\$$/, "", a); if (a != "" && a !~ /^[@<]/) print "^" a "$" } }' \
    "$work/translated" | sort -u | lt-proc -b "$pivot" > "$work/pivoted"
  # The two language pairs tag some words differently (French-Spanish esto<prn><tn><nt><sg>,
  # Spanish-English esto<prn><tn><m><sp>), some even as another class: the middle word's own
  # analyses are asked as well.
  awk -F/ '{ for (i = 2; i <= NF; ++i) { a = $i; sub(/<.*/, "", a); sub(/\$$/, "", a); if (a != "" && a !~ /^[@<]/) print a } }' \
    "$work/translated" | sort -u | lt-proc "$pivotAnalyser" \
    | awk -F/ '/\$./ { next } { for (i = 2; i <= NF; ++i) { a = $i; sub(/\$$/, "", a); if (a !~ /^\*/) print "^" a "$" } }' \
    | sort -u | lt-proc -b "$pivot" > "$work/reanalysed"
fi

awk '
  function digits(v,   s) { s = ""; do { s = substr(b64, v % 64 + 1, 1) s; v = int(v / 64) } while (v > 0); return s }
  function lemma(s) { sub(/<.*/, "", s); return s }
  # ^casa<n><f><sg>/house<n><pl>/home<n><pl>$ -> "house, home"
  function english(line,   f, n, i, w, out) {
    sub(/^\^/, "", line); sub(/\$$/, "", line)
    n = split(line, f, "/"); out = ""
    for (i = 2; i <= n; ++i) {
      if (f[i] ~ /^[@<]/) continue
      w = lemma(f[i]); gsub(/#/, "", w)
      if (w != "" && index(", " out ", ", ", " w ", ") == 0) out = out (out == "" ? "" : ", ") w
    }
    return out
  }
  BEGIN { b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"; offset = 0 }
  function key(s,   k) { k = s; sub(/>.*/, ">", k); return k } # lemma and word class: "esto<prn>"
  FILENAME ~ /pivoted$/ { line = $0; sub(/^\^/, "", line); split(line, f, "/"); second[f[1]] = english($0); next }
  FILENAME ~ /reanalysed$/ {
    line = $0; sub(/^\^/, "", line); split(line, f, "/"); w = english($0); c = key(f[1]); l = lemma(f[1])
    if (w != "" && index(", " byClass[c] ", ", ", " w ", ") == 0) byClass[c] = byClass[c] (byClass[c] == "" ? "" : ", ") w
    if (w != "" && index(", " byLemma[l] ", ", ", " w ", ") == 0) byLemma[l] = byLemma[l] (byLemma[l] == "" ? "" : ", ") w
    next
  }
  FILENAME ~ /translated$/ {
    line = $0; sub(/^\^/, "", line); sub(/\$$/, "", line)
    n = split(line, f, "/")
    if (pivotName == "") { meaning[f[1]] = english($0); next }
    # Through the other language: the English of each of its readings, and the word it went through.
    m = ""; via = ""
    for (i = 2; i <= n; ++i) {
      if (f[i] ~ /^[@<]/) continue
      en = second[f[i]] != "" ? second[f[i]] : byClass[key(f[i])]
      # Where even the word class differs (Italian molto<adj>, Spanish mucho<det>), any reading
      # of the middle word.
      if (en == "") en = byLemma[lemma(f[i])]
      if (en == "") continue
      k = split(en, e, ", ")
      for (j = 1; j <= k; ++j) if (index(", " m ", ", ", " e[j] ", ") == 0) m = m (m == "" ? "" : ", ") e[j]
      w = lemma(f[i]); if (index(", " via ", ", ", " w ", ") == 0) via = via (via == "" ? "" : ", ") w
    }
    if (m != "") { meaning[f[1]] = m; through[f[1]] = via }
    next
  }
  /\$./ { next }
  {
    line = $0; sub(/^\^/, ""); sub(/\$$/, "")
    n = split($0, f, "/"); word = f[1]; entry = ""; seen = ""
    # The server strips an apostrophe off the end of a word it is asked (dell), as any punctuation.
    if (word ~ /.\047$/) sub(/\047$/, "", word)
    for (i = 2; i <= n; ++i) {
      if (f[i] ~ /^\*/) continue
      k = split(f[i], parts, "+"); sense = ""; base = ""; via = ""
      for (j = 1; j <= k; ++j) {
        m = meaning[parts[j]]; sub(/,.*/, "", m) # a contraction reads best with one word a part
        if (k == 1) m = meaning[parts[j]]
        if (m == "") continue
        sense = sense (sense == "" ? "" : " ") m
        base = base (base == "" ? "" : "+") lemma(parts[j])
        via = via (via == "" ? "" : "+") through[parts[j]]
      }
      if (sense == "") continue
      if (pivotName != "") sense = sense " (" (base != f[1] ? base "; " : "") "via " pivotName " " via ")"
      else if (base != f[1]) sense = sense " (" base ")"
      if (index(seen, "\n" sense "\n")) continue
      seen = seen "\n" sense "\n"
      entry = entry sense "\n"
    }
    if (entry == "") next
    text = word "\n" entry
    printf "%s", text > dict
    printf "%s\t%s\t%s\n", word, digits(offset), digits(length(text)) > index_file
    offset += length(text)
  }' pivotName="$pivotName" dict="$out.dict.part" index_file="$out.index.part" \
  "$work/pivoted" "$work/reanalysed" "$work/translated" "$work/analysed"
mv "$out.dict.part" "$out.dict"
mv "$out.index.part" "$out.index"
