#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build vpatcher for other
# Linux processors and test it under qemu-user: the cross compilers of the
# processors named in $@ (aarch64, s390x), qemu-user-static and GoogleTest's
# sources. Sourced by scripts/test.sh; does nothing when everything is there.
need=()
for processor in "$@"; do
  command -v "$processor-linux-gnu-g++" >/dev/null 2>&1 || need+=("g++-$processor-linux-gnu")
  command -v "qemu-$processor-static" >/dev/null 2>&1 || need+=(qemu-user-static)
done
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ "${#need[@]}" -gt 0 ]; then
  mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
  echo "Installing: ${need[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
fi
