#!/bin/bash
# snmpd pass responder for the system group of a printer being updated:
# answers sysDescr.0 with the text of a file the test rewrites (so the
# version the printer reports can change once the firmware has arrived).
#
#   sysdescr-pass.sh DESCR-FILE -g|-n|-s OID ...
set -u
descr_file=$1
command=${2:-}
oid=${3:-}
sysdescr=.1.3.6.1.2.1.1.1.0
answer() { printf '%s\nstring\n%s\n' "$sysdescr" "$(head -n 1 "$descr_file")"; }
case $command in
  -g) [ "$oid" = "$sysdescr" ] && answer ;;
  -n) case $oid in .1.3.6.1.2.1.1 | .1.3.6.1.2.1.1.1 | .1.3.6.1.2.1 | .1.3.6.1.2 | .1.3.6.1 | .1.3.6 | .1.3 | .1) answer ;; esac ;;
  -s) echo not-writable ;;
esac
exit 0
