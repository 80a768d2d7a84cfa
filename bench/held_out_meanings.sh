#!/bin/sh
# Meanings on held-out prose the project does not ship and was not tuned on, two texts a language:
# - German, Spanish and Italian fortunes (quotes and proverbs, packages fortunes-de, fortunes-es,
#   fortunes-it) and the prose of French manual pages (manpages-fr);
# - the paragraphs of the Debian Reference in its four translations (debian-reference-de, -es,
#   -fr, -it: a guide for users, the same book in each language), without the commands written
#   in them and without the paragraphs left in English.
# About 8,000 word tokens a text; each is taken from its files in name order, so the sample is the
# same on every machine.
# usage: bench/held_out_meanings.sh BUILD-DIR [WORDS]
set -eu
build=${1:?usage: held_out_meanings.sh BUILD-DIR [WORDS]}
words=${2:-8000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fortunes: the quotes without their "%" separators, one blank line between two.
fortunes() {
    for f in "$@"; do
        case "$f" in *.dat|*.u8|*/asciiart|*/banner) continue ;; esac
        sed 's/^%$//' "$f"
    done
}

# Manual pages: the running text only, lines whose words are mostly lower-case letters.
manual_prose() {
    for f in "$@"; do
        MANWIDTH=2000 man -l "$f" 2>/dev/null | col -b
    done | awk '{ n = 0; w = 0; for (i = 1; i <= NF; i++) { n++; if ($i ~ /^[[:lower:]àâçéèêëîïôûùüÿœ'"'"',.;:]+$/) w++ }
                 if (n >= 8 && w >= 0.8 * n) { print; print "" } }'
}

# The Debian Reference: each <p> paragraph as one line of text, its <code> spans and tags left out.
reference_prose() {
    for f in /usr/share/debian-reference/ch*."$1".html; do
        tr '\n' ' ' < "$f" | sed 's/<p>/\n<p>/g; s/<\/p>/<\/p>\n/g' | grep '^<p>' \
            | sed 's/<code[^>]*>[^<]*<\/code>//g; s/<[^>]*>//g; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&nbsp;/ /g; s/&amp;/\&/g; s/  */ /g'
    done | awk 'NF >= 8 && !/ the .* (and|of|is|to) / { print; print "" }'
}

first_words() { awk -v max="$words" '{ if (seen >= max) exit; print; seen += NF }'; }

fortunes /usr/share/games/fortunes/de/* | first_words > "$work/de.txt"
fortunes /usr/share/games/fortunes/es/* | first_words > "$work/es.txt"
fortunes /usr/share/games/fortunes/it/* | first_words > "$work/it.txt"
manual_prose /usr/share/man/fr/man1/*.1.gz | first_words > "$work/fr.txt"
for language in de es fr it; do
    reference_prose "$language" | first_words > "$work/reference-$language.txt"
done

for language in de-DE:de es-ES:es it-IT:it fr-FR:fr; do
    for text in "${language##*:}" "reference-${language##*:}"; do
        echo "== $text"
        "$build/bin/meaning_quality" "${language%%:*}" "$work/$text.txt"
        echo
    done
done
