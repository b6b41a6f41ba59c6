#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, or names the missing ones.
set -euo pipefail
packages=(cmake g++ make qtbase5-dev qtbase5-private-dev libxml2-dev libssl-dev libgtest-dev libgmock-dev libcli11-dev openssl fonts-dejavu-core "$@")
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_get="$(dirname "${BASH_SOURCE[0]}")/apt-get-wait"
    "$apt_get" update -qq
    "$apt_get" install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
