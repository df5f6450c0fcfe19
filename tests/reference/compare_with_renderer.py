#!/usr/bin/python3
"""Compare vivoravi-render with the independent engine model in engine_reference.py, sample by sample.

usage: compare_with_renderer.py [--only SUBSTRING] [--tolerance T] [--jobs N] PATH/TO/vivoravi-render

Renders a set of test signals (stereo and mono: sines, noise, bursts, loud and quiet material) with many
parameter sets at 44.1, 48, 96 and 192 kHz, with host blocks of 512 and of an odd size (all cases at 48 kHz, some at every rate), High Quality 4x off,
and compares every output sample with the model. Prints the largest absolute error per case and rate and exits
with status 1 when any error exceeds the tolerance (default 1e-5) or a render fails.
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine_reference as ref  # noqa: E402

RATES = (44100, 48000, 96000, 192000)
SECONDS = {44100: 0.3, 48000: 0.3, 96000: 0.25, 192000: 0.2}
BLOCKS = (512, 331)  # every case with 512; with the odd size at ODD_BLOCK_RATE and for ODD_BLOCK_CASES
ODD_BLOCK_RATE = 48000
ODD_BLOCK_CASES = ("defaults", "random", "mono random", "all max", "solo on", "bypass")
KEEP_LATENCY_CASES = ("defaults", "random 1", "solo on", "bypass with solo", "mono random")


# ------------------------------------------------------------------------------------------------- signals

def make_signal(kind, fs, n, channels, seed):
    rng = np.random.default_rng(seed)
    t = np.arange(n) / fs
    lead = int(0.004 * fs)  # a little silence first, so that every detector starts from zero

    def tones(spec):
        return sum(a * np.sin(2 * np.pi * f * t + ph) for f, a, ph in spec)

    if kind == "mix":
        left = tones([(45, 0.22, 0.0), (120, 0.18, 0.4), (330, 0.12, 1.0), (900, 0.08, 2.0), (2100, 0.06, 0.3),
                      (7000, 0.04, 0.9), (15000, 0.02, 0.0)])
        right = tones([(52, 0.2, 1.1), (150, 0.16, 0.2), (420, 0.12, 0.5), (780, 0.08, 1.3), (2500, 0.05, 2.2),
                       (9000, 0.04, 0.1), (17000, 0.02, 0.7)])
        sig = np.stack([left, right]) + 0.01 * rng.standard_normal((2, n))
    elif kind == "noise":
        sig = 0.3 * rng.standard_normal((2, n))
        sig[1] = 0.6 * sig[0] + 0.8 * sig[1]
    elif kind == "loud":
        base = tones([(60, 0.8, 0.0), (240, 0.35, 0.5), (1200, 0.2, 1.0)])
        sig = np.stack([base, np.roll(base, 37) * 0.9]) + 0.15 * rng.standard_normal((2, n))
    elif kind == "quiet":
        sig = 10 ** (-50 / 20) * np.stack([tones([(80, 1, 0), (300, 0.7, 1), (900, 0.5, 2), (3000, 0.4, 0)]),
                                           tones([(95, 1, 1), (350, 0.7, 0), (1000, 0.5, 1), (4000, 0.4, 2)])])
    elif kind == "bursts":
        gate = ((t * 1000.0) % 60.0 < 25.0).astype(float)
        env = gate * (0.5 + 0.5 * np.sin(2 * np.pi * 3 * t))
        sig = np.stack([env * tones([(90, 0.6, 0), (700, 0.3, 0.5)]),
                        env * tones([(110, 0.5, 1), (2600, 0.3, 0.2)])])
        sig[:, gate == 0] = 0.0
    elif kind == "wide":
        # Opposite-polarity lows plus a little in-phase high content: what the Mono Maker acts on.
        low = tones([(35, 0.5, 0.0), (140, 0.2, 0.3)])
        high = tones([(5000, 0.1, 0.0)])
        sig = np.stack([low + high, -low + high])
    else:
        raise ValueError(kind)
    sig[:, :lead] = 0.0
    sig = sig.astype(np.float32)
    return sig[:1] if channels == 1 else sig


# ------------------------------------------------------------------------------------------------- cases

KNOBS = [p for p in ref.PARAMETERS if p[0] not in ("oversample", "bypass", "monobasson", "monobassolo")]


def grid_value(lo, hi, step, rng):
    k = rng.integers(0, int(round((hi - lo) / step)) + 1)
    return round(lo + k * step, 2)


def build_cases():
    """(name, signal kind, channels, --set values)."""
    cases = [("defaults", "mix", 2, {}), ("defaults mono", "mix", 1, {})]
    for pid, lo, hi, step, default, kind in KNOBS:
        for label, value in (("min", lo), ("max", hi)):
            if value != default:  # the default is covered by "defaults"
                cases.append(("%s %s" % (pid, label), "mix", 2, {pid: value}))
    everything = {"input": 6, "drive": 100, "bassamount": 100, "basscomp": 100, "clarityfreq": 1, "clarity": 100,
                  "midfocus": 100, "airfreq": 20000, "air": 100, "harmonicsmode": 1, "harmonicsamount": 100,
                  "width": 100, "monobass": 250, "monobasson": 1, "output": 24, "mix": 100, "outputdrive": 100,
                  "ceiling": -12}
    cases.append(("all max", "mix", 2, everything))
    cases.append(("all min", "mix", 2, {pid: lo for pid, lo, *_ in KNOBS}))
    cases += [
        ("mono maker on", "wide", 2, {"monobasson": 1, "monobass": 250, "width": 60}),
        ("mono maker off", "wide", 2, {"monobasson": 0, "monobass": 250, "width": 60}),
        ("mono maker 20 Hz", "wide", 2, {"monobasson": 1, "monobass": 20}),
        ("solo on", "mix", 2, {"monobassolo": 1, "monobasson": 1, "monobass": 180}),
        ("solo on mono", "mix", 1, {"monobassolo": 1, "monobass": 120}),
        ("odd harmonics", "loud", 2, {"drive": 70, "harmonicsamount": 100, "harmonicsmode": 0, "outputdrive": 60}),
        ("even harmonics", "loud", 2, {"drive": 70, "harmonicsamount": 100, "harmonicsmode": 1, "outputdrive": 60}),
        ("even harmonics quiet", "quiet", 2, {"drive": 100, "harmonicsamount": 50, "harmonicsmode": 1}),
        ("drive 0.01 amount 100", "mix", 2, {"drive": 0.01, "harmonicsamount": 100}),
        ("drive 0.02 amount 100", "mix", 2, {"drive": 0.02, "harmonicsamount": 100}),
        ("ceiling -12 loud", "loud", 2, {"ceiling": -12, "output": 6}),
        ("ceiling 0 loud", "loud", 2, {"ceiling": 0, "output": 12, "outputdrive": 100}),
        ("intensity 0", "mix", 2, {"air": 0}),
        ("intensity 100", "mix", 2, {"air": 100, "airfreq": 3000}),
        ("intensity 0.28", "mix", 2, {"air": 0.28}),
        ("intensity 0.29", "mix", 2, {"air": 0.29}),
        ("intensity 100 loud", "loud", 2, {"air": 100}),
        ("focus 100 loud", "loud", 2, {"midfocus": 100}),
        ("focus 100 quiet", "quiet", 2, {"midfocus": 100}),
        ("focus 100 bursts", "bursts", 2, {"midfocus": 100, "clarity": 100}),
        ("bass -100 comp 100", "loud", 2, {"bassamount": -100, "basscomp": 100, "clarity": 100}),
        ("bass +100 comp 100", "loud", 2, {"bassamount": 100, "basscomp": 100, "clarity": 100}),
        ("bass +100 comp 100 bursts", "bursts", 2, {"bassamount": 100, "basscomp": 100, "clarity": 100}),
        ("bass +100 comp 0.01", "loud", 2, {"bassamount": 100, "basscomp": 0.01, "clarity": 100}),
        ("bass +100 comp 0.02", "loud", 2, {"bassamount": 100, "basscomp": 0.02, "clarity": 100}),
        ("process 100 loud", "loud", 2, {"clarity": 100, "clarityfreq": 0}),
        ("process 100 quiet", "quiet", 2, {"clarity": 100, "clarityfreq": 1}),
        ("process 100 noise", "noise", 2, {"clarity": 100, "air": 100}),
        ("width 0.02", "mix", 2, {"width": 0.02}),
        ("width 0.03", "mix", 2, {"width": 0.03}),
        ("output drive 0.02", "loud", 2, {"outputdrive": 0.02}),
        ("output drive 0.03", "loud", 2, {"outputdrive": 0.03}),
        ("input -20 process 100", "loud", 2, {"input": -20, "clarity": 100, "midfocus": 100, "bassamount": 50}),
        ("input +6 neutral", "loud", 2, {"input": 6, "clarity": 0, "midfocus": 0, "air": 0, "width": 0}),
        ("dry/wet 0", "loud", 2, {"mix": 0, "clarity": 100, "output": 3}),
        ("dry/wet 37", "noise", 2, {"mix": 37, "clarity": 80, "drive": 50, "harmonicsamount": 60}),
        ("everything mono", "loud", 1, everything),
        ("bursts mono", "bursts", 1, {"bassamount": -60, "basscomp": 70, "clarity": 90, "midfocus": 80,
                                      "air": 60, "drive": 30, "harmonicsamount": 50}),
        ("bypass with solo", "mix", 2, {"bypass": 1, "monobassolo": 1, "clarity": 100}),
        ("bypass mono", "mix", 1, {"bypass": 1, "air": 100}),
    ]
    rng = np.random.default_rng(20261213)
    kinds = ("mix", "noise", "loud", "quiet", "bursts", "wide")
    for i in range(10):
        sets = {}
        for pid, lo, hi, step, default, kind in KNOBS:
            sets[pid] = float(rng.integers(0, 2)) if kind == "choice" else grid_value(lo, hi, step, rng)
        sets["monobasson"] = float(rng.integers(0, 2))
        sets["monobassolo"] = 1.0 if i in (3, 7) else 0.0
        sets["ceiling"] = round(float(sets["ceiling"]), 1)
        channels = 1 if i >= 8 else 2
        name = ("mono random %d" % (i - 7)) if channels == 1 else ("random %d" % (i + 1))
        cases.append((name, kinds[i % len(kinds)], channels, sets))
    cases.append(("mono random", "noise", 1, {"clarity": 70, "midfocus": 40, "air": 40, "bassamount": 30,
                                              "basscomp": 50, "drive": 20, "harmonicsamount": 40}))
    return cases


# ------------------------------------------------------------------------------------------------- running

def set_args(sets):
    args = []
    for k, v in sets.items():
        args += ["--set", "%s=%s" % (k, repr(float(v)))]
    return args


def run_renderer(renderer, workdir, tag, in_path, sets, block, keep_latency):
    out_path = os.path.join(workdir, tag + ".out.wav")
    cmd = [renderer] + set_args(sets) + ["--block", str(block)]
    if keep_latency:
        cmd.append("--keep-latency")
    cmd += [in_path, out_path]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        return None, None, "renderer failed (%d): %s" % (proc.returncode, proc.stderr.strip())
    m = re.search(r"latency: (\d+) samples", proc.stdout)
    audio, _ = ref.read_wav(out_path)
    os.remove(out_path)
    return audio, int(m.group(1)) if m else None, None


def main(argv):
    tolerance, only, jobs, renderer = 1e-5, None, 2, None
    i = 0
    while i < len(argv):
        if argv[i] == "--tolerance":
            tolerance = float(argv[i + 1])
            i += 2
        elif argv[i] == "--only":
            only = argv[i + 1]
            i += 2
        elif argv[i] == "--jobs":
            jobs = int(argv[i + 1])
            i += 2
        else:
            renderer = argv[i]
            i += 1
    if renderer is None or not os.access(renderer, os.X_OK):
        print(__doc__)
        return 2

    cases = [c for c in build_cases() if only is None or only in c[0]]
    failures = []
    results = {}  # (case, rate) -> (max error, block, channel, index, expected, actual)
    latencies = set()

    with tempfile.TemporaryDirectory(prefix="vivoravi-ref-") as workdir:
        jobs_list = []
        inputs = {}
        for ci, (name, kind, channels, sets) in enumerate(cases):
            for fs in RATES:
                n = int(round(SECONDS[fs] * fs))
                sig = make_signal(kind, fs, n, channels, seed=1000 + ci)
                path = os.path.join(workdir, "in-%d-%d.wav" % (ci, fs))
                ref.write_wav(path, sig, fs)
                inputs[(ci, fs)] = sig
                for block in BLOCKS:
                    if block == BLOCKS[0] or fs == ODD_BLOCK_RATE or name.startswith(ODD_BLOCK_CASES):
                        jobs_list.append((ci, fs, block, False, path))
                if name in KEEP_LATENCY_CASES:
                    jobs_list.append((ci, fs, 512, True, path))

        started = time.time()
        rendered = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(jobs, 1)) as pool:
            futures = {pool.submit(run_renderer, renderer, workdir, "r%d-%d-%d-%d" % (ci, fs, block, keep),
                                   path, cases[ci][3], block, keep): (ci, fs, block, keep)
                       for ci, fs, block, keep, path in jobs_list}
            for fut in concurrent.futures.as_completed(futures):
                key = futures[fut]
                audio, latency, error = fut.result()
                if error:
                    failures.append("%s at %d Hz, block %d: %s" % (cases[key[0]][0], key[1], key[2], error))
                    continue
                rendered[key] = audio
                latencies.add((key[1], latency))

        render_seconds = time.time() - started
        started = time.time()
        latency_of = {}
        for fs, lat in latencies:
            if lat is None:
                failures.append("no latency printed at %d Hz" % fs)
            latency_of.setdefault(fs, set()).add(lat)
        for fs, lats in latency_of.items():
            if len(lats) != 1:
                failures.append("latency differs between renders at %d Hz: %s" % (fs, sorted(lats)))

        # The model: one batch per rate holding every case (stereo, mono, bypassed). The model's output does
        # not depend on the host block size while the parameters stay fixed (the renderer cannot change them
        # during a render), so one model render serves both block sizes; the raw host output gives both the
        # latency-removed and the latency-kept file.
        for fs in RATES:
            latency = min(latency_of.get(fs, {0}))
            params = [ref.full_parameter_set(c[3]) for c in cases]
            host = ref.render_host([inputs[(ci, fs)] for ci in range(len(cases))], fs, params, block_size=512,
                                   latency=latency)
            for ci, (name, kind, channels, sets) in enumerate(cases):
                n = inputs[(ci, fs)].shape[1]
                worst = None
                for block, keep in [(b, False) for b in BLOCKS] + [(512, True)]:
                    got = rendered.get((ci, fs, block, keep))
                    if got is None:
                        continue
                    exp = host[ci][:, :n] if keep else host[ci][:, latency:latency + n]
                    if got.shape != exp.shape:
                        failures.append("%s at %d Hz: output shape %s, expected %s" % (name, fs, got.shape,
                                                                                        exp.shape))
                        continue
                    err = np.abs(got.astype(np.float64) - exp.astype(np.float64))
                    ch, idx = np.unravel_index(int(np.argmax(err)), err.shape)
                    entry = (float(err[ch, idx]), "%d%s" % (block, " kept latency" if keep else ""), int(ch),
                             int(idx), float(exp[ch, idx]), float(got[ch, idx]))
                    if worst is None or entry[0] > worst[0]:
                        worst = entry
                if worst is not None:
                    results[(ci, fs)] = worst
        model_seconds = time.time() - started

    # Table: one row per case, the largest error per rate; details of the worst sample for failing rows.
    header = "%-28s %-6s" % ("case", "ch") + "".join("%12s" % ("%g kHz" % (fs / 1000)) for fs in RATES)
    print(header)
    print("-" * len(header))
    detail = []
    for ci, (name, kind, channels, sets) in enumerate(cases):
        row = "%-28s %-6s" % (name[:28], "mono" if channels == 1 else "stereo")
        for fs in RATES:
            r = results.get((ci, fs))
            if r is None:
                row += "%12s" % "-"
                continue
            mark = "!" if r[0] > tolerance else " "
            row += "%11.2e%s" % (r[0], mark)
            if r[0] > tolerance:
                detail.append("  %s @ %d Hz block %s: channel %d sample %d expected %.9g got %.9g (|err| %.3g) %s"
                              % (name, fs, r[1], r[2], r[3], r[4], r[5], r[0], kind))
        print(row)
    print("latency: %s" % ", ".join("%d Hz: %s" % (fs, sorted(latency_of.get(fs, []))) for fs in RATES))
    worst = max((r[0] for r in results.values()), default=float("nan"))
    print("cases: %d, renders compared: %d, largest error %.3g, tolerance %g (renders %.0f s, model %.0f s)"
          % (len(cases), len(rendered), worst, tolerance, render_seconds, model_seconds))
    if detail:
        print("above tolerance (worst sample per case and rate):")
        print("\n".join(detail))
    for f in failures:
        print("FAILURE: " + f)
    missing = len(cases) * len(RATES) - len(results)
    if missing:
        print("FAILURE: %d case/rate pairs without a comparison" % missing)
    ok = not detail and not failures and not missing
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
