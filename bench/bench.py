#!/usr/bin/env python3
"""Runs the benchmark workloads through vnxml and the baseline writer, prints a Markdown table.

Called by bench/run after it has built both programs and generated the workloads. For each
workload a first vnxml run writes the reference output (not timed); then vnxml and raw_write
run in turns, the order swapped every round, each into a fresh folder. The ratio of a round is
vnxml's wall time over raw_write's timed write phase; the table shows the medians.

The re-run workloads run vnxml into a folder that holds a first run's output: with the same
inputs (every file unchanged) and with one row in a hundred edited. Their baseline is raw_write
--compare, which only reads each file of the folder (and decrypts its copy) and compares it with
the bytes the run makes."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

# A password for the benchmark's copies only; it goes to the programs through the environment.
BENCH_PASSWORD = "bench-only-Pa55"
TIME = "/usr/bin/time"  # GNU time, Debian package "time"
CHANGED_EVERY = 100  # as bench/gen_workloads edits the rows of the re-run's CSV settings file


class Workload:
    def __init__(self, key, title, args, devices, encrypt, target, first_args=None, changed=0):
        self.key = key
        self.title = title
        self.args = args
        self.devices = devices
        self.encrypt = encrypt
        self.target = target
        # A re-run: the arguments of the run that filled the folder before, and how many of
        # the devices the re-run changes.
        self.first_args = first_args
        self.changed = changed


def workloads(inputs, sizes):
    def path(name):
        return os.path.join(inputs, name)

    ver1, units, ver2 = sizes["ver1_rows"], sizes["units"], sizes["ver2_rows"]
    ver2_args = ["ver2", "--template", path("ver2_template.xml"),
                 "--csv", path("ver2_%d.csv" % ver2), "--encrypt"]
    ver2_changed_args = ["ver2", "--template", path("ver2_template.xml"),
                         "--csv", path("ver2_%d_changed.csv" % ver2), "--encrypt"]
    return [
        Workload("ver1_csv",
                 "Ver 1 CSV: 300-line template, %s rows x 50 columns" % f"{ver1:,}",
                 ["ver1", "--template", path("ver1_template.txt"),
                  "--csv", path("ver1_%d.csv" % ver1)], ver1, False, 1.15),
        Workload("ver1_manual",
                 "Ver 1 manual: %s units, step 2, counters and prefixes, encrypted" % f"{units:,}",
                 ["ver1", "--template", path("ver1_template.txt"), "--start-mac", "0a1b2c000001",
                  "--units", str(units), "--step", "2", "--sip-id-prefix", "ext",
                  "--start-sip-id", "1000", "--auth-id-prefix", "a", "--start-auth-id", "5000",
                  "--encrypt"], units, True, 1.15),
        Workload("ver2_csv",
                 "Ver 2 CSV: 500-item template, %s rows x 100 columns, encrypted" % f"{ver2:,}",
                 ver2_args, ver2, True, 1.15),
        Workload("ver2_rerun",
                 "Ver 2 re-run, the same inputs into the full folder (every file unchanged)",
                 ver2_args, ver2, True, 2.0, first_args=ver2_args),
        Workload("ver2_rerun_edited",
                 "Ver 2 re-run, 1% of the rows edited (those files and copies written)",
                 ver2_changed_args, ver2, True, 2.0, first_args=ver2_args,
                 changed=len(range(CHANGED_EVERY // 2, ver2, CHANGED_EVERY))),
    ]


def environment():
    env = dict(os.environ)
    env["VNXML_PASSWORD"] = BENCH_PASSWORD
    return env


def measure(command):
    """Runs the command; returns (wall seconds, peak resident KiB, output text).

    The peak comes from GNU time: Linux counts the peak of a process from before its exec,
    so a child forked from this Python process would report Python's own size."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        start = time.perf_counter()
        process = subprocess.run([TIME, "-f", "%M", "-o", peak_file.name] + command,
                                 env=environment(), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        peak = peak_file.read().strip().splitlines()
    text = process.stdout.decode("utf-8", "replace")
    if process.returncode != 0:
        raise SystemExit("%s failed with status %d:\n%s" % (command[0], process.returncode, text))
    return elapsed, int(peak[-1]), text


def fresh(folder):
    """An empty folder, with the earlier runs' files on disk: writing back what a run left in
    the page cache would otherwise fall on whichever program runs next."""
    remove(folder)
    os.makedirs(folder)
    os.sync()
    return folder


def remove(folder):
    if os.path.lexists(folder):
        # rm is much faster than shutil.rmtree on folders of 100,000 files.
        subprocess.run(["rm", "-rf", "--", folder], check=True)


def count_files(folder):
    return sum(1 for entry in os.scandir(folder) if entry.is_file())


def run_vnxml(vnxml, workload, output):
    return measure([vnxml] + workload.args + ["--output", output, "--quiet"])


def run_baseline(raw_write, workload, reference, output, compare=False, full=None):
    """The baseline's own time. With `compare`, the files it wrote (those that differed) are put
    back from `full` afterwards, so the next round finds the folder as before."""
    command = [raw_write, reference, output] + (["--encrypt"] if workload.encrypt else [])
    if compare:
        command.append("--compare")
    _, _, text = measure(command)
    lines = text.splitlines()
    fields = dict(item.split("=", 1) for item in lines[0].split())
    if int(fields["files"]) != workload.devices:
        raise SystemExit("raw_write handled %s files, expected %d" % (fields["files"],
                                                                      workload.devices))
    if compare and int(fields["differ"]) != workload.changed:
        raise SystemExit("raw_write found %s files changed, expected %d" % (fields["differ"],
                                                                            workload.changed))
    if compare:
        put_back(full, output, lines[1:])
    return float(fields["seconds"])


def put_back(full, output, names):
    """The device files `names` and their copies as `full` holds them, into `output`."""
    for name in names:
        for sub in ("", "encrypted"):
            subprocess.run(["cp", "-a", "--", os.path.join(full, sub, name),
                            os.path.join(output, sub, name)], check=True)
    os.sync()


def copy_folder(source, target):
    remove(target)
    subprocess.run(["cp", "-a", "--", source, target], check=True)


def rerun_vnxml(args, workload, full, output):
    """Times vnxml into `output`, which holds what `full` holds, and checks what it says it did;
    then puts back the files it wrote, so the next round finds the folder as before."""
    elapsed, peak, text = measure([args.vnxml] + workload.args + ["--output", output, "--list"])
    lines = text.splitlines()
    unchanged = workload.devices - workload.changed
    done = ", ".join(part for part in (
        "%d changed" % workload.changed if workload.changed else "",
        "%d unchanged" % unchanged if unchanged else "") if part)
    expected = "%d device files written to %s: %s" % (workload.devices, output, done)
    written = [line.split(" ", 1)[1] for line in lines[:-1]]
    if lines[-1:] != [expected] or len(written) != workload.changed:
        raise SystemExit("vnxml said:\n%s\nexpected %d changed files and:\n%s"
                         % (text[-2000:], workload.changed, expected))
    put_back(full, output, written)
    return elapsed, peak


def bench_rerun(args, workload):
    """A re-run into a folder that holds a first run's output: vnxml against raw_write --compare
    reading and comparing the same folder and writing the files that differ."""
    print("  %s ..." % workload.key, file=sys.stderr, flush=True)
    full = fresh(os.path.join(args.work, "full"))
    measure([args.vnxml] + workload.first_args + ["--output", full, "--quiet"])
    # The bytes the re-run makes, for the baseline to compare with.
    reference = fresh(os.path.join(args.work, "reference"))
    run_vnxml(args.vnxml, workload, reference)
    output = os.path.join(args.work, "output")
    copy_folder(full, output)
    os.sync()
    product, baseline, ratios, peaks = [], [], [], []
    for round_number in range(args.runs):
        order = ["vnxml", "raw"] if round_number % 2 == 0 else ["raw", "vnxml"]
        times = {}
        for which in order:
            if which == "vnxml":
                times[which], peak = rerun_vnxml(args, workload, full, output)
                peaks.append(peak)
            else:
                times[which] = run_baseline(args.raw_write, workload, reference, output,
                                            compare=True, full=full)
        product.append(times["vnxml"])
        baseline.append(times["raw"])
        ratios.append(times["vnxml"] / times["raw"])
        print("    round %d: vnxml %.2f s, baseline %.2f s, ratio %.2f"
              % (round_number + 1, times["vnxml"], times["raw"], ratios[-1]),
              file=sys.stderr, flush=True)
    for folder in (full, reference, output):
        remove(folder)
    return summarise(workload, product, baseline, ratios, peaks)


def summarise(workload, product, baseline, ratios, peaks):
    median = statistics.median(product)
    return {
        "workload": workload,
        "seconds": median,
        "per_second": workload.devices / median,
        "peak": max(peaks),
        "baseline": statistics.median(baseline),
        "ratio": statistics.median(ratios),
        "met": statistics.median(ratios) <= workload.target,
    }


def mib(kib):
    return kib / 1024.0


def bench_workload(args, workload):
    print("  %s ..." % workload.key, file=sys.stderr, flush=True)
    reference = fresh(os.path.join(args.work, "reference"))
    run_vnxml(args.vnxml, workload, reference)
    if count_files(reference) != workload.devices:
        raise SystemExit("vnxml wrote %d device files, expected %d" % (count_files(reference),
                                                                       workload.devices))
    product, baseline, ratios, peaks = [], [], [], []
    output = os.path.join(args.work, "output")
    for round_number in range(args.runs):
        # Interleaved, the order swapped every round, so drift in the machine's load and in
        # the page cache falls on both alike.
        order = ["vnxml", "raw"] if round_number % 2 == 0 else ["raw", "vnxml"]
        times = {}
        for which in order:
            fresh(output)
            if which == "vnxml":
                times[which], peak, _ = run_vnxml(args.vnxml, workload, output)
                peaks.append(peak)
            else:
                times[which] = run_baseline(args.raw_write, workload, reference, output)
        remove(output)
        product.append(times["vnxml"])
        baseline.append(times["raw"])
        ratios.append(times["vnxml"] / times["raw"])
        print("    round %d: vnxml %.2f s, baseline %.2f s, ratio %.2f"
              % (round_number + 1, times["vnxml"], times["raw"], ratios[-1]),
              file=sys.stderr, flush=True)
    remove(reference)
    return summarise(workload, product, baseline, ratios, peaks)


def bench_memory(args, inputs, small, large):
    print("  memory ...", file=sys.stderr, flush=True)
    peaks, seconds = {}, {}
    for rows in (small, large):
        template = os.path.join(inputs, "ver1_template.txt")
        csv = os.path.join(inputs, "ver1_%d.csv" % rows)
        output = fresh(os.path.join(args.work, "output"))
        peak, times = 0, []
        for _ in range(args.memory_runs):
            fresh(output)
            elapsed, used, _ = measure([args.vnxml, "ver1", "--template", template, "--csv", csv,
                                        "--output", output, "--quiet"])
            peak = max(peak, used)
            times.append(elapsed)
        remove(output)
        peaks[rows] = peak
        seconds[rows] = statistics.median(times)
        print("    %d rows: peak %.1f MiB" % (rows, mib(peak)), file=sys.stderr, flush=True)
    difference = mib(peaks[large] - peaks[small])
    return {"small": small, "large": large, "peaks": peaks, "seconds": seconds[large],
            "difference": difference, "met": abs(difference) < 8.0}


def table(results, memory):
    lines = [
        "| Workload | Devices | vnxml (median) | Devices/s | Peak RSS | Baseline (median) "
        "| Ratio | Target | |",
        "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |",
    ]
    for r in results:
        w = r["workload"]
        lines.append("| %s | %s | %.2f s | %s | %.1f MiB | %.2f s | %.2f | ≤ %g | %s |" % (
            w.title, f"{w.devices:,}", r["seconds"], f"{r['per_second']:,.0f}", mib(r["peak"]),
            r["baseline"], r["ratio"], w.target, "met" if r["met"] else "**missed**"))
    if memory:
        small, large = memory["small"], memory["large"]
        lines.append("| Memory: Ver 1 CSV, %s rows against %s rows | %s | %.2f s | %s | "
                     "%.1f / %.1f MiB | | %+.1f MiB | < 8 MiB | %s |" % (
                         f"{small:,}", f"{large:,}", f"{large:,}", memory["seconds"],
                         f"{large / memory['seconds']:,.0f}", mib(memory["peaks"][small]),
                         mib(memory["peaks"][large]), memory["difference"],
                         "met" if memory["met"] else "**missed**"))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vnxml", required=True)
    parser.add_argument("--raw-write", required=True)
    parser.add_argument("--inputs", required=True, help="folder of the generated workloads")
    parser.add_argument("--work", required=True, help="scratch folder for the outputs")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--memory-runs", type=int, default=1)
    parser.add_argument("--only", action="append", default=[],
                        help="run only this workload (ver1_csv, ver1_manual, ver2_csv, "
                        "ver2_rerun, ver2_rerun_edited, memory)")
    parser.add_argument("--ver1-rows", type=int, default=20000)
    parser.add_argument("--units", type=int, default=99999)
    parser.add_argument("--ver2-rows", type=int, default=20000)
    parser.add_argument("--memory-rows", type=int, nargs=2, default=[1000, 200000])
    parser.add_argument("--no-gate", action="store_true",
                        help="exit 0 even when a target is missed")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    sizes = {"ver1_rows": args.ver1_rows, "units": args.units, "ver2_rows": args.ver2_rows}
    chosen = set(args.only)
    results = [(bench_rerun if w.first_args else bench_workload)(args, w)
               for w in workloads(args.inputs, sizes) if not chosen or w.key in chosen]
    memory = None
    if not chosen or "memory" in chosen:
        memory = bench_memory(args, args.inputs, *args.memory_rows)

    print(table(results, memory))
    print()
    print("vnxml: median wall time of the whole program (start, reading the inputs, every "
          "device file and copy); peak resident memory from GNU time. Baseline: bench/raw_write "
          "writing the same bytes into as many files in a fresh folder (temporary file, one "
          "write, close, rename each), encrypting the copies of encrypted workloads with the "
          "same OpenSSL calls; only its writing is timed. Re-runs: vnxml into a folder that "
          "holds the output of a first run; baseline: bench/raw_write --compare reading every "
          "file of that folder and decrypting every copy, comparing them with the bytes the "
          "run makes, and writing those that differ as above; only that is timed. Ratio: median "
          "over %d interleaved rounds of vnxml / baseline. Memory: peak resident memory of the "
          "two runs, their difference in the Ratio column." % args.runs)
    missed = [r["workload"].key for r in results if not r["met"]]
    if memory and not memory["met"]:
        missed.append("memory")
    if missed:
        print("\nTargets missed: %s" % ", ".join(missed), file=sys.stderr)
        return 0 if args.no_gate else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
