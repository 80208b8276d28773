#!/bin/bash
# snmpd pass_persist responder for the system group of a printer being
# updated: answers sysDescr.0 with the first line of a file the test
# rewrites, read anew for every request (so the version the printer reports
# changes once the firmware has arrived). snmpd caches the output of plain
# "pass" scripts for 30 s, which the tests' moved clock would not see.
#
#   sysdescr-pass.sh DESCR-FILE    (requests on standard input)
set -u
descr_file=$1
sysdescr=.1.3.6.1.2.1.1.1.0
answer() { printf '%s\nstring\n%s\n' "$sysdescr" "$(head -n 1 "$descr_file")"; }
while read -r command; do
  case $command in
    PING) echo PONG ;;
    get)
      read -r oid || exit 0
      if [ "$oid" = "$sysdescr" ]; then answer; else echo NONE; fi ;;
    getnext)
      read -r oid || exit 0
      case $oid in
        .1.3.6.1.2.1.1 | .1.3.6.1.2.1.1.1 | .1.3.6.1.2.1 | .1.3.6.1.2 | .1.3.6.1 | .1.3.6 | .1.3 | .1) answer ;;
        *) echo NONE ;;
      esac ;;
    set)
      read -r _ || exit 0
      read -r _ || exit 0
      echo not-writable ;;
    *) echo NONE ;;
  esac
done
