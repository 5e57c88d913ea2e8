#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and only what is missing, so that a
# second run costs a few dpkg queries.
set -euo pipefail

packages=(
  cmake g++ googletest file zlib1g-dev libdeflate-dev python3 zip zopfli advancecomp libarchive-tools libarchive-dev
  openssl osslsigncode
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 fonts-wine fonts-wqy-microhei xvfb xauth x11-utils x11-apps imagemagick locales
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The locales under which the tests run Wine with a German (code page 1252), a Japanese (932), a Russian
# (1251) and a Chinese (936) Windows: without the Unix locale, Wine cannot give a file a name beyond ASCII.
ensure_locales() {
  local wanted=(de_DE.UTF-8 ja_JP.UTF-8 ru_RU.UTF-8 zh_CN.UTF-8) have generate=()
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  for l in "${wanted[@]}"; do
    grep -qx "$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')" <<<"$have" || generate+=("$l")
  done
  [ ${#generate[@]} -eq 0 ] && return 0
  echo "generating locales: ${generate[*]}"
  for l in "${generate[@]}"; do
    $sudo sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_locales
  exit 0
fi

echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
ensure_locales
