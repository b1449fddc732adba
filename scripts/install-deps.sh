#!/usr/bin/env bash
# Installs every Debian package the console, the simulator and the tests need.
# Idempotent: a package already present is not fetched again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev qt6-qpa-plugins libgl-dev
  qt6-translations-l10n
  libqcustomplot-dev libqcustomplot2.1-qt6
  libsimpleini-dev
  # the results database: Qt SQL's SQLite and PostgreSQL drivers, the server for its tests
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  xvfb xauth
  fonts-dejavu-core fonts-liberation
  poppler-utils
  locales
  # the Debian package (dpkg-shlibdeps) and the install check (desktop entry, manual page)
  dpkg-dev desktop-file-utils groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run once under a Russian desktop locale: make sure it exists.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf8$'; then
  if [ -f /etc/locale.gen ] && ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen ru_RU.UTF-8 >/dev/null 2>&1 || $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
