#!/usr/bin/env bash
# Installs what training the compact NER model needs: Debian's PyTorch and NumPy,
# and the npm word lists used for augmentation (into tools/train/node_modules).
set -euo pipefail
cd "$(dirname "$0")"

../../scripts/install-deps.sh python3-torch python3-numpy nodejs npm
npm ci --no-audit --no-fund
