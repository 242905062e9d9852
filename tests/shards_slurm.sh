#!/usr/bin/env bash
# The Slurm recipe of the README, read from README.md and run as printed on
# a one-node Slurm cluster started here: munged, slurmctld and slurmd with a
# configuration of their own in WORKDIR, on ports of their own, stopped by
# their process ids at the end. The job array runs the study in shards, the
# merge job follows it, and every file of the merged folder is compared with
# the same run made by one process. Then a shard is lost: the merge names its
# range, the README's line runs it again, and the merge is complete.
#
#   shards_slurm.sh GRIDELLE WORKDIR
#
# Installs Debian's munge and slurm-wlm when they are missing (as root).
# Exit status 0 when every file is the same, 1 when one differs or a step
# fails or times out, 77 when the daemons cannot be started here.
set -euo pipefail
gridelle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
source "$(dirname "${BASH_SOURCE[0]}")/shards_recipe_lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "not run as root: munged, slurmctld and slurmd cannot be started here"
  exit 77
fi
missing() {
  for t in munged slurmctld slurmd sbatch squeue sinfo; do
    command -v "$t" >/dev/null 2>&1 || [ -x "/usr/sbin/$t" ] || return 0
  done
  return 1
}
if missing && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq munge slurm-wlm >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq munge slurm-wlm >/dev/null 2>&1; } || true
fi
if missing; then
  echo "munge or slurm-wlm is not installed and cannot be installed here"
  exit 77
fi
export PATH="$PATH:/usr/sbin"

rm -rf "$work"
mkdir -p "$work"/{munge,socket,state,spool,log,study}
work="$(cd "$work" && pwd)"
chmod 700 "$work/munge"
chmod 755 "$work/socket"

pids=()
stop_daemons() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop_daemons EXIT
# logs DAEMON...: the end of each daemon's log, when something went wrong.
logs() {
  local f
  for f in "$@"; do echo "--- $f"; tail -n 20 "$work/log/$f" 2>/dev/null || true; done
}
# within SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
within() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# munged, with a key and a socket of its own.
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$work/munge/munge.key"
socket="$work/socket/munge.socket"
munged --foreground --force --socket="$socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/log/munged.log" >>"$work/log/munged.log" 2>&1 &
pids+=($!)
if ! within 10 test -S "$socket"; then
  echo "munged cannot be started here"
  logs munged.log
  exit 77
fi

# Two ports nobody listens on.
port_free() { ! (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + $$ % 20000))
until port_free "$port" && port_free $((port + 1)); do port=$((port + 2)); done
cpus=$(nproc)
[ "$cpus" -le 8 ] || cpus=8
cat >"$work/slurm.conf" <<EOF
ClusterName=gridelletest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MinJobAge=600
NodeName=gridellenode NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=gridellenode Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$work/slurm.conf"
slurmctld -D -f "$SLURM_CONF" >>"$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N gridellenode >>"$work/log/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -n gridellenode -o %t 2>/dev/null)" = idle ]; }
running() { local p; for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || return 1; done; }
if ! within 30 node_idle; then
  if ! running; then
    echo "slurmctld or slurmd cannot be started here"
    logs slurmctld.out slurmd.out
    exit 77
  fi
  echo "the node of the test cluster never became idle"
  sinfo -N -l || true
  logs slurmctld.log slurmd.log
  exit 1
fi

status=0
cd "$work/study"
write_study .
run_single "$gridelle" .
readme_block "shards.sh: runs one shard" >shards.sh
readme_block "sbatch --parsable --array" >submit.sh
readme_block "for r in 41-50 81-85" | sed 's/for r in 41-50 81-85;/for r in 5-5 9-9;/' >again.sh
grep -q "for r in 5-5 9-9;" again.sh || { echo "the README's line to run shards again has other ranges"; exit 1; }
export GRIDELLE="$gridelle"
echo "== submit.sh"
cat submit.sh
sh submit.sh >submit.out 2>&1 || { echo "the submission failed:"; cat submit.out; exit 1; }
merge_job=$(tail -n 1 submit.out)
no_jobs() { [ -z "$(squeue -h 2>/dev/null)" ]; }
if ! within 90 no_jobs; then
  echo "the jobs did not end within 90 s:"
  squeue || true
  logs slurmctld.log slurmd.log
  exit 1
fi
compare single out
grep -q "^Merged 12 shards: data sets 1 to 12 of recipe_" "slurm-$merge_job.out" ||
  { echo "the merge job did not say what it did:"; cat "slurm-$merge_job.out" || true; status=1; }
# The tasks beyond Run_Number have nothing to run.
[ "$(grep -l "no data set left" slurm-*_*.out | wc -l)" = 28 ] ||
  { echo "the 28 tasks beyond the data sets did not end at once:"; head slurm-*_*.out; status=1; }
# Parallel_Threads=0 takes the CPUs Slurm gives a task.
grep -q "at most 1 worker thread, as SLURM_CPUS_PER_TASK=1 gives this job 1 CPU" shard_5-5/console.txt ||
  { echo "the shard did not keep to the CPUs of its task:"; cat shard_5-5/console.txt; status=1; }

# Two lost shards: the merge names their ranges, the README's lines run them
# again and merge after them.
rm -rf shard_5-5 shard_9-9 out
if "$GRIDELLE" --merge out shard_* >merge.out 2>&1; then
  echo "the merge went on without data sets 5 and 9"
  status=1
fi
grep -q "own: 5-5 9-9$" merge.out || { echo "the merge did not name the ranges to run again:"; cat merge.out; status=1; }
# A shard refused by the program: its error reaches the job's log, and its
# folder, left without a record, is left out of the merge.
refused_job=$(sbatch --parsable shards.sh 13-14)
echo "== again.sh"
cat again.sh
sh again.sh >again.out 2>&1 || { echo "the submission failed:"; cat again.out; exit 1; }
merge_job=$(tail -n 1 again.out)
if ! within 60 no_jobs; then
  echo "the shards run again did not end within 60 s"
  exit 1
fi
grep -q "^Merged 12 shards: data sets 1 to 12 of recipe_" "slurm-$merge_job.out" ||
  { echo "the second merge job did not say what it did:"; cat "slurm-$merge_job.out" || true; status=1; }
grep -q "^(!) --data-sets=13-14 goes beyond Run_Number=12" "slurm-$refused_job.out" ||
  { echo "the refusal of a shard is not in its job's log:"; cat "slurm-$refused_job.out" || true; status=1; }
compare single out
[ "$status" = 0 ] && echo "every file of the shards merged on the Slurm cluster is the same as in the single run"
exit "$status"
