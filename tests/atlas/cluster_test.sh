#!/usr/bin/env bash
# The atlas and a spectrum spread over processes as on a cluster, merged, and
# compared with a single run byte for byte:
#   cluster_test.sh parallel CLI   GNU parallel, one shard per job slot
#   cluster_test.sh slurm CLI      a real single-node Slurm cluster, started here
#                                  from a scratch folder, running a job array
# Every daemon it starts is stopped by its process id when it ends.
set -euo pipefail
mode=$1
cli=$(readlink -f "$2")
shards=3
grid="--b 0.5:1:0.25 --rr 1:3:1"
settings="--ics 16 --bounces 2000"

dir=$(mktemp -d /tmp/vellacor-cluster.XXXXXX)
# munged wants its socket's folder open to all.
chmod 755 "$dir"
stop_daemons() {
  for name in slurmd slurmctld munged; do
    local pidfile=$dir/$name.pid
    [ -s "$pidfile" ] || continue
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap stop_daemons EXIT

"$cli" atlas $grid $settings --jobs 1 --out "$dir/single.csv"
levels="--b 0.6 --rr 1.8 --kmin 0 --kmax 20"
"$cli" spectrum $levels --jobs 1 --csv "$dir/levels-single.csv" 2>/dev/null

merge_and_compare() {
  local files=()
  for i in $(seq 0 $((shards - 1))); do files+=("$dir/shard$i.csv"); done
  "$cli" atlas --merge "$dir/merged.csv" "${files[@]}" $grid
  if ! cmp "$dir/single.csv" "$dir/merged.csv"; then
    echo "the merged shards differ from the single run" >&2
    diff "$dir/single.csv" "$dir/merged.csv" >&2 || true
    exit 1
  fi
  echo "$mode: $shards shards merged, identical to the single run"
  files=()
  for i in $(seq 0 $((shards - 1))); do files+=("$dir/levels$i.csv"); done
  "$cli" spectrum --b 0.6 --rr 1.8 --merge "$dir/levels-merged.csv" "${files[@]}"
  if ! cmp "$dir/levels-single.csv" "$dir/levels-merged.csv"; then
    echo "the spectrum's merged parts differ from the single run" >&2
    exit 1
  fi
  echo "$mode: $shards parts of a spectrum merged, identical to the single run"
}

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'
}

case "$mode" in
parallel)
  parallel --halt now,fail=1 --jobs 2 \
    "'$cli' atlas $grid $settings --jobs 1 --shard {}/$shards --out '$dir/shard{}.csv'" ::: $(seq 0 $((shards - 1)))
  parallel --halt now,fail=1 --jobs 2 \
    "'$cli' spectrum $levels --jobs 1 --shard {}/$shards --csv '$dir/levels{}.csv' 2>/dev/null" ::: $(seq 0 $((shards - 1)))
  merge_and_compare
  ;;
slurm)
  host=$(hostname -s)
  dd if=/dev/urandom of="$dir/munge.key" bs=1024 count=1 status=none
  chmod 400 "$dir/munge.key"
  munged --key-file="$dir/munge.key" --socket="$dir/munge.socket" --pid-file="$dir/munged.pid" \
    --log-file="$dir/munge.log" --seed-file="$dir/munge.seed"
  mkdir -p "$dir/state" "$dir/spool"
  cat > "$dir/slurm.conf" <<CONF
ClusterName=vellacortest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
MpiDefault=none
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=atlas Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$dir/slurm.conf
  slurmctld -f "$SLURM_CONF"
  slurmd -f "$SLURM_CONF"
  for _ in $(seq 150); do
    sinfo -h -o %T 2>/dev/null | grep -q idle && break
    sleep 0.2
  done
  if ! sinfo -h -o %T | grep -q idle; then
    echo "the Slurm node did not come up:" >&2
    sinfo >&2 || true
    tail -n 20 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 || true
    exit 1
  fi
  cat > "$dir/job.sh" <<JOB
#!/bin/sh
exec '$cli' atlas $grid $settings --jobs 1 --shard \${SLURM_ARRAY_TASK_ID}/$shards --out '$dir/shard'\${SLURM_ARRAY_TASK_ID}.csv
JOB
  sbatch --array=0-$((shards - 1)) --wait --chdir="$dir" -o "$dir/job-%a.log" "$dir/job.sh" >/dev/null
  cat > "$dir/levels.sh" <<JOB
#!/bin/sh
exec '$cli' spectrum $levels --jobs 1 --shard \${SLURM_ARRAY_TASK_ID}/$shards --csv '$dir/levels'\${SLURM_ARRAY_TASK_ID}.csv
JOB
  sbatch --array=0-$((shards - 1)) --wait --chdir="$dir" -o "$dir/levels-%a.log" "$dir/levels.sh" >/dev/null
  merge_and_compare
  ;;
*)
  echo "usage: $0 parallel|slurm CLI" >&2
  exit 2
  ;;
esac
