#!/usr/bin/env bash
# One checksum per output of a fixed list of commands, so that a change meant
# to move code without changing behaviour can be checked: run it before and
# after, and compare the two lists.
#
#   bash tools/checksums.sh [--cli-only] [BUILD_DIR]     (default: build)
#
# --cli-only leaves out the Python examples (for builds without the module).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
python=yes
if [ "${1:-}" = --cli-only ]; then
  python=no
  shift
fi
build=$(realpath "${1:-build}")
cli="$build/src/cli/vellacor-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, then the command; standard output is summed too.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && "$@" >stdout.txt 2>stderr.txt) || echo "exit $?" >>"$work/$name/stderr.txt"
}

run geometry "$cli" geometry --b 0.5 --rr 2
run trace "$cli" trace --b 0.5 --rr 2 --distance 1 --angle 45 --bounces 20000
run portrait "$cli" portrait --b 0.5 --rr 2 --distance 1 --angle 45 --repeat 20 --data-file --zoom 100,200,300,400 --cursor 2,60
run analyse "$cli" analyse --b 0.5 --rr 2 --distance 0.559607 --angle 90
run corner "$cli" corner --b 0.5 --rr 2 --distance 1 --angle 45
run series "$cli" series --distance 1 --angle 45 --repeat 1 --out-dir grafikon --shard 0/40 --jobs 2
run lyapunov "$cli" lyapunov --b 0.5 --rr 2 --distance 1 --angle 45 --bounces 200000
run atlas "$cli" atlas --b 0.6:1:0.2 --rr 1:3:1 --bounces 4000 --ics 16 --out atlas.csv --png-dir maps --jobs 2
run orbits "$cli" orbits --b 0.5 --rr 2 --max-period 5 --csv orbits.csv
run figure-png "$cli" figure --b 0.7 --rr 1.5 --orbits-grid 4,4 --bounces 20000 --coords cosine --color-by density -o f.png
run figure-svg "$cli" figure --b 0.9 --rr 1.2 --orbits-grid 4,3 --bounces 2000 --corners -o f.svg
run figure-pdf "$cli" figure --b 0.5 --rr 2 --orbit 1,45 --chords 12 -o f.pdf
run trace-last "$cli" trace --b 0.5 --rr 2 --distance 1 --angle 45 --bounces 1000 --last-only
run atlas-start-points "$cli" atlas --b 0.6:1:0.2 --rr 1:3:1 --bounces 2000 --start-points 32 --threshold 0.01 --out atlas.csv --jobs 2
# Two shards, their merge, and the merged file's maps drawn on their own.
run atlas-shards bash -ec '
  "$1" atlas --b 0.6:1:0.2 --rr 1:3:1 --bounces 2000 --start-points 16 --shard 0/2 --jobs 2 --out s0.csv
  "$1" atlas --b 0.6:1:0.2 --rr 1:3:1 --bounces 2000 --start-points 16 --shard 1/2 --jobs 1 --out s1.csv
  "$1" atlas --merge merged.csv s0.csv s1.csv --b 0.6:1:0.2 --rr 1:3:1
  "$1" atlas --map merged.csv --png-dir maps --rr-axis log-minus-one --cmap grey --width 300 --height 240' - "$cli"
run orbits-birkhoff "$cli" orbits --b 0.5 --rr 2 --max-period 12 -o orbits.csv
run bifurcation "$cli" bifurcation --b 0.5 --rr 1.5:2:0.25 --rotation 1/3 --rotation 2/5 -o bif.csv --figure bif.svg --width 400 --height 300
run escape "$cli" escape --b 0.5 --rr 2 --hole 0:0.3 --hole 2:2.1 --start-points 2000 --bounces 2000 --jobs 2 -o escape.csv
run escape-stdout "$cli" escape --b 0.5 --rr 2 --hole 0:0.3 --start-points 500 --bounces 500 --seed 7 --jobs 1
run spectrum "$cli" spectrum --b 0.5 --rr 2 --levels 10 --jobs 2 --csv spectrum.csv
run spectrum-odd "$cli" spectrum --b 0.5 --rr 2 --kmin 2 --kmax 6 --class odd --jobs 1
run spectrum-classified "$cli" spectrum --b 0.6 --rr 1.8 --levels 120 --classify --start-points 128 --jobs 2 --csv states.csv
run spectrum-part "$cli" spectrum --b 0.5 --rr 2 --kmin 0 --kmax 12 --shard 1/3 --jobs 2 --csv part.csv
run eigenstate "$cli" eigenstate --b 0.5 --rr 2 --index 3 --grid 40 --jobs 2 --csv u.csv --figure psi.png --husimi husimi.svg
run figure-periodic "$cli" figure --b 0.5 --rr 2 --orbits-grid 3,3 --bounces 2000 --periodic 6 --size 8.6cm,6.4cm --dpi 100 --point-size 1 -o f.png
run figure-density "$cli" figure --b 0.6 --rr 1.5 --orbits-grid 3,3 --bounces 5000 --coords cosine --color-by density --cmap magma --scale linear --vmax 2 --window 0,3,-1,1 --title T --width 400 --height 300 --jobs 2 -o f.svg
if [ "$python" = yes ] && [ -d "$build/python" ]; then
  for example in "$root"/examples/*.py; do
    run "python-$(basename "$example" .py)" env PYTHONPATH="$build/python" /usr/bin/python3 "$example" .
  done
fi

# A command that failed fails the list: its message would be summed instead.
for err in "$work"/*/stderr.txt; do
  if grep -q '^exit ' "$err"; then
    echo "checksums: $(basename "$(dirname "$err")") failed: $(head -c 300 "$err")" >&2
    exit 1
  fi
done

# PDFs carry their creation time; everything else must match byte for byte.
(cd "$work" && find . -type f ! -name '*.pdf' -print0 | sort -z | xargs -0 sha256sum)
(cd "$work" && find . -type f -name '*.pdf' -print0 | sort -z | while IFS= read -r -d '' f; do
  printf '%s  %s (without its dates)\n' "$(grep -av 'CreationDate\|ModDate' "$f" | sha256sum | cut -d' ' -f1)" "$f"
done)
