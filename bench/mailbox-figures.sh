#!/bin/bash
# Mailbox figures side by side in one run: messages per second from process to process, one
# committed send, and a receiver taking a committed backlog, beside the plain pwrite + fdatasync
# loop and the floor (the bare system calls of a send and of a taken record) in the same
# folder, on disk and on tmpfs, then the same pinned to two cores; the cost of a poll that finds
# nothing new; and the system calls per message of a sending zbsh (strace -c -f, startup
# subtracted) and of the benchmark's receiver taking a backlog.
# Usage: bench/mailbox-figures.sh [BENCH_BUILD_DIR] [DISK_FOLDER]
#   BENCH_BUILD_DIR  the `make bench` build (default build-bench)
#   DISK_FOLDER      a folder on a real disk (default: a new one under the build folder)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
bench=$build/bin/bench_sharedfile
[ -x "$bench" ] || bench=$build/bench/bench_sharedfile
zbsh=$build/bin/zbsh
disk=${2:-$(mktemp -d "$build/mailbox-disk.XXXXXX")}
shm=$(mktemp -d /dev/shm/mailbox.XXXXXX)
trap 'rm -rf "$shm"; [ -n "${2:-}" ] || rm -rf "$disk"' EXIT
filter='BM_PlainWriteAndFlush|BM_FloorSend|BM_FloorTake|BM_FloorDelivered|BM_SendOneCommittedMessage|BM_ReceiveCommittedBacklog|BM_DeliveredAcrossProcesses|BM_PollNothingNew'
# Repetitions of the benchmarks are interleaved at random, so that a disk or a machine
# that is busier at one moment than at another weighs on all of them alike.
run() {  # label, folder, [taskset prefix...]
  local label=$1 folder=$2 out; shift 2
  echo "== $label ($folder)"
  out=$(ZB_BENCH_DIR=$folder "$@" "$bench" --benchmark_filter="$filter" --benchmark_repetitions=9 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    2>/dev/null | grep -E "_median|^Benchmark")
  echo "$out"
  echo "$out" | awk '
    function rate(line) { match(line, /items_per_second=[0-9.]+[kM]?/); v = substr(line, RSTART + 17, RLENGTH - 17);
      m = 1; if (v ~ /k$/) m = 1e3; if (v ~ /M$/) m = 1e6; return v * m }
    /BM_PlainWriteAndFlush.*_median/ { plain = rate($0) }
    /BM_DeliveredAcrossProcesses.*_median/ { delivered = rate($0) }
    /BM_SendOneCommittedMessage.*_median/ { send = rate($0) }
    /BM_ReceiveCommittedBacklog.*_median/ { taken = rate($0) }
    /BM_FloorSend.*_median/ { fsend = rate($0) }
    /BM_FloorTake.*_median/ { ftake = rate($0) }
    /BM_FloorDelivered.*_median/ { fdelivered = rate($0) }
    END { if (plain > 0) {
      printf "ratio to the plain loop: delivered %.3f, one send %.3f, receiver alone %.3f\n", delivered / plain, send / plain, taken / plain
      printf "floor (bare calls of the sequence) to the plain loop: delivered %.3f, send %.3f, take %.3f\n", fdelivered / plain, fsend / plain, ftake / plain
      if (fdelivered > 0 && fsend > 0 && ftake > 0) printf "mailbox to the floor: delivered %.3f, one send %.3f, receiver alone %.3f\n", delivered / fdelivered, send / fsend, taken / ftake } }'
}
run "disk" "$(mktemp -d "$disk/run.XXXXXX")"
run "tmpfs" "$(mktemp -d "$shm/run.XXXXXX")"
run "disk, cores 0-1" "$(mktemp -d "$disk/run.XXXXXX")" taskset -c 0,1
run "tmpfs, cores 0-1" "$(mktemp -d "$shm/run.XXXXXX")" taskset -c 0,1

if command -v strace >/dev/null; then
  echo "== system calls per message (zbsh writer, 2000 minus 0 messages, tmpfs)"
  calls() {  # messages
    local f; f=$(mktemp -d "$shm/strace.XXXXXX")
    "$zbsh" "$here/tools/zbsh/examples/create-tables.zb" "$f" >/dev/null 2>&1
    strace -c -f -o "$f/count" "$zbsh" "$here/tests/sharedfile/writer.zb" "$f" 1 "$1" \
      >/dev/null 2>&1 </dev/null
    awk '/total$/ {print $4}' "$f/count"
  }
  base=$(calls 0); full=$(calls 2000)
  echo "sender: $(( (full - base) / 2000 )) system calls per message, 2 of them the script's console line (plain loop: 2, pwrite + fdatasync; floor: 5)"
  # The receiver of the benchmark taking a committed backlog of 1000 messages: its calls from
  # the sender's end (wait4) to the report (the first write to standard output).
  f=$(mktemp -d "$shm/strace.XXXXXX")
  ZB_BENCH_DIR=$f strace -o "$f/trace" "$bench" --benchmark_filter=BM_ReceiveCommittedBacklog \
    >/dev/null 2>&1 </dev/null
  awk '/^wait4\(/ {on = 1; next} on && /^write\(1,/ {exit} on && /^[a-z_0-9]+\(/ {n++}
    END {printf "receiver: %.1f system calls per message (floor: 5)\n", n / 1000}' "$f/trace"
else
  echo "strace is not installed: no system-call count"
fi
