#!/usr/bin/env bash
# scripts/cluster as a person uses it: up with two service nodes and a render-only node, status,
# both nodes answering a share link, a second up refused, down leaving no process and no folder.
#   cluster-script.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
export SNOWTROT_BUILD=$2
parent=$(mktemp -d "${TMPDIR:-/tmp}/snowtrot-cluster-test-XXXXXX")
chmod 755 "$parent" # the database may run as its own user, who must reach its folder
export SNOWTROT_CLUSTER_DIR=$parent/cluster
cluster() { bash "$source_dir/scripts/cluster" "$@"; }
cleanup() { cluster down > /dev/null 2>&1 || true; rm -rf "$parent"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

up=$(cluster up --service-nodes 2 --render-nodes 1) || fail "up failed: $up"
mapfile -t urls < <(sed -n 's#^  \(http://127\.0\.0\.1:[0-9]*\)$#\1#p' <<< "$up")
[ "${#urls[@]}" -eq 2 ] || fail "up printed ${#urls[@]} service URLs, not 2: $up"
settings="$SNOWTROT_CLUSTER_DIR/settings.json"
[ "$(stat -c %a "$settings")" = 600 ] || fail "settings.json holds the secret and is not the user's only"
grep -q "\"serviceHost\": \"${urls[0]#http://}\"" "$settings" || fail "settings.json does not name the first node"
grep -q "$(cat "$SNOWTROT_CLUSTER_DIR/secret")" <<< "$up" && fail "up printed the secret"

status=$(cluster status)
for name in service-1 service-2 render-1 swift-proxy memcached; do
  grep -q "  $name: running" <<< "$status" || fail "status does not show $name running: $status"
done
grep -q "STOPPED" <<< "$status" && fail "something stopped: $status"

# A make that does not exist: each node answers from the shared database with its own page.
for url in "${urls[@]}"; do
  code=$(curl -s -o /dev/null -w '%{http_code}' "$url/view/0123456789abcdef0123456789abcdef")
  [ "$code" = 404 ] || fail "$url answered $code for an unknown make, not 404"
done

cluster up > /dev/null 2>&1 && fail "a second up started while one is up"

pids=$(cat "$SNOWTROT_CLUSTER_DIR"/pids/*)
cluster down | grep -q "the cluster is down" || fail "down said nothing"
[ -e "$SNOWTROT_CLUSTER_DIR" ] && fail "down left $SNOWTROT_CLUSTER_DIR"
for pid in $pids; do kill -0 "$pid" 2>/dev/null && fail "process $pid still runs after down"; done
echo "the cluster came up, answered on both nodes and went down"
