#!/usr/bin/env bash
# Writes the Spanish verb data tavro-verb-index reads: {"hablar": {"pri": [six forms], ...}}.
# The infinitives are the words of the Spanish word list (wspanish) that Apertium's Spanish
# analyser knows as verbs; every form comes from Apertium's Spanish generator (apertium-eng-spa).
# usage: spanish-verb-data.sh OUT.json
set -euo pipefail

out=$1
apertium=/usr/share/apertium/apertium-eng-spa
words=/usr/share/dict/spanish
for needed in "$apertium/spa-eng.automorf.bin" "$apertium/eng-spa.autogen.bin" "$words"; do
  [[ -f $needed ]] || { echo "spanish-verb-data: $needed is missing (packages apertium-eng-spa, wspanish)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Infinitives with their verb class: "hablar<vblex>", "ser<vbser>".
grep -E '(ar|er|ir|ír)$' "$words" | lt-proc "$apertium/spa-eng.automorf.bin" \
  | awk -F/ '{
      word = substr($1, 2)
      for (i = 2; i <= NF; ++i) {
        a = $i; sub(/\$$/, "", a)
        if (a ~ /^[^<]+<(vblex|vbser|vbhaver|vbmod)><inf>$/ && substr(a, 1, length(word)) == word) {
          print substr(a, 1, index(a, "><inf>"))
          break
        }
      }
    }' | sort -u > "$work/verbs"

# One request per form, in a fixed order the JSON writer below walks again.
tenses="pri pii ifi fti cni prs pis"
awk -v tenses="$tenses" '{
    n = split(tenses, t, " ")
    for (i = 1; i <= n; ++i)
      for (p = 1; p <= 3; ++p) {
        print "^" $0 "<" t[i] "><p" p "><sg>$"
      }
    for (i = 1; i <= n; ++i)
      for (p = 1; p <= 3; ++p)
        print "^" $0 "<" t[i] "><p" p "><pl>$"
    print "^" $0 "<pp><m><sg>$"; print "^" $0 "<pp><f><sg>$"; print "^" $0 "<pp><m><pl>$"; print "^" $0 "<pp><f><pl>$"
    print "^" $0 "<ger>$"
  }' "$work/verbs" > "$work/requests"
lt-proc -g "$apertium/eng-spa.autogen.bin" < "$work/requests" > "$work/forms"

awk -v tenses="$tenses" '
  function form(s) { return (s ~ /^[#*@]/ || s == "") ? "null" : "\"" s "\"" }
  NR == FNR { verbs[++count] = $0; next }
  { forms[FNR] = $0 }
  END {
    n = split(tenses, t, " ")
    per = n * 6 + 5
    printf "{"
    for (v = 1; v <= count; ++v) {
      name = verbs[v]; sub(/<.*/, "", name)
      base = (v - 1) * per
      printf "%s\n\"%s\":{", (v > 1 ? "," : ""), name
      for (i = 1; i <= n; ++i) {
        printf "\"%s\":[", t[i]
        for (k = 0; k < 6; ++k) {
          # singular persons first, then plural, as requested above
          line = base + (k < 3 ? (i - 1) * 3 + k + 1 : n * 3 + (i - 1) * 3 + k - 2)
          printf "%s%s", (k ? "," : ""), form(forms[line])
        }
        printf "],"
      }
      line = base + n * 6
      printf "\"pp\":[%s,%s,%s,%s],\"ger\":[%s]}", form(forms[line + 1]), form(forms[line + 2]),
             form(forms[line + 3]), form(forms[line + 4]), form(forms[line + 5])
    }
    print "}"
  }' "$work/verbs" "$work/forms" > "$out.part"
mv "$out.part" "$out"
