#!/usr/bin/env bash
# Wall time of wharfie against references, in one run, on the broker of
# scripts/start-rabbitmq:
# - `wharfie export` of a broker holding QUEUES queues (default 10000; 0
#   skips it) next to curl fetching /api/queues/%2F from the management API;
# - `wharfie publish` of one job message to a transient queue next to a
#   confirming reference publisher built here from librabbitmq (connect, open
#   a channel, confirm.select, publish one persistent message, wait for the
#   ack, close) and amqp-publish (the same message, no confirmation);
# - `wharfie -version` next to `vaultine -version`.
# hyperfine times the commands when it is installed, else an interleaved
# loop. Prints the medians, the ratios wharfie / reference and the
# difference of the -version medians. The bench queues (wharfie-bench-*)
# are deleted at the end.
#   bench/wharfie.sh [BUILD_DIR]   (default: build)
#   RUNS (export, default 10), RUNS_PUBLISH (publish and -version, default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
wharfie="$build/bin/wharfie"
[ -x "$wharfie" ] || { echo "bench: $wharfie not built" >&2; exit 1; }
vaultine="$build/bin/vaultine"
[ -x "$vaultine" ] || { echo "bench: $vaultine not built" >&2; exit 1; }
for t in curl amqp-publish python3 cc; do
  command -v "$t" >/dev/null || { echo "bench: $t missing (run scripts/setup)" >&2; exit 1; }
done
bash "$root/scripts/start-rabbitmq"

user=${WHARFIE_TEST_USER:-wharfie}
password=${WHARFIE_TEST_PASSWORD:-wharfie-test}
queues=${QUEUES:-10000}
export RABBITMQ_HOST=127.0.0.1:5672 RABBITMQ_USER=$user RABBITMQ_PASSWORD=$password
amqp_url="amqp://$user:$password@127.0.0.1:5672"
api="http://127.0.0.1:15672/api"

work=$(mktemp -d)
# The management API, for filling and emptying the broker: POSTs of
# definitions declare the queues 500 at a time; deletion goes queue by
# queue.
broker() {
  python3 - "$1" "$queues" "$user" "$password" <<'PY'
import base64, http.client, json, sys
action, n, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
auth = {"Authorization": "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode(),
        "Content-Type": "application/json"}
conn = None
def call(method, path, body=None):
    # The broker closes a kept-alive connection after a while: open another.
    global conn
    for attempt in range(3):
        try:
            if conn is None:
                conn = http.client.HTTPConnection("127.0.0.1", 15672, timeout=300)
            conn.request(method, path, body=body, headers=auth)
            r = conn.getresponse()
            r.read()
            break
        except (http.client.HTTPException, OSError):
            conn = None
            if attempt == 2:
                raise
    if r.will_close:
        conn = None
    if r.status >= 400 and not (method == "DELETE" and r.status == 404):
        sys.exit(f"bench: {method} {path}: {r.status}")
if action == "transient":
    call("PUT", "/api/queues/%2F/wharfie-bench-transient", json.dumps({"durable": False, "auto_delete": False}))
    call("POST", "/api/bindings/%2F/e/wharfie-bench/q/wharfie-bench-transient",
         json.dumps({"routing_key": "wharfie-bench-transient"}))
elif action == "fill":
    for start in range(0, n, 500):
        queues = [{"name": f"wharfie-bench-{i}", "vhost": "/", "durable": True, "auto_delete": False,
                   "arguments": {}} for i in range(start, min(n, start + 500))]
        call("POST", "/api/definitions", json.dumps({"queues": queues}))
else:
    for i in range(n):
        call("DELETE", f"/api/queues/%2F/wharfie-bench-{i}")
    call("DELETE", "/api/queues/%2F/wharfie-bench-transient")
    call("DELETE", "/api/exchanges/%2F/wharfie-bench")
PY
}
cleanup() {
  broker empty || true
  rm -rf "$work"
}
trap cleanup EXIT
[ "$queues" -gt 0 ] && broker fill

"$wharfie" create-exchange -name wharfie-bench -type direct 2>/dev/null
broker transient
queue=wharfie-bench-transient
# The job message wharfie sends, for the references to send the same bytes.
message='{"JobID":"J1","DestinationID":"'$queue'","Notification":{"id":"","type":"UserAdded","primaryID":"",'
message+='"entry":{"dn":"","attributes":null,"operationalAttributes":{"entryUUID":"","createTimestamp":null,'
message+='"modifyTimestamp":null},"updatedAt":"0001-01-01T00:00:00Z","exclusion":false},"password":"","member":null}}'

# The confirming reference publisher.
cat >"$work/confirm_publish.c" <<'C'
#include <amqp.h>
#include <amqp_tcp_socket.h>
#include <stdio.h>
#include <stdlib.h>

static int fail(const char *what) {
  fprintf(stderr, "confirm-publish: %s\n", what);
  return 1;
}

/* confirm-publish HOST PORT USER PASSWORD EXCHANGE ROUTING_KEY BODY */
int main(int argc, char **argv) {
  if (argc != 8) return fail("usage: HOST PORT USER PASSWORD EXCHANGE ROUTING_KEY BODY");
  amqp_connection_state_t conn = amqp_new_connection();
  amqp_socket_t *socket = amqp_tcp_socket_new(conn);
  if (socket == NULL || amqp_socket_open(socket, argv[1], atoi(argv[2])) != AMQP_STATUS_OK) return fail("connect");
  if (amqp_login(conn, "/", 0, 131072, 60, AMQP_SASL_METHOD_PLAIN, argv[3], argv[4]).reply_type !=
      AMQP_RESPONSE_NORMAL)
    return fail("login");
  amqp_channel_open(conn, 1);
  if (amqp_get_rpc_reply(conn).reply_type != AMQP_RESPONSE_NORMAL) return fail("channel.open");
  amqp_confirm_select(conn, 1);
  if (amqp_get_rpc_reply(conn).reply_type != AMQP_RESPONSE_NORMAL) return fail("confirm.select");
  amqp_basic_properties_t props;
  props._flags = AMQP_BASIC_CONTENT_TYPE_FLAG | AMQP_BASIC_DELIVERY_MODE_FLAG;
  props.content_type = amqp_cstring_bytes("text/plain");
  props.delivery_mode = AMQP_DELIVERY_PERSISTENT;
  if (amqp_basic_publish(conn, 1, amqp_cstring_bytes(argv[5]), amqp_cstring_bytes(argv[6]), 0, 0, &props,
                         amqp_cstring_bytes(argv[7])) != AMQP_STATUS_OK)
    return fail("basic.publish");
  for (;;) {
    amqp_frame_t frame;
    if (amqp_simple_wait_frame(conn, &frame) != AMQP_STATUS_OK) return fail("wait");
    if (frame.frame_type != AMQP_FRAME_METHOD) continue;
    if (frame.payload.method.id == AMQP_BASIC_ACK_METHOD) break;
    if (frame.payload.method.id == AMQP_BASIC_NACK_METHOD) return fail("nack");
  }
  amqp_channel_close(conn, 1, AMQP_REPLY_SUCCESS);
  amqp_connection_close(conn, AMQP_REPLY_SUCCESS);
  amqp_destroy_connection(conn);
  return 0;
}
C
cc -O2 -o "$work/confirm-publish" "$work/confirm_publish.c" -lrabbitmq
"$work/confirm-publish" 127.0.0.1 5672 "$user" "$password" wharfie-bench "$queue" "$message"

# name, command: one per line, for hyperfine or the loop.
export_cmds=(
  wharfie-export "$wharfie export"
  curl-queues "curl -s -o /dev/null -u $user:$password $api/queues/%2F"
)
publish_cmds=(
  wharfie-publish "$wharfie publish -exchange wharfie-bench -queue $queue -jobid J1"
  confirm-reference "$work/confirm-publish 127.0.0.1 5672 $user $password wharfie-bench $queue '$message'"
  amqp-publish "amqp-publish -u $amqp_url -e wharfie-bench -r $queue -C text/plain -p -b '$message'"
  wharfie-version "$wharfie -version"
  vaultine-version "$vaultine -version"
)
# time OUT WARMUP RUNS name command...: the times of each command into OUT
# (hyperfine's JSON form).
time_commands() {
  local out=$1 warmup=$2 runs=$3
  shift 3
  if command -v hyperfine >/dev/null; then
    local args=()
    while [ $# -gt 0 ]; do
      args+=(-n "$1" "$2")
      shift 2
    done
    hyperfine -N --warmup "$warmup" --runs "$runs" --export-json "$out" --style basic "${args[@]}" >/dev/null 2>&1
    return
  fi
  # Without hyperfine: the commands in turn, round after round, so that a
  # change of the machine's load falls on all of them alike.
  python3 - "$out" "$warmup" "$runs" "$@" <<'PY'
import json, shlex, subprocess, sys, time
out, warmup, runs, rest = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
cmds = [(rest[i], shlex.split(rest[i + 1])) for i in range(0, len(rest), 2)]
times = {name: [] for name, _ in cmds}
for round in range(warmup + runs):
    for name, argv in cmds:
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        if round >= warmup:
            times[name].append(time.perf_counter() - start)
json.dump({"results": [{"command": n, "times": t} for n, t in times.items()]}, open(out, "w"))
PY
}

if [ "$queues" -gt 0 ]; then
  time_commands "$work/export.json" 2 "${RUNS:-10}" "${export_cmds[@]}"
else
  echo '{"results": []}' >"$work/export.json"
fi
time_commands "$work/publish.json" 5 "${RUNS_PUBLISH:-60}" "${publish_cmds[@]}"

python3 - "$work/export.json" "$work/publish.json" "$queues" <<'PY'
import json, statistics, sys
res = {}
for f in sys.argv[1:3]:
    res.update({r["command"]: statistics.median(r["times"]) for r in json.load(open(f))["results"]})
for name, t in res.items():
    print(f"{name:18s} median {t * 1000:9.3f} ms")
if "wharfie-export" in res:
    print(f"ratio wharfie-export / curl-queues ({sys.argv[3]} queues): {res['wharfie-export'] / res['curl-queues']:.3f}")
print(f"ratio wharfie-publish / confirm-reference: {res['wharfie-publish'] / res['confirm-reference']:.3f}")
print(f"ratio amqp-publish / confirm-reference: {res['amqp-publish'] / res['confirm-reference']:.3f}")
print(f"ratio wharfie-version / vaultine-version: {res['wharfie-version'] / res['vaultine-version']:.3f}"
      f" (difference {(res['wharfie-version'] - res['vaultine-version']) * 1000:+.3f} ms)")
PY
