#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test vpatcher.
# Sourced by the other scripts; does nothing when everything is there.
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
command -v python3 >/dev/null 2>&1 || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# For the package and document tests: the manual's rendering, the Debian
# package's dependencies, and the worked example's commands.
command -v groff >/dev/null 2>&1 || need+=(groff-base)
command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
command -v file >/dev/null 2>&1 || need+=(file)
command -v xxd >/dev/null 2>&1 || need+=(xxd)
# For the end-to-end case that counts the system calls of an instance search.
command -v strace >/dev/null 2>&1 || need+=(strace)
# For the Ansible collection's test: the controller and a managed host's
# SSH server, without ansible-core's recommended bundle of collections.
fleet_need=()
command -v ansible-playbook >/dev/null 2>&1 || fleet_need+=(ansible-core)
[ -x /usr/sbin/sshd ] || fleet_need+=(openssh-server)
if [ "${#need[@]}" -gt 0 ] || [ "${#fleet_need[@]}" -gt 0 ]; then
  echo "Installing: ${need[*]} ${fleet_need[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  if [ "${#need[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
  fi
  if [ "${#fleet_need[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${fleet_need[@]}"
  fi
fi
