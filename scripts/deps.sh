#!/usr/bin/env bash
# Checks the Debian packages that building and testing the kit needs, and installs the missing
# ones with apt-get when run as root (otherwise it names them and stops). dpkg-dev, man-db and
# groff-base serve the install tests (dpkg-shlibdeps for the Debian package, man for the pages)
# and lintian checks that package; libgcrypt20-dev gives arcpack its SHA-256; libfuse3-dev builds arcpack mount and fuse3 (fusermount3)
# runs its tests; libcpp-httplib-dev is arcpack view's HTTP server; scripts/windows.sh passes the packages of the Windows build
# as arguments.
set -euo pipefail
need=()
for pkg in cmake g++ make libgtest-dev libpng-dev zlib1g-dev libdeflate-dev libgcrypt20-dev libfuse3-dev fuse3 libcpp-httplib-dev dpkg-dev man-db groff-base lintian "$@"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${need[*]} (install them with: sudo apt-get install ${need[*]})" >&2
  exit 1
fi
echo "installing ${need[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
