#!/usr/bin/env bash
# Wall time and peak memory of `kestrap archive` over a stack of four
# containers holding SIZE_MB (default 1024) MiB of json-file logs in all,
# against `tar czf` over the same files, in one run. The Engine is the
# stand-in of the tests (docker-engine-standin). Prints the medians, peak
# resident sizes and the ratios kestrap / tar (below 1.0: kestrap is faster
# or smaller).
#   bench/kestrap.sh [BUILD_DIR]   (default: build; RUNS=3, SIZE_MB=1024)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
kestrap="$build/bin/kestrap"
standin="$build/bin/docker-engine-standin"
for b in "$kestrap" "$standin"; do [ -x "$b" ] || { echo "bench: $b not built" >&2; exit 1; }; done
command -v hyperfine >/dev/null || { echo "bench: hyperfine missing (run scripts/setup)" >&2; exit 1; }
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
mkdir -p "$work/containers" "$work/stack" "$work/run" "$work/tar"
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
  --prepare "sh -c 'rm -f $work/run/*.tar.gz $work/tar/logs.tar.gz'" \
  -n kestrap "$kestrap archive -path $work/stack/compose.yml" \
  -n tar-czf "tar czf $work/tar/logs.tar.gz -C $work containers" >/dev/null 2>&1

/usr/bin/time -f '%M' -o "$work/kestrap.rss" "$kestrap" archive -path "$work/stack/compose.yml" 2>/dev/null
/usr/bin/time -f '%M' -o "$work/tar.rss" tar czf "$work/tar/logs.tar.gz" -C "$work" containers
gzip -t "$work"/run/*.tar.gz
ls -l "$work"/run/*.tar.gz "$work/tar/logs.tar.gz" | awk '{print $5, $9}' | sed "s|$work/||"

python3 - "$work/result.json" "$(tail -1 "$work/kestrap.rss")" "$(tail -1 "$work/tar.rss")" <<'PY'
import json, statistics, sys
res = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
k_rss, t_rss = int(sys.argv[2]), int(sys.argv[3])
for name, t in res.items():
    print(f"{name:10s} median {t:8.2f} s")
print(f"peak RSS kestrap {k_rss} KiB, tar czf {t_rss} KiB (the larger of tar and its gzip)")
print(f"ratio wall kestrap / tar-czf: {res['kestrap'] / res['tar-czf']:.3f}")
print(f"ratio peak RSS kestrap / tar: {k_rss / t_rss:.3f}")
PY
