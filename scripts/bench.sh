#!/usr/bin/env bash
# Measures the encoder on photographs, beside FFmpeg's studio encoders on the same pictures, and
# prints the tables. All of it takes about ten minutes and wants an otherwise idle machine.
#
#   scripts/bench.sh [WORKERS [PART...]]    8 workers by default; all parts by default:
#     peers    against FFmpeg's encoders, one worker and the speed tiers
#     formats  every format against its own picture rate
#     pool     one worker alone; the workers against as many separate one-worker encoders; the
#              workers beside as many busy processes; the time of each phase
#
# The pool part uses the processors of BENCH_CPUS (a list for taskset; by default the first WORKERS
# of those that the script may use), one for each worker. BENCH_BINARY names another build of the
# benchmark to measure, such as that of an older commit; by default the script builds its own.
source "$(dirname "$0")/common.sh"

workers=${1:-8}
parts=("${@:2}")
((${#parts[@]} > 0)) || parts=(peers formats pool)
scratch=$(mktemp -d)
# The busy processes, which a subshell may start, and the script ends however it ends.
busy=$scratch/busy-processes
stop_busy() {
  [[ -s $busy ]] || return 0
  xargs kill <"$busy" 2>/dev/null || true
  : >"$busy"
}
trap 'stop_busy; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM HUP
pictures=
bench=${BENCH_BINARY:-$root/build-bench/bench/mp4enc_bench}

# prepare SIZE PIXEL-FORMAT: scales the photographs into $pictures, once for each size and format.
prepare() {
  pictures=$scratch/$1-$2.raw
  [[ -e $pictures ]] && return
  local photograph
  for photograph in "${photographs[@]}"; do
    ffmpeg -nostdin -v error -i "$photograph" -vf "scale=$1:flags=lanczos" -pix_fmt "$2" \
      -f rawvideo -
  done >"$pictures"
}

# measure SECONDS OPTION...: a line for each case, with its name, its pictures a second, the
# format's own rate, the part of the bit budget used, the resident MiB and their growth.
measure() {
  "$bench" --input="$pictures" --workers="$workers" \
    --benchmark_min_time="$1" --benchmark_format=csv "${@:2}" 2>"$scratch/log" |
    tr -d '"' | awk -F, '
      $1 == "name" { for (i = 1; i <= NF; ++i) at[$i] = i; next }
      { print $1, $at["pictures"], $at["own_rate"], $at["budget_used"], $at["resident_MiB"],
              $at["growth_MiB"] }' ||
    fail "$(cat "$scratch/log")"
}

ours() { measure 2 "$@" | cut -d' ' -f2; }

# theirs PASSES ENCODER-OPTION...: pictures a second. The loop filter holds the pictures in memory.
theirs() {
  ffmpeg -nostdin -benchmark -nostats -f rawvideo -pix_fmt yuv422p10le -s 1920x1080 -i "$pictures" \
    -vf "loop=loop=$(($1 - 1)):size=${#photographs[@]}" -threads "$workers" -c:v "${@:2}" \
    -f null - 2>&1 |
    awk -F'rtime=' -v count=$(($1 * ${#photographs[@]})) 'NF > 1 { print count / $2 }'
}

# median COMMAND...: of three runs.
median() { for _ in 1 2 3; do "$@"; done | sort -g | sed -n 2p; }

compare() {
  awk -v what="$1" -v a="$2" -v peer="$3" -v b="$4" \
    'BEGIN { printf "| %s | %.1f | %s | %.1f | %.2f |\n", what, a, peer, b, a / b }'
}

peers_and_tiers() {
  prepare 1920x1080 yuv422p10le
  local code201 code101
  code201=$(median ours --code=201)
  code101=$(median ours --code=101)
  echo "| 1080p 4:2:2 10-bit, $workers threads | pictures/s | against | pictures/s | ratio |"
  echo '|---|--:|---|--:|--:|'
  compare 'code 201' "$code201" 'prores_aw -profile:v 3' \
    "$(median theirs 100 prores_aw -profile:v 3)"
  compare 'code 101' "$code101" 'dnxhd -profile:v dnxhr_hqx' \
    "$(median theirs 25 dnxhd -profile:v dnxhr_hqx)"
  compare 'code 101' "$code101" '1 worker' "$(median ours --code=101 --workers=1)"
  compare 'code 101, pattern mode' "$(median ours --code=101 --flags=8)" 'tape class' "$code101"
  local tier
  for tier in 3:Fast 4:Faster 5:Fastest; do
    compare "code 101, ${tier#*:} tier" "$(median ours --code=101 --variant="${tier%:*}")" \
      'tape class' "$code101"
  done
}

# formats SIZE PIXEL-FORMAT CODE...
formats() {
  prepare "$1" "$2"
  local IFS=,
  measure 0.5 --code="${*:3}" | awk '{
    split($1, name, "[:/]")
    printf "| %s | %.1f | %.2f | %.2f | %.0f %% | %.1f | %.1f |\n",
           name[3], $2, $3, $2 / $3, 100 * $4, $5, $6 }'
}

every_format() {
  echo '| code | pictures/s | own rate | ratio | budget used | resident MiB | growth MiB |'
  echo '|--:|--:|--:|--:|--:|--:|--:|'
  formats 1280x720 yuv422p10le 108 109 208 209
  formats 1920x1080 yuv422p10le {100..107} 111 112 {200..207} 400 401
  formats 1920x1080 gbrp10le {300..307} {500..509} {611..613}
  formats 1920x1080 gbrp12le {1000..1007} {1111..1113}
  formats 2048x1080 gbrp10le {700..702} {800..802}
  formats 2048x1080 gbrp12le {1200..1202} {1300..1302}
  formats 2048x1556 gbrp10le {900..902}
}

# expand LIST: the processors of a taskset list such as 0-3,8, one a line.
expand() {
  local range IFS=,
  for range in $1; do seq "${range%-*}" "${range#*-}"; done
}

# rate PROCESSORS OPTION...: the pictures a second of one run of the benchmark on the processors.
rate() {
  local log=$scratch/log.$BASHPID
  taskset -c "$1" "$bench" --input="$pictures" --benchmark_min_time=2 --benchmark_format=csv \
    "${@:2}" 2>"$log" | tr -d '"' |
    awk -F, '$1 == "name" { for (i = 1; i <= NF; ++i) at[$i] = i; next } { print $at["pictures"] }' ||
    fail "$(cat "$log")"
}

# pool CODE: the workers together on the processors.
pool() { rate "$cpu_list" --code="$1" --workers="$workers"; }

# separate CODE: the sum of as many one-worker encoders, each on one of the processors.
separate() {
  local cpu pids=()
  for cpu in "${cpus[@]}"; do
    rate "$cpu" --code="$1" --workers=1 >"$scratch/separate.$cpu" &
    pids+=($!)
  done
  for cpu in "${pids[@]}"; do wait "$cpu"; done
  cat "$scratch/separate."* | awk '{ sum += $1 } END { print sum }'
  rm "$scratch/separate."*
}

# beside_busy CODE: the workers while as many busy processes share their processors.
beside_busy() {
  for _ in "${cpus[@]}"; do
    taskset -c "$cpu_list" sh -c 'while :; do :; done' &
    echo $! >>"$busy"
  done
  pool "$1"
  stop_busy
}

# interleaved A B ARGUMENT...: the medians of three runs of each, A and B in turn, a line each.
interleaved() {
  local a=() b=()
  for _ in 1 2 3; do
    a+=("$("$1" "${@:3}")")
    b+=("$("$2" "${@:3}")")
  done
  printf '%s\n' "${a[@]}" | sort -g | sed -n 2p
  printf '%s\n' "${b[@]}" | sort -g | sed -n 2p
}

# phases CODE: the time of each phase in a picture, and of the wait that ends it, on each worker.
phases() {
  taskset -c "$cpu_list" "$bench" --input="$pictures" --benchmark_min_time=2 --code="$1" \
    --workers="$workers" --benchmark_format=json --phase_times 2>"$scratch/log" >"$scratch/json" ||
    fail "$(cat "$scratch/log")"
  # The counters are "phase NN: NAME: work" and "...: wait", in the order of the phases.
  awk -v code="$1" '
    /"phase [0-9]+: / {
      split($0, part, "\""); split(part[2], key, ": "); value = $NF; sub(",", "", value)
      if (!(key[2] in seen)) { seen[key[2]] = 1; order[++count] = key[2] }
      ms[key[3], key[2]] = value
    }
    END {
      for (i = 1; i <= count; ++i) {
        work += ms["work", order[i]]; wait += ms["wait", order[i]]
      }
      for (i = 1; i <= count; ++i) {
        printf "| %s | %s | %.2f | %.2f |\n", code, order[i], ms["work", order[i]], ms["wait", order[i]]
      }
      printf "| %s | all, waits %.1f %% | %.2f | %.2f |\n", code, 100 * wait / (work + wait), work, wait
    }' "$scratch/json"
}

# for_each_case COMMAND CODE:SIZE:PIXEL-FORMAT...: COMMAND CODE for each, with its pictures prepared.
for_each_case() {
  local all code size format
  for all in "${@:2}"; do
    IFS=: read -r code size format <<<"$all"
    prepare "$size" "$format"
    "$1" "$code"
  done
}

one_worker() { printf '| %s | %.1f |\n' "$1" "$(median rate "${cpus[0]}" --code="$1" --workers=1)"; }

# pool_ratios CODE: the workers against as many separate encoders, and beside as many busy processes.
pool_ratios() {
  local rates
  mapfile -t rates < <(interleaved pool separate "$1")
  compare "code $1" "${rates[0]}" "$workers separate 1-worker encoders" "${rates[1]}"
  mapfile -t rates < <(interleaved pool beside_busy "$1")
  compare "code $1, beside $workers busy processes" "${rates[1]}" 'without them' "${rates[0]}"
}

pool_figures() {
  local cpu_list=${BENCH_CPUS:-} cpus
  if [[ -z $cpu_list ]]; then
    mapfile -t cpus < <(expand "$(awk '$1 == "Cpus_allowed_list:" { print $2 }' /proc/self/status)")
    ((${#cpus[@]} >= workers)) || fail "$workers workers need as many processors"
    cpus=("${cpus[@]:0:workers}")
    cpu_list=$(IFS=,; echo "${cpus[*]}")
  else
    mapfile -t cpus < <(expand "$cpu_list")
    ((${#cpus[@]} == workers)) || fail "BENCH_CPUS=$cpu_list holds ${#cpus[@]} processors, not $workers"
  fi
  echo "| code | 1 worker on processor ${cpus[0]}, pictures/s |"
  echo '|--:|--:|'
  for_each_case one_worker 101:1920x1080:yuv422p10le 1113:1920x1080:gbrp12le 1201:2048x1080:gbrp12le
  echo
  echo "| processors $cpu_list | $workers workers, pictures/s | against | pictures/s | ratio |"
  echo '|---|--:|---|--:|--:|'
  for_each_case pool_ratios 101:1920x1080:yuv422p10le 1201:2048x1080:gbrp12le
  [[ -z ${BENCH_BINARY:-} ]] || return 0
  echo
  echo "| code | phase, ending with a wait | work ms a picture | wait ms a picture |"
  echo '|--:|---|--:|--:|'
  for_each_case phases 101:1920x1080:yuv422p10le 1201:2048x1080:gbrp12le
}

install_packages "${build_packages[@]}" libbenchmark-dev ffmpeg mate-backgrounds >&2
photographs=(/usr/share/backgrounds/mate/nature/*.jpg)
if [[ -z ${BENCH_BINARY:-} ]]; then
  configure_and_build build-bench -DMP4ENC_BUILD_BENCHMARK=ON -DMP4ENC_PHASE_TIMES=ON >&2
fi
for part in "${parts[@]}"; do
  case $part in
    peers) peers_and_tiers ;;
    formats) every_format ;;
    pool) pool_figures ;;
    *) fail "no part is called $part" ;;
  esac
  echo
done
