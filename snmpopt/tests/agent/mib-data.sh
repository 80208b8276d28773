#!/bin/bash
# snmpd pass_persist responder: answers get and getnext from a table of
# objects, one "OID TYPE VALUE" a line ("#" starts a comment).
set -u
export LC_ALL=C
data=$1

# An OID made comparable as text: every arc padded to ten digits.
sort_key() {
  local IFS=. arc
  REPLY=
  for arc in $1; do
    printf -v arc '%010d' "$((10#$arc))"
    REPLY+=$arc.
  done
}

rows=()
while read -r oid type value; do
  [[ -z $oid || $oid == \#* ]] && continue
  oid=${oid#.}
  sort_key "$oid"
  rows+=("$REPLY|$oid|$type|$value")
done < "$data"
mapfile -t rows < <(printf '%s\n' "${rows[@]}" | sort)

answer() {
  local row=$1 rest oid type value
  rest=${row#*|}; oid=${rest%%|*}; rest=${rest#*|}; type=${rest%%|*}; value=${rest#*|}
  printf '.%s\n%s\n%s\n' "$oid" "$type" "$value"
}

while read -r command; do
  case $command in
    PING) echo PONG ;;
    get|getnext)
      read -r oid || exit 0
      oid=${oid#.}
      sort_key "$oid"; want=$REPLY
      found=
      for row in "${rows[@]}"; do
        key=${row%%|*}
        if [[ $command == get ]]; then
          [[ $key == "$want" ]] && { found=$row; break; }
        elif [[ $key > $want ]]; then
          found=$row; break
        fi
      done
      if [[ -n $found ]]; then answer "$found"; else echo NONE; fi ;;
    set) read -r _; read -r _; echo not-writable ;;
    *) exit 0 ;;
  esac
done
