#!/usr/bin/env bash
# Installs what training the compact NER model needs: Debian's PyTorch and NumPy,
# and the npm word lists used for augmentation (into tools/train/node_modules).
set -euo pipefail
cd "$(dirname "$0")"

packages=(python3-torch python3-numpy nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
npm ci --no-audit --no-fund
