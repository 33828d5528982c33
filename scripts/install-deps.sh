#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and run the agent.
# Idempotent: does nothing (quietly) when everything is present.
set -euo pipefail

PKGS=(
  build-essential g++ cmake ninja-build ccache pkg-config git
  libwxgtk3.2-dev wx3.2-headers wx-common
  libpq-dev postgresql-15 postgresql-client-15
  libmariadb-dev mariadb-server mariadb-client
  libxml2-dev libxslt1-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev
  procps iproute2 python3 time
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
# Server packages must not start their own services; tests start private instances.
if [ ! -x /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
