# What the scripts of this folder share. Source it from bash.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What it takes to build the library itself.
build_packages=(g++ cmake make libboost-thread-dev)

fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# install_packages PACKAGE...: installs those of these Debian packages that are missing.
install_packages() {
  if ! command -v apt-get >/dev/null; then
    echo "No apt-get here; assuming that the equivalents of these Debian packages exist: $*" >&2
    return
  fi
  local package missing=()
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status} ' "$package" 2>/dev/null) == installed* ]] ||
      missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0

  # The progress of an install runs to a thousand lines, so it goes to a log that is shown only
  # when the install fails.
  local log=$root/build-logs/packages.log start
  mkdir -p "${log%/*}"
  touch "$log"
  start=$(($(wc -l <"$log") + 1))
  echo "Installing ${missing[*]}; the details go to ${log#"$root"/}"
  echo "==== apt-get install ${missing[*]}" >>"$log"
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -qq)
  local advice="packages are missing. As root, run: apt-get install ${missing[*]}"
  if ((EUID != 0)); then
    command -v sudo >/dev/null || fail "$advice"
    apt=(sudo "${apt[@]}")
  fi
  # One unreachable source fails the update, though the others may have all that is needed.
  "${apt[@]}" update >>"$log" 2>&1 || true
  if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
    tail -n "+$start" "$log" >&2
    fail "$advice"
  fi
}

# configure_and_build DIR [CMAKE-ARGUMENT...]: builds the project in DIR, which is absolute or
# relative to the project's root.
configure_and_build() (
  cd "$root"
  cmake -S . -B "$1" "${@:2}"
  cmake --build "$1" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
)
