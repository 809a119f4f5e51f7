#!/usr/bin/env bash
# Measures the encoder on photographs, beside FFmpeg's studio encoders on the same pictures, and
# prints the tables. It takes about five minutes and wants an otherwise idle machine.
#
#   scripts/bench.sh [WORKERS]    8 by default
source "$(dirname "$0")/common.sh"

workers=${1:-8}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pictures=$scratch/pictures.raw

# prepare SIZE PIXEL-FORMAT: scales the photographs into $pictures.
prepare() {
  local photograph
  for photograph in "${photographs[@]}"; do
    ffmpeg -nostdin -v error -i "$photograph" -vf "scale=$1:flags=lanczos" -pix_fmt "$2" \
      -f rawvideo -
  done >"$pictures"
}

# measure SECONDS OPTION...: a line for each case, with its name, its pictures a second, the
# format's own rate, the part of the bit budget used, the resident MiB and their growth.
measure() {
  "$root/build-bench/bench/mp4enc_bench" --input="$pictures" --workers="$workers" \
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

install_packages "${build_packages[@]}" libbenchmark-dev ffmpeg mate-backgrounds >&2
photographs=(/usr/share/backgrounds/mate/nature/*.jpg)
configure_and_build build-bench -DMP4ENC_BUILD_BENCHMARK=ON >&2
peers_and_tiers
echo
every_format
