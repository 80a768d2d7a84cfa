#!/bin/bash
# EPUB import in tavro-parse against a command-line plain-text extraction of the same XHTML
# (unzip -p | sed, and unzip -p | xmllint --html), side by side; the child's peak memory; and the
# time to refuse a 42 KB zip bomb whose entries add up to gigabytes.
# The book is made here from the sample books' text (app/assets/sample_books), repeated to about
# 180,000 words, one chapter per file, about 1 MB of text.
# usage: bench/epub_import_bench.sh BUILD-DIR [RUNS]   (a Release build: tavro-parse)
set -eu
build=${1:?usage: epub_import_bench.sh BUILD-DIR [RUNS]}
runs=${2:-5}
parse="$build/bin/tavro-parse"
[ -x "$parse" ] || parse="$build/server/programs/tavro-parse"
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$root/app/assets/sample_books" "$work" <<'PY'
import glob, html, json, struct, sys, zipfile, zlib
books, work = sys.argv[1], sys.argv[2]
paragraphs = []
for name in sorted(glob.glob(books + "/sample_*.json")):
    paragraphs += [p.strip() for p in json.load(open(name, encoding="utf-8"))["text"].split("\n\n") if p.strip()]
words, chapters, chapter = 0, [], []
while words < 180_000:
    for p in paragraphs:
        chapter.append(p)
        words += len(p.split())
        if len(chapter) == 60:
            chapters.append(chapter)
            chapter = []
        if words >= 180_000:
            break
if chapter:
    chapters.append(chapter)

def xhtml(title, body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            f'<head><title>{title}</title></head><body>{body}</body></html>\n')

def container():
    return ('<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
            '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')

def package(count):
    items = "".join(f'<item id="c{i}" href="text/c{i}.xhtml" media-type="application/xhtml+xml"/>' for i in range(count))
    refs = "".join(f'<itemref idref="c{i}"/>' for i in range(count))
    return ('<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="u">'
            '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="u">bench</dc:identifier>'
            '<dc:title>Bench</dc:title><dc:language>de</dc:language></metadata>'
            f'<manifest>{items}</manifest><spine>{refs}</spine></package>')

with zipfile.ZipFile(work + "/book.epub", "w", zipfile.ZIP_DEFLATED) as book:
    book.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", zipfile.ZIP_STORED)
    book.writestr("META-INF/container.xml", container())
    book.writestr("OEBPS/content.opf", package(len(chapters)))
    text = 0
    for i, c in enumerate(chapters):
        body = f"<h1>Kapitel {i + 1}</h1>" + "".join(f"<p>{html.escape(p)}</p>" for p in c)
        text += sum(len(p.encode()) for p in c)
        book.writestr(f"OEBPS/text/c{i}.xhtml", xhtml(f"Kapitel {i + 1}", body))
print(f"book: {words} words, {text / 1e6:.2f} MB of text in {len(chapters)} chapters")

# The bomb: one deflated run of spaces inside a chapter, about 42 KB, that every chapter entry of
# the directory points at (entries overlapping in the file), so that the entries add up to
# gigabytes while the file stays small.
inflated = 26 * 1024 * 1000
chapter = xhtml("x", "<p>" + " " * inflated + "</p>").encode()
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
packed = packer.compress(chapter) + packer.flush()
crc = zlib.crc32(chapter)
count = 100
head = []
def local(name, data, method, size, crc32):
    n = name.encode()
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc32, len(data), size, len(n), 0) + n + data
def central(name, method, packed_size, size, crc32, offset):
    n = name.encode()
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc32, packed_size, size, len(n), 0, 0, 0, 0, 0, offset) + n
files = [("mimetype", b"application/epub+zip", 0), ("META-INF/container.xml", container().encode(), 0),
         ("OEBPS/content.opf", package(count).encode(), 0)]
out, directory = b"", b""
for name, data, method in files:
    directory += central(name, method, len(data), len(data), zlib.crc32(data), len(out))
    out += local(name, data, method, len(data), zlib.crc32(data))
shared = len(out)
out += local("OEBPS/text/c0.xhtml", packed, 8, len(chapter), crc)
for i in range(count):
    directory += central(f"OEBPS/text/c{i}.xhtml", 8, len(packed), len(chapter), crc, shared)
entries = len(files) + count
out += directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, len(directory), len(out), 0)
open(work + "/bomb.epub", "wb").write(out)
print(f"bomb: {len(out) / 1024:.0f} KB, {count} chapters of {len(chapter) / 1e6:.0f} MB each: {count * len(chapter) / 1e9:.1f} GB inflated")
PY

# Each command run `runs` times: wall and CPU seconds (user + system, the pipeline's processes
# together) of each run and the peak resident memory of its largest process, from GNU time.
measure() {
    local label=$1
    shift
    local walls="" cpus="" peak=0
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %U %S %M" -o "$work/time" bash -c "$*" > /dev/null 2>&1 || true
        read -r wall user system kb < "$work/time"
        walls="$walls $wall"
        cpus="$cpus $(echo "$user + $system" | bc)"
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    printf '%-44s wall s:%s | CPU s:%s | peak %d MB\n' "$label" "$walls" "$cpus" $((peak / 1024))
}

book="$work/book.epub"
ls -l "$book" "$work/bomb.epub" | awk '{ printf "%s: %d bytes\n", $NF, $5 }'
# tavro-parse run by hand first loads its libraries and runs both other readers once, which a
# server's spare child has done before the upload comes: measured alone to be taken off.
measure "tavro-parse start and warm-up, no document" "'$parse' 3< /dev/null"
measure "tavro-parse, EPUB to pages" "'$parse' < '$book' 3< <(printf epub) > '$work/reply'"
measure "unzip -p | sed (tags removed)" "unzip -p '$book' 'OEBPS/text/*' | sed -e 's/<[^>]*>//g' > '$work/plain'"
measure "unzip -p | xmllint --html (text)" "unzip -p '$book' 'OEBPS/text/*' | xmllint --html --xpath '//body' - > '$work/plain'"
measure "tavro-parse, 42 KB zip bomb refused" "'$parse' < '$work/bomb.epub' 3< <(printf epub) > '$work/refusal'"
printf 'refusal: %s\n' "$(tail -c +18 "$work/refusal")"
