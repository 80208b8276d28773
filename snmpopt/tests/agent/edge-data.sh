#!/bin/bash
# Writes the objects of the edge agent: a device of another enterprise with
# more rows than the option object keeps (60 devices, 22 input trays, 25
# output bins), a RAM disk among three storages, duplex among the media
# paths, a text longer than its field, and no NetWare object.
set -eu
echo "1.3.6.1.2.1.1.2.0 objectid 1.3.6.1.4.1.9999.1.1"
echo "1.3.6.1.2.1.1.5.0 string EDGE-AGENT"
echo "1.3.6.1.2.1.25.2.2.0 integer 131071"
for i in 1 2 3; do echo "1.3.6.1.2.1.25.2.3.1.1.$i integer $i"; done
for i in $(seq 1 60); do echo "1.3.6.1.2.1.25.3.2.1.1.$i integer $i"; done
for i in $(seq 1 60); do
  if [ "$i" = 2 ]; then
    echo "1.3.6.1.2.1.25.3.2.1.3.2 string $(printf 'R%.0s' $(seq 1 80))"
  else
    echo "1.3.6.1.2.1.25.3.2.1.3.$i string Device $i"
  fi
done
for i in $(seq 1 60); do echo "1.3.6.1.2.1.25.3.2.1.5.$i integer 2"; done
# 22 trays: type 4 except the last (sheet feed manual), names only
for i in $(seq 1 22); do echo "1.3.6.1.2.1.43.8.2.1.2.1.$i integer $([ "$i" = 22 ] && echo 5 || echo 4)"; done
for i in $(seq 1 22); do echo "1.3.6.1.2.1.43.8.2.1.13.1.$i string Edge tray $i"; done
for i in $(seq 1 25); do echo "1.3.6.1.2.1.43.9.2.1.2.1.$i integer 3"; done
for i in $(seq 1 25); do echo "1.3.6.1.2.1.43.9.2.1.24.1.$i integer 4"; done
echo "1.3.6.1.2.1.43.13.4.1.9.1.1 integer 5"
echo "1.3.6.1.2.1.43.13.4.1.9.1.2 integer 3"
