#!/bin/bash
# Builds the fuzz targets with clang (ASan, UBSan, libFuzzer) into
# build-fuzz/ and runs each for FUZZ_SECONDS (default 20) over its seeds,
# written by the project's own writers, and its kept regression inputs.
# FUZZ_SEED fixes libFuzzer's seed, so a short run repeats the one before
# (its first inputs at least); unset, each run draws its own.
# A finding (crash, leak, time-out, broken property) fails the run; its
# input is left in build-fuzz/findings/<target>/.
#
# At most as many targets run at once as the machine has cores and memory
# for (FUZZ_JOBS overrides), each under an RSS limit, so no target starves
# another. A time-out is run again alone once: only one that also times out
# alone fails the run (both logs are kept).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"
SEED_ARG="${FUZZ_SEED:+-seed=$FUZZ_SEED}"
UNIT_TIMEOUT=60

# name | program (in the build folder) | seeds: "gen" (zyn_fuzz_seeds and
# make_seeds.py write them), "-" (none: the corpus grows from nothing) or a
# folder of the tree to copy | kept regression inputs ("-" for none)
TARGETS='
parameter_json            libzyn/fuzz/zyn_fuzz_parameter_json          gen  libzyn/fuzz/regressions/parameter_json
json_values               libzyn/fuzz/zyn_fuzz_json_values             gen  libzyn/fuzz/regressions/json_values
gen3_packets              libzyn/fuzz/zyn_fuzz_gen3_packets            gen  libzyn/fuzz/regressions/gen3_packets
gen4_header               libzyn/fuzz/zyn_fuzz_gen4_header             gen  -
monitor_settings          libzyn/fuzz/zyn_fuzz_monitor_settings        gen  -
eeprom_sectors            libzyn/fuzz/zyn_fuzz_eeprom_sectors          gen  libzyn/fuzz/regressions/eeprom_sectors
eeprom_blocks             libzyn/fuzz/zyn_fuzz_eeprom_blocks           gen  -
system_manager_sensors    libzyn/fuzz/zyn_fuzz_system_manager_sensors  gen  -
eeprom_i2c                libzyn/fuzz/zyn_fuzz_eeprom_i2c              gen  -
eeprom_spi                libzyn/fuzz/zyn_fuzz_eeprom_spi              gen  -
eeprom_file               libzyn/fuzz/zyn_fuzz_eeprom_file             gen  -
system_manager_link       libzyn/fuzz/zyn_fuzz_system_manager_link     gen  -
usb3_dma_information      libzyn/fuzz/zyn_fuzz_usb3_dma_information    gen  libzyn/fuzz/regressions/usb3_dma_information
gen4_firmware_words       libzyn/fuzz/zyn_fuzz_gen4_firmware_words     gen  libzyn/fuzz/regressions/gen4_firmware_words
json_streams              libzyn/fuzz/zyn_fuzz_json_streams            gen  -
device_parameter_json     libzyn/fuzz/zyn_fuzz_device_parameter_json   gen  libzyn/fuzz/regressions/device_parameter_json
gen7_calibration          libzyn/fuzz/zyn_fuzz_gen7_calibration        gen  -
gen7_streaming            libzyn/fuzz/zyn_fuzz_gen7_streaming          gen  -
gen7_multi_record         libzyn/fuzz/zyn_fuzz_gen7_multi_record       gen  -
zyn5_streaming            libzyn/fuzz/zyn_fuzz_zyn5_streaming          gen  -
zyn5_multi_record         libzyn/fuzz/zyn_fuzz_zyn5_multi_record       gen  -
zyn5_mvr_batches          libzyn/fuzz/zyn_fuzz_zyn5_mvr_batches        gen  -
zyn6_circular             libzyn/fuzz/zyn_fuzz_zyn6_circular           gen  -
zyn6_sd_backup            libzyn/fuzz/zyn_fuzz_zyn6_sd_backup          gen  -
zyndata                   libzyn/fuzz/zyn_fuzz_zyndata                 gen  libzyn/fuzz/regressions/zyndata
gen5_eeprom               libzyn/fuzz/zyn_fuzz_gen5_eeprom             gen  -
gen6_header               libzyn/fuzz/zyn_fuzz_gen6_header             gen  -
gen5_samples              libzyn/fuzz/zyn_fuzz_gen5_samples            gen  -
gen5_record_reader        libzyn/fuzz/zyn_fuzz_gen5_record_reader      gen  -
zyn721_samples            libzyn/fuzz/zyn_fuzz_zyn721_samples          gen  -
zyn721_front_end          libzyn/fuzz/zyn_fuzz_zyn721_front_end        gen  libzyn/fuzz/regressions/zyn721_front_end
zyn721_streams            libzyn/fuzz/zyn_fuzz_zyn721_streams          gen  -
zyn9000_board_bytes       libzyn/fuzz/zyn_fuzz_zyn9000_board_bytes     gen  -
rxt23_override            libzyn/fuzz/zyn_fuzz_rxt23_override          gen  -
zyn9000_conf_ini          libzyn/fuzz/zyn_fuzz_zyn9000_conf_ini        gen  -
zyn305_504_bytes          libzyn/fuzz/zyn_fuzz_zyn305_504_bytes        gen  -
ethernet_replies          libzyn/fuzz/zyn_fuzz_ethernet_replies        gen  -
qpcie_capability          libzyn/fuzz/zyn_fuzz_qpcie_capability        gen  -
unpack10to16              libzyn/fuzz/zyn_fuzz_unpack10to16            gen  -
gen56_read_sequence       libzyn/fuzz/zyn_fuzz_gen56_read_sequence     libzyn/fuzz/seeds/gen56_read_sequence  libzyn/fuzz/regressions/gen56_read_sequence
pellory_text_input        pellory/pellory_fuzz_text_input              -    -
ondrel_hierarchy_rows     ondrel/fuzz/ondrel_fuzz_hierarchy_rows       -    -
ondrel_waveform_readers   ondrel/fuzz/ondrel_fuzz_waveform_readers     -    -
ondrel_setup_documents    ondrel/fuzz/ondrel_fuzz_setup_documents      ondrel/fuzz/seeds/setup_documents  ondrel/fuzz/regressions/setup_documents
ondrel_remote_request     ondrel/fuzz/ondrel_fuzz_remote_request       -    -
ondrel_remote_server      ondrel/fuzz/ondrel_fuzz_remote_server        ondrel/fuzz/seeds/remote_server  ondrel/fuzz/regressions/remote_server
updater_intel_hex         zynupdater/fuzz/zynupdater_fuzz_intel_hex       gen  zynupdater/fuzz/regressions/intel_hex
updater_bundle_metadata   zynupdater/fuzz/zynupdater_fuzz_bundle_metadata gen  zynupdater/fuzz/regressions/bundle_metadata
updater_bundle_archive    zynupdater/fuzz/zynupdater_fuzz_bundle_archive  gen  -
updater_eeprom_files      zynupdater/fuzz/zynupdater_fuzz_eeprom_files    gen  zynupdater/fuzz/regressions/eeprom_files
updater_conman_layout     zynupdater/fuzz/zynupdater_fuzz_conman_layout   gen  zynupdater/fuzz/regressions/conman_layout
updater_eeprom_merge      zynupdater/fuzz/zynupdater_fuzz_eeprom_merge    gen  -
updater_bit_file          zynupdater/fuzz/zynupdater_fuzz_bit_file        gen  -
updater_board_lock_text   zynupdater/fuzz/zynupdater_fuzz_board_lock_text gen  -
updater_sim_scenario      zynupdater/fuzz/zynupdater_fuzz_sim_scenario    zynupdater/fuzz/seeds/sim_scenario  zynupdater/fuzz/regressions/sim_scenario
calutil_image_reader      tools/zyncalibrationutil/zyncal_fuzz_image_reader   tools/zyncalibrationutil/fuzz/seeds/image_reader    -
calutil_command_parser    tools/zyncalibrationutil/zyncal_fuzz_command_parser tools/zyncalibrationutil/fuzz/seeds/command_parser  -
monitor_stream            tools/zynupdater_legacy/zyn_fuzz_monitor_stream     tools/zynupdater_legacy/fuzz/seeds       -
monitor_session           tools/zynupdater_legacy/zyn_fuzz_monitor_session    tools/zynupdater_legacy/fuzz/session_seeds  -
legacy_mcs                tools/zynupdater_legacy/zyn_fuzz_legacy_mcs         tools/zynupdater_legacy/fuzz/mcs_seeds   -
legacy_eeprom_dump        tools/zynupdater_legacy/zyn_fuzz_legacy_eeprom_dump tools/zynupdater_legacy/fuzz/dump_seeds  -
zynupdatergui_monitor_stream  zynupdatergui/fuzz/zynupdatergui_fuzz_monitor_stream  -  -
zynupdatergui_monitor_session zynupdatergui/fuzz/zynupdatergui_fuzz_monitor_session zynupdatergui/fuzz/seeds/monitor_session  -
zynupdatergui_log_scanner     zynupdatergui/fuzz/zynupdatergui_fuzz_log_scanner     -  -
zynupdatergui_window_lines    zynupdatergui/fuzz/zynupdatergui_fuzz_window_lines    -  -
zynupdatergui_device_listing  zynupdatergui/fuzz/zynupdatergui_fuzz_device_listing  -  zynupdatergui/fuzz/regressions/device_listing
zynupdatergui_task_drag_data  zynupdatergui/fuzz/zynupdatergui_fuzz_task_drag_data  -  zynupdatergui/fuzz/regressions/task_drag_data
zynupdatergui_ascii_tokens    zynupdatergui/fuzz/zynupdatergui_fuzz_ascii_tokens    -  -
zynupdatergui_item_parameters zynupdatergui/fuzz/zynupdatergui_fuzz_item_parameters -  -
zynupdatergui_device_file     zynupdatergui/fuzz/zynupdatergui_fuzz_device_file     zynupdatergui/fuzz/seeds/device_file  -
'

# Seeds written here rather than kept as files: short inputs that reach a
# path no writer of the project produces.
write_inline_seeds() {
  local t="$1" dir="$2"
  case "$t" in
  zynupdatergui_log_scanner)
    printf '\003\001ERROR: a\r\nWARN : abc\r' >"$dir/crlf"
    printf '\005\200\342\204\252ey Key\n\305\277' >"$dir/fold" ;;
  zynupdatergui_window_lines) printf '\001\003\011aaaaaaaaaaaaaaaa ERROR: x\r\nbb\rERROR:\n' >"$dir/cut" ;;
  zynupdatergui_device_listing)
    printf -- '--- Device  3, FPGA 1 ---\nSerial no:   SPD-07001 \n12 ZYN5 USB3\n' >"$dir/listing"
    printf "'/my app/it'\\''s' -v \"two \\\"words\\\"\" a\\ b" >"$dir/words" ;;
  zynupdatergui_ascii_tokens) printf '\0051,2;3\n4 5 12345678,9' >"$dir/separators" ;;
  zynupdatergui_item_parameters)
    printf '42, /usr/bin/x, rec, 0x7f00, int16, , , 0, 100, , , , , 200' >"$dir/plot_request" ;;
  esac
}

stage_start=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DZYN_FUZZ=ON -DZYN_BUILD_TESTS=OFF -DZYN_BUILD_BENCH=OFF
# Only the targets and the seed writer: the programs are not fuzzed.
programs="libzyn/fuzz/zyn_fuzz_seeds"
while read -r t bin _; do
  [ -n "$t" ] && programs="$programs $bin"
done <<<"$TARGETS"
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j "$(nproc)" --target $(for p in $programs; do basename "$p"; done)
echo "fuzz build: $(($(date +%s) - stage_start)) s"

fuzz="$BUILD_DIR/libzyn/fuzz"
rm -rf "$fuzz/seeds" "$BUILD_DIR/findings"
"$fuzz/zyn_fuzz_seeds" "$fuzz/seeds"
# The updater's seeds come from python3-intelhex and python's zipfile.
/usr/bin/python3 zynupdater/fuzz/make_seeds.py "$BUILD_DIR/zynupdater/fuzz/seeds"

# Parallel runs: cores, and about half a GiB of available memory a target.
cores=$(nproc)
avail_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
by_memory=$((avail_mb / 512))
jobs="${FUZZ_JOBS:-$((cores < by_memory ? cores : by_memory))}"
[ "$jobs" -ge 1 ] || jobs=1
rss_mb=$((avail_mb / jobs))
[ "$rss_mb" -le 2048 ] || rss_mb=2048
[ "$rss_mb" -ge 512 ] || rss_mb=512
echo "fuzz: $jobs targets at a time, ${SECONDS_EACH} s each, RSS limit ${rss_mb} MB"

# Each target's program, seeds and kept inputs.
declare -A BIN SEEDS KEPT
names=()
while read -r t bin seeds kept; do
  [ -n "$t" ] || continue
  names+=("$t")
  BIN[$t]="$BUILD_DIR/$bin"
  dir="$fuzz/seeds/$t"
  case "$t" in updater_*) src="$BUILD_DIR/zynupdater/fuzz/seeds/${t#updater_}" ;; *) src="" ;; esac
  mkdir -p "$dir" "$fuzz/corpus/$t" "$BUILD_DIR/findings/$t"
  if [ "$seeds" = gen ] && [ -n "$src" ]; then cp "$src"/* "$dir/"; fi
  if [ "$seeds" != gen ] && [ "$seeds" != - ]; then cp "$seeds"/* "$dir/"; fi
  write_inline_seeds "$t" "$dir"
  SEEDS[$t]="$dir"
  KEPT[$t]=""
  if [ "$kept" != - ] && [ -d "$kept" ]; then KEPT[$t]="$kept"; fi
done <<<"$TARGETS"

run_target() {
  local t="$1" rc=0
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${BIN[$t]}" -max_total_time="$SECONDS_EACH" $SEED_ARG -timeout="$UNIT_TIMEOUT" -rss_limit_mb="$rss_mb" \
    -print_final_stats=1 -artifact_prefix="$BUILD_DIR/findings/$t/" \
    "$fuzz/corpus/$t" "${SEEDS[$t]}" ${KEPT[$t]} >"$BUILD_DIR/findings/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$BUILD_DIR/findings/$t.status"
}

stage_start=$(date +%s)
running=0
for t in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

failed=0
for t in "${names[@]}"; do
  log="$BUILD_DIR/findings/$t.log"
  if [ "$(cat "$BUILD_DIR/findings/$t.status")" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $t: ${runs:-?} runs in ${SECONDS_EACH}s, no finding"
    continue
  fi
  # A time-out on a busy machine is tried again with the machine to itself.
  input=$(find "$BUILD_DIR/findings/$t" -maxdepth 1 -name 'timeout-*' -print -quit)
  if grep -q 'libFuzzer: timeout after' "$log" && [ -n "$input" ]; then
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "${BIN[$t]}" -timeout="$UNIT_TIMEOUT" -rss_limit_mb="$rss_mb" "$input" >"$BUILD_DIR/findings/$t.rerun.log" 2>&1; then
      echo "fuzz $t: a time-out under load; its input ran alone in time (logs $log, $BUILD_DIR/findings/$t.rerun.log)"
      continue
    fi
  fi
  failed=$((failed + 1))
  echo "fuzz $t: FINDING (input in $BUILD_DIR/findings/$t/)"
  tail -n 60 "$log"
done
echo "fuzz runs: $(($(date +%s) - stage_start)) s"
[ "$failed" -eq 0 ]
