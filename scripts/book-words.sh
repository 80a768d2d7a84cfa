#!/usr/bin/env bash
# Writes the Italian or Spanish words that apertium-meanings.sh gives meanings to, one a line in
# byte order. Debian packages no Italian word list, and its Spanish one (wspanish) lacks words as
# common as "acto", "directo" or "opiniones", so the words are gathered from what is installed:
# every word of the FreeDict dictionaries from and into the language (and of wspanish for Spanish,
# the infinitives of the Italian verb data when given) that Apertium's analyser of the language
# knows, then every form of those words that Apertium's generator makes (plurals, feminines, the
# finite forms of the verbs) and, for Italian, the prepositions joined with the article (al,
# della, nell'...), which no dictionary lists.
# usage: book-words.sh ita|spa OUT [VERBS.json]
set -euo pipefail

language=$1
out=$2
verbs=${3:-}
case $language in
  ita) apertium=/usr/share/apertium/apertium-spa-ita package=apertium-spa-ita list=
       analyser=$apertium/ita-spa.automorf.bin generator=$apertium/spa-ita.autogen.bin ;;
  spa) apertium=/usr/share/apertium/apertium-eng-spa package=apertium-eng-spa list=/usr/share/dict/spanish
       analyser=$apertium/spa-eng.automorf.bin generator=$apertium/eng-spa.autogen.bin ;;
  *) echo "book-words: no data for the language $language" >&2; exit 2 ;;
esac
for needed in "$analyser" "$generator"; do
  [[ -f $needed ]] || { echo "book-words: $needed is missing (package $package)" >&2; exit 1; }
done
shopt -s nullglob
dictionaries=(/usr/share/dictd/freedict-"$language"-*.dict.dz /usr/share/dictd/freedict-*-"$language".dict.dz)
((${#dictionaries[@]} > 0)) || { echo "book-words: no FreeDict dictionary of $language is installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The dictionaries hold other languages too; the analyser keeps only the words it knows as Italian.
{
  for dictionary in "${dictionaries[@]}"; do zcat "$dictionary"; done
  if [[ -n $list ]]; then cat "$list"; fi
  # Top-level keys of the verb data are infinitives ("abbaiare":{...).
  if [[ -n $verbs && -f $verbs ]]; then grep -oE '"[a-zàèéìòù]+(are|ere|ire|rre)":\{' "$verbs" | tr -d '":{'; fi
} | LC_ALL=C.UTF-8 grep -oP '\p{L}+' | LC_ALL=C.UTF-8 sed 's/.*/\L&/' | LC_ALL=C sort -u > "$work/tokens"
lt-proc "$analyser" < "$work/tokens" > "$work/analysed"

# Each known lemma with its word class, then every form of it the generator makes: nouns in both
# numbers, adjectives in both genders and numbers, verbs in every tense and person.
awk -F/ '/\$./ { next } { for (i = 2; i <= NF; ++i) { a = $i; sub(/\$$/, "", a); if (a ~ /^\*/ || a ~ /\+/) continue
           lemma = a; sub(/<.*/, "", lemma); if (lemma == "") continue
           if (a ~ /^[^<]*<n><(m|f|mf)>/) { g = a; sub(/^[^<]*<n></, "", g); sub(/>.*/, "", g); print lemma "<n><" g ">" }
           else if (a ~ /^[^<]*<adj>/) print lemma "<adj>"
           else if (a ~ /^[^<]*<(vblex|vbmod)>/) { c = a; sub(/^[^<]*</, "", c); sub(/>.*/, "", c); print lemma "<" c ">" } } }' \
  "$work/analysed" | LC_ALL=C sort -u > "$work/lemmas"
awk '{
    if ($0 ~ /<n>/) { print "^" $0 "<sg>$"; print "^" $0 "<pl>$"; next }
    if ($0 ~ /<adj>/) { split("m f mf", g, " "); for (i = 1; i <= 3; ++i) { print "^" $0 "<" g[i] "><sg>$"; print "^" $0 "<" g[i] "><pl>$" }; next }
    print "^" $0 "<inf>$"; print "^" $0 "<ger>$"
    n = split("pri pii ifi fti cni prs pis", t, " ")
    for (i = 1; i <= n; ++i) for (p = 1; p <= 3; ++p) { print "^" $0 "<" t[i] "><p" p "><sg>$"; print "^" $0 "<" t[i] "><p" p "><pl>$" }
    print "^" $0 "<imp><p2><sg>$"; print "^" $0 "<imp><p2><pl>$"
    split("m><sg m><pl f><sg f><pl", pp, " "); for (i = 1; i <= 4; ++i) print "^" $0 "<pp><" pp[i] ">$"
  }' "$work/lemmas" | lt-proc -g "$generator" > "$work/generated"

# Prepositions joined with the article: a, da, di, in, su, con (and the old pel, pei) before each
# article; the elided ones are written with their apostrophe, as the analyser knows them.
: > "$work/joined"
if [[ $language == ita ]]; then
  for preposition in a da de ne su co; do
    for article in l llo lla "ll'" i gli lle; do echo "$preposition$article"; done
  done > "$work/joined"
  printf '%s\n' pel pei >> "$work/joined"
fi

# What the generator cannot make comes back marked (#casa, ^casa<n>...): only words go on.
cat "$work/tokens" "$work/generated" "$work/joined" | LC_ALL=C.UTF-8 grep -P "^\p{L}[\p{L}']*$" \
  | LC_ALL=C.UTF-8 sed 's/.*/\L&/' | LC_ALL=C sort -u | lt-proc "$analyser" | sed 's/ *$//' \
  | awk -F/ '/\$./ { next } $2 !~ /^\*/ { print substr($1, 2) }' | LC_ALL=C sort -u > "$out.part"
mv "$out.part" "$out"
