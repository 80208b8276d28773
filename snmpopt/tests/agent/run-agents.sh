#!/bin/bash
# Runs a test program among real SNMP agents (Debian's snmpd) in network
# namespaces made for this run, then takes everything down again.
#
#   run-agents.sh TEST-PROGRAM [ARGUMENTS...]
#
# The program runs in the namespace "client", which has its own loopback and
# a bridge 198.51.100.1/24; three more namespaces hang on the bridge. Nothing
# leaves the namespaces.
#
#   agent     where                          answers as
#   printer   client, 127.0.0.1 and .1       the sample model (printer-a.mib)
#   second    198.51.100.2                   a second printer of the model
#   other     198.51.100.3, "kemaro-private"  another model (other-model.mib)
#   edge      198.51.100.4                   another enterprise, long tables
#   bare      198.51.100.5, "kemaro-bare"    the model with less fitted (printer-c.mib)
#
# Exits 77 (skipped) when namespaces cannot be made (not root, no ip).
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 TEST-PROGRAM [ARGUMENTS...]" >&2; exit 2; }

command -v ip >/dev/null && command -v snmpd >/dev/null || { echo "SKIP: ip or snmpd missing"; exit 77; }
run="kemaro-snmp-$$-$RANDOM"
client="$run-client"
if ! ip netns add "$client" 2>/dev/null; then
  echo "SKIP: cannot create network namespaces (needs root)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/$run-XXXXXX")
namespaces=("$client")
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  [ -n "${KEMARO_KEEP_AGENT_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "run-agents: $*" >&2; exit 1; }

# ---- network --------------------------------------------------------------
ip -n "$client" link set lo up || fail "loopback"
ip -n "$client" link add br0 type bridge || fail "bridge"
ip -n "$client" addr add 198.51.100.1/24 dev br0
ip -n "$client" link set br0 up
# The limited broadcast goes out on the bridge (and is looped back locally).
ip -n "$client" route add 255.255.255.255/32 dev br0

peer() {  # name address
  local ns="$run-$1"
  ip netns add "$ns" || fail "namespace $ns"
  namespaces+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$client" link add "v-$1" type veth peer name eth0 netns "$ns" || fail "veth $1"
  ip -n "$client" link set "v-$1" master br0
  ip -n "$client" link set "v-$1" up
  ip -n "$ns" addr add "$2/24" dev eth0
  ip -n "$ns" link set eth0 up
}

# ---- agents ---------------------------------------------------------------
# snmpd's own host resources modules stay out, so that the responder answers
# hrMemorySize and the host tables from the data file.
host_modules=hr_system,hrh_storage,hr_device,hr_other,hr_proc,hr_network,hr_print,hr_disk,hr_partition,hrh_filesys,hrSWRunTable,hrSWInstalledTable,hrSWRunPerfTable

agent() {  # name namespace data community...
  local name=$1 ns=$2 data=$3
  shift 3
  local dir="$work/$name"
  mkdir -p "$dir"
  local object_id name_value
  object_id=$(awk '$1 == "1.3.6.1.2.1.1.2.0" { print $3 }' "$data")
  name_value=$(awk '$1 == "1.3.6.1.2.1.1.5.0" { $1 = $2 = ""; sub(/^ +/, ""); print }' "$data")
  {
    echo "agentaddress udp:161"
    for community in "$@"; do echo "rocommunity $community default"; done
    echo "sysObjectID .$object_id"
    echo "sysName $name_value"
    echo "sysLocation kemaro test $name"
    for tree in .1.3.6.1.2.1.25 .1.3.6.1.2.1.43 .1.3.6.1.4.1.55317; do
      echo "pass_persist $tree $here/mib-data.sh $data"
    done
  } > "$dir/snmpd.conf"
  MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$dir" \
    ip netns exec "$ns" snmpd -f -C -c "$dir/snmpd.conf" -Lf "$dir/snmpd.log" -p "$dir/snmpd.pid" \
      -I "-$host_modules" &
  pids+=($!)
}

wait_for_agents() {
  local ns deadline=$((SECONDS + 20))
  for ns in "${namespaces[@]}"; do
    until ip netns exec "$ns" ss -Hlun 'sport = :161' | grep -q .; do
      [ $SECONDS -lt $deadline ] || fail "snmpd in $ns did not start (see $work)"
      sleep 0.1
    done
  done
}

peer second 198.51.100.2
peer other 198.51.100.3
peer edge 198.51.100.4
peer bare 198.51.100.5
"$here/edge-data.sh" > "$work/edge.mib" || fail "edge data"

agent printer "$client" "$here/printer-a.mib" public
agent second "$run-second" "$here/printer-b.mib" public
agent other "$run-other" "$here/other-model.mib" kemaro-private
agent edge "$run-edge" "$work/edge.mib" public
agent bare "$run-bare" "$here/printer-c.mib" kemaro-bare
wait_for_agents

# ---- the test program -------------------------------------------------------
export KEMARO_SNMP_AGENTS=1
export KEMARO_SNMP_EDGE_DATA="$work/edge.mib"
ip netns exec "$client" "$@"
