#!/bin/sh
# Builds the fuzz targets with clang (ASan, UBSan, libFuzzer) into
# build-fuzz/ and runs each for FUZZ_SECONDS (default 20) over its seeds,
# written by the library's own writers, and its kept regression inputs.
# A finding (crash, leak, time-out, broken property) fails the run; its
# input is left in build-fuzz/findings/<target>/.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DZYN_FUZZ=ON -DZYN_BUILD_TESTS=OFF -DZYN_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)"

fuzz="$BUILD_DIR/libzyn/fuzz"
rm -rf "$fuzz/seeds" "$BUILD_DIR/findings"
"$fuzz/zyn_fuzz_seeds" "$fuzz/seeds"
# The updater's seeds come from python3-intelhex and python's zipfile.
/usr/bin/python3 zynupdater/fuzz/make_seeds.py "$BUILD_DIR/zynupdater/fuzz/seeds"

targets="parameter_json json_values gen3_packets gen4_header monitor_settings eeprom_sectors eeprom_blocks system_manager_sensors pellory_text_input ondrel_hierarchy_rows ondrel_waveform_readers eeprom_i2c eeprom_spi eeprom_file system_manager_link usb3_dma_information gen4_firmware_words json_streams device_parameter_json gen7_calibration gen7_streaming ondrel_setup_documents ondrel_remote_request updater_intel_hex updater_bundle_metadata updater_bundle_archive updater_eeprom_files updater_conman_layout monitor_stream gen5_eeprom zynupdatergui_monitor_stream zyn5_streaming zyn5_multi_record zyn5_mvr_batches zyn6_circular zyn6_sd_backup zyndata zynupdatergui_log_scanner zynupdatergui_task_drag_data calutil_image_reader calutil_command_parser legacy_eeprom_dump zynupdatergui_window_lines zynupdatergui_ascii_tokens zynupdatergui_item_parameters gen7_multi_record legacy_mcs gen6_header gen5_samples zynupdatergui_device_listing gen5_record_reader zyn721_samples rxt23_override zyn305_504_bytes zyn721_front_end zyn721_streams zyn9000_board_bytes ethernet_replies qpcie_capability unpack10to16"
for t in $targets; do
  mkdir -p "$fuzz/corpus/$t" "$BUILD_DIR/findings/$t"
  kept=""
  if [ -d "libzyn/fuzz/regressions/$t" ]; then kept="libzyn/fuzz/regressions/$t"; fi
  bin="$fuzz/zyn_fuzz_$t"
  # The property library's target starts from an empty corpus: its seeds are its test's table.
  if [ "$t" = pellory_text_input ]; then bin="$BUILD_DIR/pellory/pellory_fuzz_text_input"; mkdir -p "$fuzz/seeds/$t"; fi
  # The program's reader starts from its test's table as well.
  if [ "$t" = ondrel_hierarchy_rows ]; then bin="$BUILD_DIR/ondrel/fuzz/ondrel_fuzz_hierarchy_rows"; mkdir -p "$fuzz/seeds/$t"; fi
  if [ "$t" = ondrel_waveform_readers ]; then bin="$BUILD_DIR/ondrel/fuzz/ondrel_fuzz_waveform_readers"; mkdir -p "$fuzz/seeds/$t"; fi
  if [ "$t" = ondrel_setup_documents ]; then
    bin="$BUILD_DIR/ondrel/fuzz/ondrel_fuzz_setup_documents"
    mkdir -p "$fuzz/seeds/$t"
    cp ondrel/fuzz/seeds/setup_documents/* "$fuzz/seeds/$t/"
  fi
  if [ "$t" = ondrel_remote_request ]; then bin="$BUILD_DIR/ondrel/fuzz/ondrel_fuzz_remote_request"; mkdir -p "$fuzz/seeds/$t"; fi
  case "$t" in updater_*)
    name="${t#updater_}"
    bin="$BUILD_DIR/zynupdater/fuzz/zynupdater_fuzz_$name"
    mkdir -p "$fuzz/seeds/$t"
    cp "$BUILD_DIR/zynupdater/fuzz/seeds/$name"/* "$fuzz/seeds/$t/"
    if [ -d "zynupdater/fuzz/regressions/$name" ]; then kept="zynupdater/fuzz/regressions/$name"; fi ;;
  esac
  # The calibration utility's image reader and command parser: seeds beside them.
  case "$t" in calutil_*)
    name="${t#calutil_}"
    bin="$BUILD_DIR/tools/zyncalibrationutil/zyncal_fuzz_$name"
    mkdir -p "$fuzz/seeds/$t"
    cp "tools/zyncalibrationutil/fuzz/seeds/$name"/* "$fuzz/seeds/$t/"
    if [ -d "tools/zyncalibrationutil/fuzz/regressions/$name" ]; then kept="tools/zyncalibrationutil/fuzz/regressions/$name"; fi ;;
  esac
  # The monitor server's client bytes: its seeds are kept beside it.
  if [ "$t" = monitor_stream ]; then
    bin="$BUILD_DIR/tools/zynupdater_legacy/zyn_fuzz_monitor_stream"
    mkdir -p "$fuzz/seeds/$t"
    cp tools/zynupdater_legacy/fuzz/seeds/* "$fuzz/seeds/$t/"
  fi
  # The legacy updater's .mcs passes: seeds kept beside the target.
  if [ "$t" = legacy_mcs ]; then
    bin="$BUILD_DIR/tools/zynupdater_legacy/zyn_fuzz_legacy_mcs"
    mkdir -p "$fuzz/seeds/$t"
    cp tools/zynupdater_legacy/fuzz/mcs_seeds/* "$fuzz/seeds/$t/"
  fi
  # The legacy updater's EEPROM dump files: seeds kept beside the target.
  if [ "$t" = legacy_eeprom_dump ]; then
    bin="$BUILD_DIR/tools/zynupdater_legacy/zyn_fuzz_legacy_eeprom_dump"
    mkdir -p "$fuzz/seeds/$t"
    cp tools/zynupdater_legacy/fuzz/dump_seeds/* "$fuzz/seeds/$t/"
  fi
  # The monitor's client stream starts from its test's table as well.
  if [ "$t" = zynupdatergui_monitor_stream ]; then
    bin="$BUILD_DIR/zynupdatergui/fuzz/zynupdatergui_fuzz_monitor_stream"
    mkdir -p "$fuzz/seeds/$t"
  fi
  if [ "$t" = zynupdatergui_log_scanner ]; then
    bin="$BUILD_DIR/zynupdatergui/fuzz/zynupdatergui_fuzz_log_scanner"
    mkdir -p "$fuzz/seeds/$t"
    printf '\003\001ERROR: a\r\nWARN : abc\r' >"$fuzz/seeds/$t/crlf"
  fi
  if [ "$t" = zynupdatergui_window_lines ]; then
    bin="$BUILD_DIR/zynupdatergui/fuzz/zynupdatergui_fuzz_window_lines"
    mkdir -p "$fuzz/seeds/$t"
    printf '\001\003\011aaaaaaaaaaaaaaaa ERROR: x\r\nbb\rERROR:\n' >"$fuzz/seeds/$t/cut"
  fi
  if [ "$t" = zynupdatergui_device_listing ]; then
    bin="$BUILD_DIR/zynupdatergui/fuzz/zynupdatergui_fuzz_device_listing"
    mkdir -p "$fuzz/seeds/$t"
    printf -- '--- Device  3, FPGA 1 ---\nSerial no:   SPD-07001 \n12 ZYN5 USB3\n' >"$fuzz/seeds/$t/listing"
    kept="zynupdatergui/fuzz/regressions/device_listing"
    printf "'/my app/it'\\''s' -v \"two \\\"words\\\"\" a\\ b" >"$fuzz/seeds/$t/words"
  fi
  if [ "$t" = zynupdatergui_task_drag_data ]; then
    bin="$BUILD_DIR/zynupdatergui/fuzz/zynupdatergui_fuzz_task_drag_data"
    mkdir -p "$fuzz/seeds/$t"
    kept="zynupdatergui/fuzz/regressions/task_drag_data"
  fi
  if [ "$t" = zynupdatergui_ascii_tokens ]; then
    bin="$BUILD_DIR/zynupdatergui/fuzz/zynupdatergui_fuzz_ascii_tokens"
    mkdir -p "$fuzz/seeds/$t"
    printf '\0051,2;3\n4 5 12345678,9' >"$fuzz/seeds/$t/separators"
  fi
  if [ "$t" = zynupdatergui_item_parameters ]; then
    bin="$BUILD_DIR/zynupdatergui/fuzz/zynupdatergui_fuzz_item_parameters"
    mkdir -p "$fuzz/seeds/$t"
    printf '42, /usr/bin/x, rec, 0x7f00, int16, , , 0, 100, , , , , 200' >"$fuzz/seeds/$t/plot_request"
  fi
  # The targets run side by side, more of them than cores: a unit's time
  # limit leaves room for a slow seed on a loaded machine, and still finds a
  # unit that never ends.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$SECONDS_EACH" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$BUILD_DIR/findings/$t/" \
    "$fuzz/corpus/$t" "$fuzz/seeds/$t" $kept >"$BUILD_DIR/findings/$t.log" 2>&1 &
  eval "pid_$t=\$!"
done
failed=0
for t in $targets; do
  if eval "wait \$pid_$t"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD_DIR/findings/$t.log")
    echo "fuzz $t: ${runs:-?} runs in ${SECONDS_EACH}s, no finding"
  else
    failed=$((failed + 1))
    echo "fuzz $t: FINDING (input in $BUILD_DIR/findings/$t/)"
    tail -n 60 "$BUILD_DIR/findings/$t.log"
  fi
done
[ "$failed" -eq 0 ]
