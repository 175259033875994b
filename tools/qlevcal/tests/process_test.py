"""qlevcal as its own process: its help screen and command-line errors, and
its twin over simulated ZYN43 boards, with the files it leaves read back."""
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

import numpy as np

QLEVCAL, TWIN = sys.argv[1], sys.argv[2]
failures = []
folders = []

INSPECTION_INT16 = ["first_record_from_high_gain_channel.bin", "first_record_from_low_gain_channel.bin"]
INSPECTION_DOUBLE = ["combined_and_averaged.bin", "baseline_stabilization_output.bin", "equalizer_output.bin",
                     "equalizer_reference.bin", "reflection_filter_output.bin"]
CHANNEL_KEYS = ["enabled", "polarity", "equalizer_enabled", "reflection_filter_enabled", "ac_compensation_enabled",
                "reflection_delay", "dc_offset", "gain", "ac_compensation_filter_zero", "ac_compensation_filter_pole",
                "ac_compensation_pulse_level", "ac_compensation_pulse_steepness", "equalizer", "reflection_filter"]


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(program, args, scenario=None):
    folder = tempfile.mkdtemp(prefix="qlevcal_")
    folders.append(folder)
    # Each start has a home folder of its own.
    home = tempfile.mkdtemp(prefix="qlevcal_home_")
    folders.append(home)
    env = dict(os.environ, HOME=home)
    if scenario:
        env["ZYN_SIM_SCENARIO"] = scenario
    p = subprocess.run([program] + args, cwd=folder, env=env, capture_output=True, text=True, timeout=240)
    return p, folder


def flat(text):
    return re.sub(r"\n\s*", "\n", text)


# --- help and errors --------------------------------------------------------------
p, _ = run(QLEVCAL, ["--help"])
check(p.returncode == 0, "--help ends with 0")
helptext = flat(p.stdout)
for text in [
    "Acquire data and calculate parameter values for the ZYN4 series pulse\ndetection range extension (QLEV).\n"
    "A successful run creates a digitizer-specific JSON file containing the QLEV\n",
    "- For each pulse, there must be some samples that do not clip the at the top\nor bottom of the high gain "
    "channel's input range.\n",
    "processing stages is written to files to allow inspection.\n",
    "Print this help message and exit",
    "DC offset added by the digitizer, in millivolts.",
    "Approximate delay in samples from a pulse to its reflection.\nIf this value is set to zero, the reflection filter "
    "will be\ndisabled.",
    "Pulse level value, used for baseline stabilization. Samples are\nonly used for gain estimation if both channels "
    "are above this\n",
    "follow this scaling. The default value causes this value to be\nautomatically calculated.",
    "If this value is 0.1, the sample must be 10% or more between the baseline\nand the maximum sample in the data to "
    "be considered a pulse.",
    "pulses are excluded. Uses the same scaling as 'gain-estimation-pulse-level'\nThe default value causes this value "
    "to be automatically calculated.",
    "The event source to use to trigger the acquisition of data.\nThe default value is TRIG.",
    "The edge selection for the trigger source. The default value is RISING.",
    "The edge detection threshold (in Volts) used by the TRIG and SYNC event\nsources. The default value is 0.1.",
]:
    check(flat(text) in helptext, "help holds: " + text[:60])
for option, kind in [("--dc-offset", "FLOAT"), ("--record-length", "INT"), ("--trigger-source", "ENUM"),
                     ("--trigger-edge", "ENUM"), ("--width-estimation-samples", "INT")]:
    check(re.search(re.escape(option) + r" " + kind, p.stdout) is not None, f"{option} shows {kind}")
check(helptext.count("When automatically calculating the pulse level") == 4, "the fraction text four times")

p, _ = run(QLEVCAL, ["--trigger-source", "PXIE"])
check(p.returncode == 105, f"a bad ENUM ends with CLI11's validation status, got {p.returncode}")
check("--trigger-source" in p.stderr, "and names the option")
p, _ = run(QLEVCAL, ["--no-such-option"])
check(p.returncode == 109, f"an unknown option ends with CLI11's status, got {p.returncode}")


# --- the twin ------------------------------------------------------------------------
def parameter_file(folder):
    names = glob.glob(os.path.join(folder, "qlev_*.json"))
    return names[0] if len(names) == 1 else None


def printed_array(stdout, name):
    m = re.search(r"    " + name + r"=\[(.*?)\n    \]", stdout, re.S)
    return np.array([float(v) for v in m.group(1).replace("\n", " ").split(",")]) if m else None


def check_run(args, reflection, ac):
    p, folder = run(TWIN, args)
    check(p.returncode == 0, f"twin {args} ends with 0: {p.stdout[-400:]}")
    name = parameter_file(folder)
    check(name is not None and re.search(r"/qlev_SPD-43000_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ\.json$", name),
          f"one parameter file named by serial and time: {name}")
    if name is None:
        return
    with open(name) as f:
        document = json.load(f)
    check(document["id"] == "ZYN_PARAMETER_ID_QLEV", "the QLEV set")
    channel = document["channel"][1]
    check(list(channel.keys()) == CHANNEL_KEYS, f"channel keys {list(channel.keys())}")
    check(len(channel["equalizer"]) == 49 and len(channel["reflection_filter"]) == 9, "the board's counts")
    check(channel["enabled"] == 1 and channel["equalizer_enabled"] == 1, "enabled with the equalizer")
    check(channel["polarity"] == "ZYN_POLARITY_POSITIVE", "positive pulses")
    check(channel["reflection_filter_enabled"] == reflection, "reflection filter as asked")
    check(channel["ac_compensation_enabled"] == ac, "AC compensation as asked")
    if reflection:
        check(channel["reflection_delay"] == 40, f"the known reflection delay, got {channel['reflection_delay']}")
    check(abs(channel["gain"] - 4.0) < 0.01, f"the known gain, got {channel['gain']}")
    L = 25600
    for n in INSPECTION_INT16:
        check(np.fromfile(os.path.join(folder, n), dtype=np.int16).size == L, n)
    stages = {}
    for n in INSPECTION_DOUBLE:
        stages[n] = np.fromfile(os.path.join(folder, n), dtype=np.float64)
        check(stages[n].size == L and np.all(np.isfinite(stages[n])), n)
    # The equalizer is the regularised least-squares fit of the reference.
    x, t = stages["baseline_stabilization_output.bin"], stages["equalizer_reference.bin"]
    K, N = 49, L - 49
    X = np.stack([x[K - k:K - k + N] for k in range(K)], axis=1)
    ridge = np.nextafter(6.25e-6, 0.0)
    want = np.linalg.solve(X.T @ X + ridge * np.eye(K), X.T @ t[25:25 + N])
    got = printed_array(p.stdout, "equalizer")
    check(got is not None and np.max(np.abs(got - want)) < 1e-8,
          f"equalizer as numpy's fit, deviation {None if got is None else np.max(np.abs(got - want))}")


check_run([], 0, 0)
check_run(["--approximate-reflection-delay", "40", "--ac-coupling-cutoff-frequency", "1000"], 1, 1)

p, folder = run(TWIN, [], "two-zyn43")
check(p.returncode == 0 and "Multiple ZYN43 devices detected, selecting device 0\n" in p.stdout, "two ZYN43")

p, folder = run(TWIN, [], "sigint")
check(p.returncode == 1, f"SIGINT during the loop ends with the stop's status, got {p.returncode}")
check("Caught Ctrl-C. Aborting..\n" in p.stdout, "the handler's line")
check(parameter_file(folder) is None, "no parameter file after SIGINT")
check(all(os.path.exists(os.path.join(folder, n)) for n in INSPECTION_INT16 + INSPECTION_DOUBLE),
      "the inspection files after SIGINT")


# SIGINT from outside once the run is at a step: during the calculation
# nothing is stored and the stop's status ends it; once the board holds the
# parameters the run finishes with its file.
for step, status, stored in [("calculating DesignEqualizationFilter", 1, False), ("stored", 0, True)]:
    folder = tempfile.mkdtemp(prefix="qlevcal_")
    home = tempfile.mkdtemp(prefix="qlevcal_home_")
    folders += [folder, home]
    env = dict(os.environ, HOME=home, ZYN_SIM_SIGINT_AT=step)
    with subprocess.Popen([TWIN], cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True) as child:
        line = child.stderr.readline()
        check(line == f"at {step}\n", f"the twin reached {step}: {line!r}")
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=240)
    check(child.returncode == status, f"SIGINT at {step} ends with {status}, got {child.returncode}: {out[-300:]}")
    check("Caught Ctrl-C. Aborting..\n" in out, f"the handler's line at {step}")
    check((parameter_file(folder) is not None) == stored, f"a parameter file at {step}: {stored}")
    if stored:
        check("before the stop could take effect; the run finished.\nExiting the application\n" in out,
              f"the run says the board was written: {out[-300:]}")
    else:
        check("Stopped during the calculation; nothing is stored on the board.\nExiting the application\n" in out
              and "Calibration complete." not in out and "Writing parameters" not in out,
              f"the run says nothing is stored: {out[-300:]}")

# Standard output that takes nothing: the run still ends as it would, and
# says on stderr that its lines were lost.
for program, args, status in [(TWIN, [], 0), (QLEVCAL, ["--help"], 0)]:
    folder = tempfile.mkdtemp(prefix="qlevcal_")
    folders.append(folder)
    with open("/dev/full", "w") as full:
        p = subprocess.run([program] + args, cwd=folder, env=dict(os.environ, HOME=folder), stdout=full,
                           stderr=subprocess.PIPE, text=True, timeout=240)
    check(p.returncode == status, f"{args} to /dev/full ends with {status}, got {p.returncode}")
    check(re.fullmatch(r"qlevcal: the run's messages could not be written to standard output( \(No space left on "
                       r"device\))?; it ended with status " + str(status) + r"\.\n", p.stderr) is not None,
          f"{args} to /dev/full says so on stderr: {p.stderr!r}")
check(parameter_file(folders[-2]) is not None, "the run to /dev/full still stores its parameter file")

p, folder = run(TWIN, [], "other-models")
check(p.returncode == 1 and "No ZYN43 device connected.\n" in p.stdout, "other models only")
trace = os.path.join(folder, "krv_zyncontrolunit_trace.log")
check(os.path.isfile(trace) and os.path.getsize(trace) > 0, "the library's trace log in the working directory")

for folder in folders:
    shutil.rmtree(folder, ignore_errors=True)
print("failures:", len(failures))
sys.exit(1 if failures else 0)
