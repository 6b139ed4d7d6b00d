# shellcheck shell=bash disable=SC2034
# Shared by the tools in this folder (sourced, not run): messages, exit statuses, the Debian
# packages each kind of run needs, and the build steps. Every message goes to standard error;
# standard output carries only a tool's results.
#
# Exit statuses of every tool: 0 success; 1 a measurement or test that fails its check; 2 a
# usage error, or a run that could not be made (a missing dependency, a failed build).

readonly MORV_STATUS_FAILED=1
readonly MORV_STATUS_USAGE=2

# The tool's name, for messages ("run-check: ...").
morv_tool=${morv_tool:-$(basename "$0")}

morv_say() { printf '%s: %s\n' "$morv_tool" "$*" >&2; }

# A usage error: the message, a pointer to --help, status 2. Nothing has been built or installed.
morv_usage_error() {
  printf '%s: %s\n' "$morv_tool" "$*" >&2
  printf "Try 'tools/%s --help'.\n" "$morv_tool" >&2
  exit "$MORV_STATUS_USAGE"
}

# Ctrl-C: one line and status 130, as a shell gives it (the program running in the foreground
# has had the signal too; a tool's EXIT trap still runs).
morv_interrupted() {
  printf '%s: interrupted\n' "$morv_tool" >&2
  exit 130
}
trap morv_interrupted INT

# The run could not be made (status 2).
morv_cannot() {
  printf '%s: %s\n' "$morv_tool" "$*" >&2
  exit "$MORV_STATUS_USAGE"
}

# morv_split_args "VALUE OPTIONS" ARG...: sets morv_args to the ARGs with each --OPTION=VALUE of
# an option that takes a value split in two (--font=x.ttf is --font x.ttf); any other --X=Y is
# left whole, for the tool's parser to call an unknown option. What follows "--" is left as it
# is.
morv_split_args() {
  local takes_value=" $1 "
  shift
  morv_args=()
  while (($#)); do
    case $1 in
      --) morv_args+=("$@"); return ;;
      --*=*)
        if [[ $takes_value == *" ${1%%=*} "* ]]; then
          morv_args+=("${1%%=*}" "${1#*=}")
        else
          morv_args+=("$1")
        fi ;;
      *) morv_args+=("$1") ;;
    esac
    shift
  done
}

# morv_end_of_options "$@" (the arguments from "--" on): after "--" a tool that takes no
# arguments has none: the first is unexpected.
morv_end_of_options() {
  if (($# > 1)); then morv_usage_error "unexpected argument: $2"; fi
}

# morv_not_an_option ARG: a usage error for an argument the tool does not take.
morv_not_an_option() {
  case $1 in
    -*) morv_usage_error "unknown option: $1" ;;
    *) morv_usage_error "unexpected argument: $1" ;;
  esac
}

# morv_version: the tool's name, the project's version (CMakeLists.txt) and the commit of the
# checkout, for --version.
morv_version() {
  local root version commit
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  version=$(sed -n 's/^project(Morvanteline VERSION \([0-9.]*\).*/\1/p' \
    "$root/CMakeLists.txt" 2>/dev/null) || true
  commit=$(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null) || commit=
  if [[ -n $commit && -n $(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null) ]]
  then
    commit+=", with local changes"
  fi
  printf '%s (Morvanteline %s, commit %s)\n' "$morv_tool" "${version:-unknown}" \
    "${commit:-unknown: not a git checkout}"
}

# morv_need_value OPTION "$@" (the arguments from the option on): a usage error unless the
# option is followed by a value.
morv_need_value() {
  if (($# < 2)) || [[ -z $2 || $2 == --* ]]; then
    morv_usage_error "$1 needs a value"
  fi
}

# morv_is_count TEXT [LEAST]: TEXT is a whole number of at least LEAST (default 1).
morv_is_count() { [[ $1 =~ ^[0-9]+$ ]] && ((10#$1 >= ${2:-1})); }

# --- Debian packages, by what a run needs ------------------------------------------------------
# Building the native program and configuring the native build (which finds GoogleTest).
MORV_PKGS_BUILD=(cmake make g++ pkg-config libfreetype-dev libfontconfig-dev fontconfig
  libharfbuzz-dev libicu-dev libgtest-dev)
# The Python tools and font builders (fontTools, Pillow).
MORV_PKGS_PYTHON=(python3 python3-fonttools python3-pil)
# The Windows cross-build and Wine, which runs it (the reference).
MORV_PKGS_WINE=(g++-mingw-w64-x86-64 googletest wine wine64)
# The public font corpus that tools/run-fidelity measures when no font is named.
MORV_PKGS_CORPUS=(fonts-ipafont-gothic fonts-noto-cjk fonts-dejavu-core fonts-liberation2
  fonts-droid-fallback fonts-vlgothic fonts-wqy-zenhei fonts-arphic-ukai fonts-lohit-deva
  fonts-tlwg-garuda-ttf fonts-cns11643-sung fonts-ukij-uyghur)
# The native test suite beyond the build: benchmarks' smoke runs, memcheck, GNU time.
MORV_PKGS_TESTS=(libbenchmark-dev valgrind time)
# The sanitizer and fuzzing builds.
MORV_PKGS_SANITIZERS=(clang libclang-rt-14-dev)

# Prints the packages of "$@" that are not installed, one a line. A package whose triggers are
# pending or awaited (another package job has not yet run them) is installed and usable.
morv_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
      grep -qE '^install ok (installed|triggers-pending|triggers-awaited)$' ||
      printf '%s\n' "$p"
  done
}

# dpkg's locks, which apt-get and dpkg hold while they change packages (MORV_DPKG_LOCKS names
# others for the tools' tests).
MORV_DPKG_LOCKS=${MORV_DPKG_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock}

# morv_lock_holder PATH: prints "PID (NAME)" of a process that holds a lock on PATH, nothing
# when none does. Read from /proc/locks: it needs no rights and takes no lock.
morv_lock_holder() {
  local inode pid
  inode=$(stat -c %i -- "$1" 2>/dev/null) || return 0
  # Fields: number, class, mode, access, process, device:inode, range ("->" marks a waiter).
  pid=$(awk -v inode="$inode" '$2 != "->" { n = split($6, id, ":")
    if (id[n] == inode) { print $5; exit } }' /proc/locks 2>/dev/null) || true
  if [[ -n $pid ]]; then
    printf '%s (%s)\n' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null || echo "?")"
  fi
}

# Prints "PID (NAME)" of a process that holds one of dpkg's locks, nothing when none does.
morv_dpkg_lock_holder() {
  local lock holder
  for lock in $MORV_DPKG_LOCKS; do
    holder=$(morv_lock_holder "$lock")
    if [[ -n $holder ]]; then
      printf '%s\n' "$holder"
      return
    fi
  done
}

# --- The output rule (tests/wine/workfolder.py) --------------------------------------------
# morv_lock_folder OPTION DIR: makes DIR if it is missing and holds a lock on it (flock on the
# folder itself) until the tool ends, the same lock the Python tools take; the programs the tool
# starts are handed it (MORV_LOCKED_FD). Another run holding it: status 2, nothing done.
morv_lock_folder() {
  local option=$1 dir=$2 fd holder
  mkdir -p -- "$dir" || morv_cannot "$option $dir: the folder cannot be made"
  exec {fd}<"$dir"
  if ! flock -n "$fd"; then
    holder=$(morv_lock_holder "$dir")
    morv_cannot "$option $dir is in use by another run${holder:+ (process ${holder%% *})}," \
      "which goes on undisturbed; nothing was done. Wait for it to end, or name another folder"
  fi
  export MORV_LOCKED_FD=${MORV_LOCKED_FD:+$MORV_LOCKED_FD,}$fd
}

# morv_python_refusal COMMAND...: runs a check of the output rule; when it refuses (status 2),
# its reason is a usage error of the tool (status 2, before any work).
morv_python_refusal() {
  local reason status=0
  reason=$("$@" 2>&1) || status=$?
  if ((status == MORV_STATUS_USAGE)); then
    morv_usage_error "${reason#error: }"
  elif ((status)); then
    printf '%s\n' "$reason" >&2
    morv_cannot "checking the outputs failed (status $status)"
  fi
}

# morv_ensure_packages NO_INSTALL PACKAGE...: installs the packages that are missing, after
# saying which; with NO_INSTALL=1 installs nothing and, when some are missing, names them and
# stops (status 2).
morv_ensure_packages() {
  local no_install=$1
  shift
  if ! command -v dpkg-query >/dev/null; then
    if ((no_install)); then
      morv_say "not a Debian system: using what is installed (the build says what is missing)"
      return 0
    fi
    morv_cannot "installing dependencies needs Debian's package tools (dpkg, apt-get); install" \
      "these packages' equivalents yourself and run again with --no-install: $*"
  fi
  local missing
  mapfile -t missing < <(morv_missing_packages "$@")
  ((${#missing[@]})) || return 0
  if ((no_install)); then
    morv_cannot "--no-install: these Debian packages are missing: ${missing[*]}" \
      "(tools/install-deps installs them)"
  fi
  local sudo='' holder
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; fi
  holder=$(morv_dpkg_lock_holder)
  if [[ -n $holder ]]; then
    morv_cannot "these Debian packages are missing: ${missing[*]}; they cannot be installed" \
      "now: another package job, process $holder, holds dpkg's lock. Run again when it has" \
      "ended (nothing was installed)"
  fi
  morv_say "installing ${#missing[@]} Debian package(s) with apt-get${sudo:+ through sudo}:" \
    "${missing[*]}"
  morv_say "(--no-install uses what is there instead)"
  $sudo apt-get update >&2 || morv_cannot "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
    "${missing[@]}" >&2 || morv_cannot "apt-get install failed$(
      [[ -z $(morv_dpkg_lock_holder) ]] || echo ": another package job holds dpkg's lock now")"
}

# --- Building ----------------------------------------------------------------------------------
# morv_configure PRESET [CMAKE ARGUMENT...]: configures a preset's build folder quietly; prints
# CMake's output only when configuring fails. A folder configured before with the same arguments,
# since CMakePresets.json last changed, is left as it is: its build files run CMake again
# themselves when a CMakeLists.txt or another input of the configuration changes. The arguments
# of the last configuration are kept in build/PRESET/.morv-configured.
morv_configure() {
  local preset=$1 log stamp
  shift
  stamp=build/$preset/.morv-configured
  local wanted="cmake --preset $preset${*:+ $*}"
  if [[ -f build/$preset/CMakeCache.txt && -f $stamp && $(<"$stamp") == "$wanted" &&
    ! CMakePresets.json -nt $stamp ]]; then
    morv_say "build/$preset is configured ($wanted); the build reruns CMake if needed"
    return
  fi
  morv_say "configuring build/$preset ($wanted)"
  rm -f -- "$stamp"
  log=$(cmake --preset "$preset" "$@" 2>&1) || {
    printf '%s\n' "$log" >&2
    morv_cannot "configuring build/$preset failed (CMake's output above)"
  }
  if [[ -d build/$preset ]]; then printf '%s\n' "$wanted" >"$stamp"; fi
}

# morv_build PRESET TARGET...: builds targets of a preset, CMake's progress on standard error.
# The job count is CMAKE_BUILD_PARALLEL_LEVEL's, or CMake's default.
morv_build() {
  local preset=$1
  shift
  local jobs="CMake's default; CMAKE_BUILD_PARALLEL_LEVEL sets more"
  if [[ -n ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]]; then jobs=$CMAKE_BUILD_PARALLEL_LEVEL; fi
  morv_say "building ${*:-everything} in build/$preset (jobs: $jobs)"
  local targets=()
  if (($#)); then targets=(--target "$@"); fi
  cmake --build --preset "$preset" "${targets[@]}" >&2 ||
    morv_cannot "building build/$preset failed (compiler output above)"
}
