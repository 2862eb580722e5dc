#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine: Debian packages with
# apt-get, npm packages with npm ci. Safe to run again; skips what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git nodejs npm ca-certificates
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev
  libnotify-dev libarchive-dev libgtest-dev
  xvfb xauth webkit2gtk-driver xdotool openbox xcompmgr imagemagick minisign openssl chromium dbus-x11
  dbus-daemon dbus-bin notification-daemon x11-utils fonts-noto-cjk
  xclip
)

missing=()
for p in "${packages[@]}"; do
  # A command that is already on the machine (node and npm may come from elsewhere) counts.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web build needs Node.js 20.19 or later (Debian 12's own nodejs package is older).
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "Node.js 20.19 or later is needed; found $(node --version)" >&2
  exit 1
fi

# npm ci only when the installed tree is not the lockfile's.
stamp=node_modules/.varnosil-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$want" ]]; then
  npm ci --no-audit --no-fund
  echo "$want" >"$stamp"
fi
