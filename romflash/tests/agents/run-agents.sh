#!/bin/bash
# Runs the firmware update tool's discovery tests among real SNMP agents
# (Debian's snmpd) in network namespaces made for this run, then takes
# everything down again.
#
#   run-agents.sh TEST-PROGRAM [ARGUMENTS...]
#
# The program runs in the namespace "client": its own loopback and a bridge
# 198.51.100.1/24 on which the limited broadcast goes out; nothing leaves
# the namespaces.
#
#   agent     where                    sysDescr
#   local     client, 127.0.0.2        a printer of the configured model
#   first     198.51.100.2             a printer of the configured model
#   second    198.51.100.3             another model
#   update    client, 127.0.0.3        sysDescr from $KEMARO_ROMFLASH_UPDATE_DESCR,
#                                      a file the test rewrites (a printer
#                                      whose version changes when updated)
#
# Exits 77 (skipped) when namespaces cannot be made (not root, no ip).
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 TEST-PROGRAM [ARGUMENTS...]" >&2; exit 2; }
command -v ip >/dev/null && command -v snmpd >/dev/null || { echo "SKIP: ip or snmpd missing"; exit 77; }
run="kemaro-rf-$$-$RANDOM"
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

ip -n "$client" link set lo up || fail "loopback"
ip -n "$client" link add br0 type bridge || fail "bridge"
ip -n "$client" addr add 198.51.100.1/24 dev br0
ip -n "$client" link set br0 up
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
  # Answers to the limited broadcast go back over the bridge.
  ip -n "$ns" route add default dev eth0
}

agent() {  # name namespace address sysDescr
  local name=$1 ns=$2 address=$3 descr=$4
  local dir="$work/$name"
  mkdir -p "$dir"
  {
    echo "agentaddress udp:$address:161"
    echo "rocommunity public default"
    echo "sysDescr $descr"
    echo "sysLocation kemaro test $name"
  } > "$dir/snmpd.conf"
  MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$dir" \
    ip netns exec "$ns" snmpd -f -C -c "$dir/snmpd.conf" -Lf "$dir/snmpd.log" -p "$dir/snmpd.pid" &
  pids+=($!)
}

# An agent whose sysDescr comes from a file (snmpd's own system group left
# out, the pass responder answering it instead).
pass_agent() {  # name namespace address
  local name=$1 ns=$2 address=$3
  local dir="$work/$name"
  mkdir -p "$dir"
  echo "Vosk Laser Printer 4800qx (ESS 01.00.00,IOT 2.05,NIC 3.01)" > "$dir/descr"
  {
    echo "agentaddress udp:$address:161"
    echo "rocommunity public default"
    echo "pass_persist .1.3.6.1.2.1.1 /bin/bash $here/sysdescr-pass.sh $dir/descr"
  } > "$dir/snmpd.conf"
  MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$dir" \
    ip netns exec "$ns" snmpd -f -C -c "$dir/snmpd.conf" -Lf "$dir/snmpd.log" -p "$dir/snmpd.pid" -I -system_mib &
  pids+=($!)
}

wait_for() {  # namespace address
  local deadline=$((SECONDS + 20))
  until ip netns exec "$1" ss -Hlun "sport = :161" | grep -q "$2"; do
    [ $SECONDS -lt $deadline ] || fail "snmpd on $2 did not start (see $work)"
    sleep 0.1
  done
}

peer first 198.51.100.2
peer second 198.51.100.3
agent local "$client" 127.0.0.2 "Vosk Laser Printer 4800qx;ESS 01.10.02,IOT 2.05,NIC 3.01"
agent first "$run-first" 0.0.0.0 "Vosk Laser Printer 4800qx (ESS 01.20.00,IOT 2.06,NIC 3.02)"
agent second "$run-second" 0.0.0.0 "Other Printer 12;ESS 9.9"
pass_agent update "$client" 127.0.0.3
wait_for "$client" 127.0.0.2
wait_for "$client" 127.0.0.3
wait_for "$run-first" 0.0.0.0
wait_for "$run-second" 0.0.0.0

export KEMARO_ROMFLASH_AGENTS=1
export KEMARO_ROMFLASH_UPDATE_DESCR="$work/update/descr"
ip netns exec "$client" "$@"
