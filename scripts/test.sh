#!/usr/bin/env bash
# The one test command. Each stage installs what it misses and builds in a build*/ folder.
source "$(dirname "$0")/common.sh"
cd "$root"

stages=(format release example package baseline asan tsan)
usage="usage: scripts/test.sh [STAGE...]
  format    the sources are as clang-format leaves them
  release   all tests in the optimised build, a moment of the benchmark, and that no file built
            for an instruction set shares code with the others (the default)
  example   scripts/example.sh works
  package   the installed library: its exports, its soname, and the example built against it
  baseline  an emulated processor with SSE2 alone gives the same bytes as this one
  asan      the tests under AddressSanitizer and UndefinedBehaviorSanitizer, barrier waits checked
  tsan      the tests of threaded code under ThreadSanitizer, barrier waits checked
  all       all of these"

test_packages=("${build_packages[@]}" libgtest-dev libgmock-dev ffmpeg)
test_options=(-DMP4ENC_BUILD_TESTS=ON -DMP4ENC_WARNINGS_AS_ERRORS=ON)
ctest=(ctest --output-on-failure --no-tests=error --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}")

stage_format() {
  install_packages clang-format
  find include src tests bench examples \( -name '*.h' -o -name '*.cpp' \) \
    -exec clang-format --dry-run --Werror {} +
}

# A file compiled for an instruction set must define no inline function or template instance that
# other files define too: the linker keeps one copy for every caller, and it may be this file's.
check_instruction_set_files() {
  local source layer object shared
  for source in $(git ls-files 'src/*Ssse3.cpp' 'src/*Sse41.cpp'); do
    layer=${source#src/}
    layer=${layer%%/*}
    object=$1/src/$layer/CMakeFiles/mp4enc_$layer.dir/${source#src/"$layer"/}.o
    [[ -e $object ]] || fail "$object is missing"
    shared=$(nm --defined-only --demangle "$object" | awk '$2 ~ /^[WVu]$/')
    [[ -z $shared ]] || fail "$source defines code that other files share:
$shared"
  done
}

stage_release() {
  install_packages "${test_packages[@]}" libbenchmark-dev
  configure_and_build build-release "${test_options[@]}" -DMP4ENC_BUILD_BENCHMARK=ON
  check_instruction_set_files build-release
  build-release/bench/mp4enc_bench --benchmark_min_time=0.01 --code=208
  "${ctest[@]}" --test-dir build-release
}

stage_example() {
  scripts/example.sh
}

# The build that a user gets, which must do without the tools of the tests.
build_plain() {
  configure_and_build build-plain --no-warn-unused-cli \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
}

check_exports() {
  local class=quarn_ostel_zi4dov_encoder::CEncoderMP4_API exports
  # Members of the class, its virtual table and its type information count as the class.
  exports=$(nm --dynamic --defined-only --demangle "$1" | cut -d ' ' -f 3- |
    sed -E "s/^($class::.*|(vtable|typeinfo|typeinfo name) for $class)\$/$class/" | LC_ALL=C sort -u)
  diff <(printf '%s\n' createMP4encAPI destroyMP4encAPI "$class") - <<<"$exports" ||
    fail "$1 must export its interface and nothing else"
}

stage_package() {
  install_packages "${build_packages[@]}" pkgconf
  build_plain
  local work=$root/build-plain/package
  rm -rf "$work"
  cmake --install build-plain --prefix "$work/installed"
  mv "$work/installed" "$work/moved"

  local library version soname
  library=$(find "$work/moved" -name libmp4enc.so)
  local -x PKG_CONFIG_PATH=${library%/*}/pkgconfig
  version=$(pkg-config --modversion mp4enc)
  soname=$(objdump --private-headers "$library.$version" | awk '$1 == "SONAME" { print $2 }')
  [[ $soname == "libmp4enc.so.${version%%.*}" ]] || fail "version $version has the soname $soname"
  check_exports "$library"

  cmake -S examples -B "$work/host" -DCMAKE_PREFIX_PATH="$work/moved"
  cmake --build "$work/host"
  "$work/host/mp4enc_example" 208 "$work/cmake.m4v"

  pkg-config --cflags --libs mp4enc |
    xargs "${CXX:-g++}" -std=c++17 -Wall -Wextra -Werror examples/Example.cpp -o "$work/example"
  LD_LIBRARY_PATH=${library%/*} "$work/example" 208 "$work/pkg-config.m4v"

  build-plain/examples/mp4enc_example 208 "$work/in-tree.m4v"
  cmp "$work/in-tree.m4v" "$work/cmake.m4v"
  cmp "$work/in-tree.m4v" "$work/pkg-config.m4v"
}

# compare_with_baseline SIZE PIXEL-FORMAT EXAMPLE-ARGUMENT...
compare_with_baseline() {
  local example=build-plain/examples/mp4enc_example work=build-plain/baseline vendor
  mkdir -p "$work"
  # Noise on one half, so that both the DCT and DPCM get macroblocks.
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$1" -frames:v 1 -pix_fmt "$2" \
    -vf 'split[clean][half];[half]crop=iw/2:ih:0:0,noise=alls=30[noisy];[clean][noisy]overlay' \
    -f rawvideo "$work/raw"
  "$example" "${@:3}" "$work/native.m4v" "$work/raw"
  # The model has SSE3 ("pni") unless told otherwise. The quicker DCT follows the vendor.
  vendor=$(awk '$1 == "vendor_id" { print $3; exit }' /proc/cpuinfo)
  qemu-x86_64 -cpu "Opteron_G2,-pni,vendor=$vendor" "$example" "${@:3}" "$work/sse2.m4v" "$work/raw"
  cmp "$work/native.m4v" "$work/sse2.m4v"
}

stage_baseline() {
  install_packages "${build_packages[@]}" ffmpeg qemu-user
  build_plain
  # One format of each coding class, with each rate control.
  local quick
  for quick in '' --quick; do
    compare_with_baseline 1920x1080 gbrp16le $quick 305
    compare_with_baseline 1280x720 yuv422p16le $quick 208
    compare_with_baseline 2048x1080 gbrp16le $quick 1201
  done
}

# test_with_sanitizers DIR SANITIZERS [CTEST-ARGUMENT...]
test_with_sanitizers() {
  install_packages "${test_packages[@]}"
  configure_and_build "$1" "${test_options[@]}" -DMP4ENC_SANITIZERS="$2" -DMP4ENC_CHECK_WAITS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -g1'
  # Older sanitizer runtimes crash at start-up where the kernel randomises many address bits.
  local launcher=(setarch --addr-no-randomize)
  "${launcher[@]}" true 2>/dev/null || launcher=()
  "${launcher[@]}" "${ctest[@]}" --test-dir "$1" --exclude-regex Exhaustive "${@:3}"
}

stage_asan() {
  UBSAN_OPTIONS=print_stacktrace=1 test_with_sanitizers build-asan address,undefined
}

stage_tsan() {
  test_with_sanitizers build-tsan thread --label-exclude '^(records|transform|bitstream|example)$'
}

chosen=()
for stage in "${@:-release}"; do
  if [[ $stage == all ]]; then
    chosen+=("${stages[@]}")
  elif declare -F "stage_$stage" >/dev/null; then
    chosen+=("$stage")
  else
    fail "no stage is called $stage"$'\n'"$usage"
  fi
done

for stage in "${chosen[@]}"; do
  echo "==== $stage"
  start=$SECONDS
  "stage_$stage"
  echo "==== $stage passed in $((SECONDS - start)) s"
done
