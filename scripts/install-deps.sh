#!/bin/sh
# Installs the build dependencies (Debian 12; clang and its runtimes for the
# fuzz targets; numpy checks the spectra; FFTW computes ZYNUpdaterGUI's
# spectra and is the yardstick of ondrel's FFT benchmark; minizip and nettle
# read the updater's bundles, python3-intelhex writes its test files and
# seeds; tmux shows the monitor's terminal to its test; CLI11 parses
# qlevcal's command line).
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libcjson-dev libusb-1.0-0-dev libudev-dev \
  clang libclang-rt-14-dev llvm-14 \
  qtbase5-dev libqwt-qt5-dev libqt5svg5-dev libqt5opengl5-dev \
  libhdf5-dev rapidjson-dev libudt-dev python3-numpy python3-h5py libfftw3-dev \
  fonts-liberation xvfb xauth python3 tmux poppler-utils xdotool imagemagick qttools5-dev-tools \
  libminizip-dev zlib1g-dev nettle-dev python3-intelhex libcli11-dev
