#!/usr/bin/env bash
# Wall time, archive size and peak memory of `kestrap archive` over a stack
# of four containers, each with its json-file log and one rotated file,
# SIZE_MB (default 1024) MiB of logs in all, against `tar czf` and
# `tar -I pigz -cf` over the same files, in one run. The Engine is the
# stand-in of the tests (docker-engine-standin). Prints the medians, sizes,
# peak resident sizes and the ratios kestrap / tar czf (below 1.0: kestrap
# is faster or smaller).
#   bench/kestrap.sh [BUILD_DIR]   (default: build; RUNS=3, SIZE_MB=1024)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
kestrap="$build/bin/kestrap"
standin="$build/bin/docker-engine-standin"
for b in "$kestrap" "$standin"; do [ -x "$b" ] || { echo "bench: $b not built" >&2; exit 1; }; done
for t in hyperfine pigz; do
  command -v $t >/dev/null || { echo "bench: $t missing (run scripts/setup)" >&2; exit 1; }
done
size_mb=${SIZE_MB:-1024}
runs=${RUNS:-3}

work=$(mktemp -d)
standin_pid=
cleanup() {
  [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Four containers, each with its current log and one rotated file, made of
# json-file lines that vary the way service logs do.
mkdir -p "$work/containers" "$work/stack" "$work/run" "$work/tar" "$work/pigz"
containers=()
compose="services:"
for i in 1 2 3 4; do
  id=$(printf 'c%063d' "$i")
  dir="$work/containers/$id"
  mkdir -p "$dir"
  python3 - "$dir/$id-json.log" "$dir/$id-json.log.1" "$((size_mb / 8))" "$i" <<'PY'
import random, sys
paths, mb, seed = sys.argv[1:3], int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(seed)
levels = ["INFO"] * 8 + ["WARN", "ERROR", "DEBUG"]
routes = ["/p/user", "/p/users", "/p/group", "/p/ou", "/p/history", "/p/csv", "/p/schedule", "/_ping"]
def chunk(n):
    lines = []
    for k in range(n):
        s = rnd.randrange(86400)
        ts = f"2025-01-02T{s // 3600:02d}:{s // 60 % 60:02d}:{s % 60:02d}.{rnd.randrange(10**9):09d}Z"
        msg = (f"time={ts} level={rnd.choice(levels)} msg=\"request served\" method=GET "
               f"path={rnd.choice(routes)} status={rnd.choice([200, 200, 200, 201, 404, 401, 500])} "
               f"took={rnd.randrange(1, 900)}ms request_id={rnd.getrandbits(64):016x} user=u{rnd.randrange(5000)}")
        lines.append('{"log":"%s\\n","stream":"stdout","time":"%s"}\n' % (msg.replace('"', '\\"'), ts))
    return "".join(lines).encode()
blocks = [chunk(12000) for _ in range(8)]
for p in paths:
    with open(p, "wb") as f:
        written, k = 0, 0
        while written < mb * 1024 * 1024:
            b = blocks[k % len(blocks)]
            f.write(b)
            written += len(b)
            k += 1
PY
  containers+=(--container "svc$i=$dir/$id-json.log")
  compose+=$'\n'"  svc$i:"$'\n'"    image: busybox"$'\n'"    container_name: svc$i"
done
printf '%s\n' "$compose" > "$work/stack/compose.yml"

"$standin" --socket "$work/engine.sock" "${containers[@]}" > "$work/standin.out" &
standin_pid=$!
for _ in $(seq 100); do grep -q listening "$work/standin.out" 2>/dev/null && break; sleep 0.1; done
export DOCKER_HOST="unix://$work/engine.sock"

total=$(du -sm "$work/containers" | cut -f1)
echo "logs: $total MiB in 4 containers"
cd "$work/run"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/result.json" --style basic \
  --prepare "sh -c 'rm -f $work/run/*.tar.gz $work/tar/logs.tar.gz $work/pigz/logs.tar.gz'" \
  -n kestrap "$kestrap archive -path $work/stack/compose.yml" \
  -n tar-czf "tar czf $work/tar/logs.tar.gz -C $work containers" \
  -n tar-pigz "tar -I pigz -cf $work/pigz/logs.tar.gz -C $work containers" >/dev/null 2>&1

rm -f "$work"/run/*.tar.gz
/usr/bin/time -f '%M' -o "$work/kestrap.rss" "$kestrap" archive -path "$work/stack/compose.yml" 2>/dev/null
/usr/bin/time -f '%M' -o "$work/tar.rss" tar czf "$work/tar/logs.tar.gz" -C "$work" containers
/usr/bin/time -f '%M' -o "$work/pigz.rss" tar -I pigz -cf "$work/pigz/logs.tar.gz" -C "$work" containers
gzip -t "$work"/run/*.tar.gz

python3 - "$work/result.json" "$work"/run/*.tar.gz "$work/tar/logs.tar.gz" "$work/pigz/logs.tar.gz" \
  "$(tail -1 "$work/kestrap.rss")" "$(tail -1 "$work/tar.rss")" "$(tail -1 "$work/pigz.rss")" <<'PY'
import json, os, statistics, sys
res = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
size = dict(zip(["kestrap", "tar-czf", "tar-pigz"], map(os.path.getsize, sys.argv[2:5])))
rss = dict(zip(["kestrap", "tar-czf", "tar-pigz"], map(int, sys.argv[5:8])))
for name, t in res.items():
    print(f"{name:10s} median {t:8.2f} s  archive {size[name]:>12d} bytes  peak RSS {rss[name]:>7d} KiB")
print("(peak RSS of tar: the larger of tar and its compressor)")
print(f"ratio wall kestrap / tar-czf:  {res['kestrap'] / res['tar-czf']:.3f}  (aim <= 0.5)")
print(f"ratio wall kestrap / tar-pigz: {res['kestrap'] / res['tar-pigz']:.3f}")
print(f"ratio size kestrap / tar-czf:  {size['kestrap'] / size['tar-czf']:.4f}  (aim <= 1.01)")
print(f"peak RSS kestrap: {rss['kestrap'] / 1024:.1f} MiB  (aim <= 64)")
PY
