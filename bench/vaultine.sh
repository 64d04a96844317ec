#!/usr/bin/env bash
# Wall time of `vaultine encrypt` and `vaultine decrypt` at the default
# stretch against `openssl enc` doing the AES128CBC equivalent, in one
# hyperfine run. Prints the median of each command and the ratios
# vaultine / openssl (below 1.0: faster than openssl).
#   bench/vaultine.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
vaultine="$build/bin/vaultine"
[ -x "$vaultine" ] || { echo "bench: $vaultine not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "bench: hyperfine missing (run scripts/setup)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass="bench passphrase"
plain="Sup3r-S3cret-Passw0rd"
printf '%s' "$plain" > "$work/plain"
gcm=$("$vaultine" encrypt -key "$pass" -value "$plain")
cbc=$("$vaultine" encrypt -algorithm AES128CBC -key "$pass" -value "$plain")
openssl enc -e -aes-128-cbc -md md5 -a -A -pass "pass:$pass" -in "$work/plain" \
  -out "$work/ossl.b64" 2>/dev/null

hyperfine -N --warmup 5 --runs "${RUNS:-100}" --export-json "$work/result.json" --style basic \
  -n vaultine-encrypt-gcm "$vaultine encrypt -key '$pass' -value '$plain'" \
  -n vaultine-decrypt-gcm "$vaultine decrypt -key '$pass' -value '$gcm'" \
  -n vaultine-encrypt-cbc "$vaultine encrypt -algorithm AES128CBC -key '$pass' -value '$plain'" \
  -n vaultine-decrypt-cbc "$vaultine decrypt -algorithm AES128CBC -key '$pass' -value '$cbc'" \
  -n openssl-encrypt-cbc "openssl enc -e -aes-128-cbc -md md5 -a -A -pass 'pass:$pass' -in $work/plain" \
  -n openssl-decrypt-cbc "openssl enc -d -aes-128-cbc -md md5 -a -A -pass 'pass:$pass' -in $work/ossl.b64" \
  >/dev/null 2>&1

python3 - "$work/result.json" <<'PY'
import json, statistics, sys
res = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
for name, t in res.items():
    print(f"{name:22s} median {t * 1000:8.3f} ms")
for op in ("encrypt", "decrypt"):
    base = res[f"openssl-{op}-cbc"]
    for alg in ("gcm", "cbc"):
        name = f"vaultine-{op}-{alg}"
        print(f"ratio {name} / openssl-{op}-cbc: {res[name] / base:.3f}")
PY
