#!/usr/bin/env bash
# Brings a Debian 12 machine to a state where the project builds and its tests run.
# Idempotent: installs only what is missing, and reinstalls npm packages only when a lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  g++ cmake ninja-build pkg-config git
  libssl-dev libsodium-dev libargon2-dev libfmt-dev nlohmann-json3-dev libicu-dev libre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11
  python3-mnemonic python3-nacl
  fonts-noto-color-emoji
  postgresql-15 libpq-dev
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libkeybinder-3.0-dev libcpp-httplib-dev libxtst-dev libcurl4-openssl-dev
  xvfb xauth webkit2gtk-driver
  chromium
  clang-19 libclang-rt-19-dev
)

missing=()
for package in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Every folder with a package-lock.json gets exactly its locked packages.
while IFS= read -r lock; do
  dir=$(dirname "$lock")
  stamp="$dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; then
    echo "Installing npm packages in $dir"
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  fi
done < <(git ls-files --cached --others --exclude-standard -- '*package-lock.json' | grep -v node_modules)
