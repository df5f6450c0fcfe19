#!/usr/bin/python3
"""Independent reference model of the VIVORAVI signal engine (High Quality 4x off).

Written independently of the C++ engine sources. It models:

- the parameter values as the host-side framework stores them (32-bit float, snapped to the step),
- the block frame: settings read once per block, the sub-block split, the base-rate output pass with its
  latency delay, the bypass path and the Mono Maker Solo post-pass over the whole block,
- the per-channel chain: bass contour and compressor, Mid-Hi shelf with mud phase term and Intensity blend,
  Focus Mid, LC-EQ with coil saturation,
- the stereo stage: Mono Maker side high-pass, expander and tube stage,
- the output step: harmonics, dry/wet, output gain, output drive and soft ceiling.

The per-sample loops are vectorised over a batch of independent renders (each with its own input, channel layout
and parameter set) so that many cases cost one Python loop.

Meters and the analysis tap are not modelled: they do not reach the audio output.

Number formats: filter and detector states and coefficients are doubles; signals are rounded to 32-bit float
at the end of each step and wherever a step names a float (filter outputs, `xin`, `mudBand`, `lpTune`, the
envelope read as float, the stage outputs). Inside a step the arithmetic is double, except for a few differences
of two float signals that are taken in float, as C++ float arithmetic does: the shelf input (xin - lpTune), the
all-pass difference of the phase term, the three Focus Mid deltas and the LC-EQ boost blend (y - s). Those
sub-step choices move a sample by at most one float step; they matter only where a later stage has a large
gain (all output stages at maximum amplify one step by about 250).

Command line use (one file), like vivoravi-render with High Quality 4x off:
    engine_reference.py [--set ID=VALUE ...] [--block N] [--latency N] [--keep-latency] INPUT.wav OUTPUT.wav
N is the processor's reported latency (vivoravi-render prints it). The output lines up with the input
(latency removed) unless --keep-latency is given.
"""

import math
import struct
import sys

import numpy as np

F32 = np.float32

# --------------------------------------------------------------------------------------------------------------
# Parameters: (identifier, minimum, maximum, step, default, kind)
PARAMETERS = [
    ("input", -20.0, 6.0, 0.01, 0.0, "float"),
    ("drive", 0.0, 100.0, 0.01, 0.0, "float"),
    ("bassamount", -100.0, 100.0, 0.01, 0.0, "float"),
    ("basscomp", 0.0, 100.0, 0.01, 8.0, "float"),
    ("clarityfreq", 0.0, 1.0, 0.01, 0.54, "float"),
    ("clarity", 0.0, 100.0, 0.01, 20.0, "float"),
    ("midfocus", 0.0, 100.0, 0.01, 0.0, "float"),
    ("airfreq", 2000.0, 20000.0, 1.0, 9500.0, "float"),
    ("air", 0.0, 100.0, 0.01, 10.0, "float"),
    ("harmonicsmode", 0.0, 1.0, 1.0, 0.0, "choice"),
    ("harmonicsamount", 0.0, 100.0, 0.01, 0.0, "float"),
    ("width", 0.0, 100.0, 0.01, 12.0, "float"),
    ("monobass", 20.0, 250.0, 1.0, 100.0, "float"),
    ("monobasson", 0.0, 1.0, 1.0, 0.0, "bool"),
    ("monobassolo", 0.0, 1.0, 1.0, 0.0, "bool"),
    ("output", -24.0, 24.0, 0.01, 0.0, "float"),
    ("mix", 0.0, 100.0, 0.01, 100.0, "float"),
    ("outputdrive", 0.0, 100.0, 0.01, 0.0, "float"),
    ("ceiling", -12.0, 0.0, 0.1, 0.0, "float"),
    ("oversample", 0.0, 1.0, 1.0, 0.0, "bool"),
    ("bypass", 0.0, 1.0, 1.0, 0.0, "bool"),
]
PARAMETER_TABLE = {p[0]: p for p in PARAMETERS}


class _Range:
    """Linear normalisable range (skew 1) evaluated in 32-bit float, as the host framework does."""

    def __init__(self, start, end, interval):
        self.start, self.end, self.interval = F32(start), F32(end), F32(interval)

    def snap(self, v):
        v = F32(v)
        if self.interval > 0:
            v = self.start + self.interval * F32(np.floor((v - self.start) / self.interval + F32(0.5)))
        if v <= self.start or self.end <= self.start:
            return self.start
        return self.end if v >= self.end else F32(v)

    def to01(self, v):
        p = (F32(v) - self.start) / (self.end - self.start)
        return F32(min(max(p, F32(0.0)), F32(1.0)))

    def from01(self, p):
        p = F32(min(max(F32(p), F32(0.0)), F32(1.0)))
        return F32(self.start + (self.end - self.start) * p)


def stored_parameter_value(identifier, value=None):
    """The real value the engine reads for a parameter: the default (never set), or `value` set by
    setValueNotifyingHost(convertTo0to1(value)) and read back through the state tree's adapter."""
    _, lo, hi, step, default, kind = PARAMETER_TABLE[identifier]
    if kind in ("bool", "choice"):
        v = default if value is None else value
        if kind == "bool":
            return 1.0 if v >= 0.5 else 0.0
        return float(int(round(min(max(v, lo), hi))))
    r = _Range(lo, hi, step)
    param_to01 = lambda v: r.to01(r.snap(v))          # the parameter's convertTo0to1
    param_from01 = lambda p: r.snap(r.from01(p))      # the parameter's convertFrom0to1
    if value is None:
        # The adapter starts from range.convertFrom0to1(parameter default), without snapping.
        return float(r.from01(param_to01(default)))
    stored = param_from01(param_to01(value))          # setValue stores the snapped real value
    return float(param_from01(param_to01(stored)))    # the adapter's denormalise(getValue())


def full_parameter_set(sets=None):
    sets = dict(sets or {})
    for k in sets:
        if k not in PARAMETER_TABLE:
            raise KeyError("unknown parameter " + k)
    return {pid: stored_parameter_value(pid, sets.get(pid)) for pid, *_ in PARAMETERS}


# --------------------------------------------------------------------------------------------------------------
# Helpers

def r32(a):
    """Round to 32-bit float, keep as float64 for further double arithmetic."""
    return np.asarray(a, dtype=np.float64).astype(np.float32).astype(np.float64)


def gain_db(d):
    d = np.asarray(d, dtype=np.float64)
    return np.where(d > -100.0, np.power(10.0, d / 20.0), 0.0)


def limit_frequency(f, fs):
    return np.minimum(f, 0.45 * fs)


def one_pole_coefficient(f, fs):
    return np.exp(-2.0 * math.pi * limit_frequency(np.asarray(f, dtype=np.float64), fs) / fs)


def peaking(f, q, a_amp, fs):
    """Peaking equaliser coefficients (b0, b1, b2, a1, a2) with amplitude factor A."""
    w0 = 2.0 * math.pi * limit_frequency(np.asarray(f, dtype=np.float64), fs) / fs
    alpha = np.sin(w0) / (2.0 * q)
    a0 = 1.0 + alpha / a_amp
    cw = np.cos(w0)
    return ((1.0 + alpha * a_amp) / a0, -2.0 * cw / a0, (1.0 - alpha * a_amp) / a0, -2.0 * cw / a0,
            (1.0 - alpha / a_amp) / a0)


def lowpass2(f, q, fs):
    w0 = 2.0 * math.pi * np.asarray(f, dtype=np.float64) / fs
    alpha = np.sin(w0) / (2.0 * q)
    a0 = 1.0 + alpha
    cw = np.cos(w0)
    return ((1.0 - cw) / 2.0 / a0, (1.0 - cw) / a0, (1.0 - cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0)


class Biquad:
    """Coefficients and states of a batch of transposed-direct-form-II biquads (doubles), shape K."""

    def __init__(self, shape):
        self.coefficients = tuple(np.full(shape, 1.0 if i == 0 else 0.0) for i in range(5))
        self.s1 = np.zeros(shape)
        self.s2 = np.zeros(shape)

    def set(self, coefficients):
        shape = self.s1.shape
        self.coefficients = tuple(np.broadcast_to(np.asarray(c, dtype=np.float64), shape).copy()
                                  for c in coefficients)

    def run(self, x):
        """x: (m, *shape) doubles. Returns the outputs (m, *shape), updating the states sample by sample."""
        b0, b1, b2, a1, a2 = self.coefficients
        s1, s2 = self.s1, self.s2
        out = np.empty_like(x)
        for i in range(x.shape[0]):
            xi = x[i]
            y = b0 * xi + s1
            s1 = b1 * xi - a1 * y + s2
            s2 = b2 * xi - a2 * y
            out[i] = y
        self.s1, self.s2 = s1, s2
        return out


def run_one_poles(state, a, x):
    """One-pole low-passes s = s + (1 - a)(x - s). state, a: shape K; x: (m, K). Returns (outputs, state)."""
    c = 1.0 - a
    s = state
    out = np.empty_like(x)
    for i in range(x.shape[0]):
        s = s + c * (x[i] - s)
        out[i] = s
    return out, s


def run_detectors(env, level, k_attack, k_release):
    """Peak followers: k = attack coefficient when the level is above the envelope, else release;
    env = (1 - k) level + k env. env, k_*: shape K; level: (m, K). Returns (envelopes after each sample, env)."""
    out = np.empty_like(level)
    for i in range(level.shape[0]):
        lv = level[i]
        k = np.where(lv > env, k_attack, k_release)
        env = (1.0 - k) * lv + k * env
        out[i] = env
    return out, env


def db_floor(e, floor):
    """max(20 log10 e, floor) for e > 0, else floor."""
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(e > 0.0, np.maximum(20.0 * np.log10(np.where(e > 0.0, e, 1.0)), floor), floor)


def odd_shaper(x, k, tanh_k):
    return np.tanh(k * x) / tanh_k


def even_shaper(x, k, b, tanh_b, norm):
    return (np.tanh(k * x + b) - tanh_b) / norm


# --------------------------------------------------------------------------------------------------------------
# Engine

FOCUS_FILTERS = ((320.0, 0.82, -2.4), (800.0, 0.88, -2.0), (2100.0, 0.62, 1.8))
SOLO_Q = (0.541196100146197, 1.306562964876377)
CHAIN_LOWPASSES = 9  # 150, 55 (bass); 180, 650 (mud band); tune; 180, 400, 600, 1100 (Focus Mid bands)


class Engine:
    """A batch of B independent processor instances at one sample rate and one channel layout.

    All per-sample signals are arrays shaped (samples, 2, B) (channel 0 left, 1 right) or (samples, B)."""

    def __init__(self, sample_rate, batch, stereo, max_block_size=512, latency=0):
        """stereo: one flag per instance (True: stereo layout, False: mono), or one flag for all."""
        self.fs = float(max(sample_rate, 1.0))
        self.B = batch
        self.stereo = np.broadcast_to(np.asarray(stereo, dtype=bool), (batch,)).copy()
        self.max_block = max(int(max_block_size), 1)
        self.latency = int(latency)
        ch = (2, batch)
        self.lowpass_state = np.zeros((CHAIN_LOWPASSES,) + ch)
        self.lowpass_coefficient = np.zeros((CHAIN_LOWPASSES,) + ch)
        self.envelopes = np.zeros((4,) + ch)  # bass, mud, focus low, focus high
        self.allpass_in = np.zeros(ch)
        self.allpass_out = np.zeros(ch)
        self.prev_process = np.zeros(ch)
        self.focus_peaks = Biquad((3,) + ch)
        self.lceq = Biquad(ch)
        self.side_state = np.zeros(batch)
        self.side_coefficient = np.zeros(batch)
        self.solo = [Biquad((batch,)), Biquad((batch,))]
        self.delay_history = np.zeros((max(self.latency, 0), 2, batch))  # oldest first

    # ---------------------------------------------------------------- settings and per-block coefficients
    def update_block_settings(self, params):
        """params: list of B dicts of stored real values (read once per block). Returns the per-block values
        as arrays of shape (B,) and sets every filter coefficient."""
        fs = self.fs
        B = self.B
        v = {pid: np.array([float(p[pid]) for p in params]) for pid, *_ in PARAMETERS}
        s = {}
        s["input_gain"] = gain_db(v["input"])
        s["drive"] = d = v["drive"] / 100.0
        s["c"] = c = v["basscomp"] / 100.0
        amount = v["bassamount"] / 100.0
        s["process"] = p = v["clarity"] / 100.0
        focus = v["midfocus"] / 100.0
        s["I"] = I = v["air"] / 100.0
        s["even"] = v["harmonicsmode"] >= 0.5
        s["hamount"] = v["harmonicsamount"] / 100.0
        s["W"] = W = v["width"] / 100.0
        s["mono_on"] = v["monobasson"] >= 0.5
        s["solo_on"] = v["monobassolo"] >= 0.5
        s["mix"] = v["mix"] / 100.0
        s["out_gain"] = gain_db(v["output"])
        s["o"] = o = v["outputdrive"] / 100.0
        s["C"] = gain_db(v["ceiling"])
        tune = 22000.0 * np.power(0.05, np.clip(v["clarityfreq"], 0.0, 1.0))
        s["bypass"] = v["bypass"] >= 0.5
        s["oversample"] = v["oversample"] >= 0.5

        # Bass section.
        pos = np.maximum(amount, 0.0)
        neg = np.maximum(-amount, 0.0)
        s["band_gain"] = np.where(amount >= 0.0, gain_db(2.5 * pos), gain_db(-1.5 * neg))
        s["sub_gain"] = np.where(amount >= 0.0, gain_db(-pos), gain_db(3.0 * neg))
        s["threshold"] = -10.0 - 16.0 * c
        s["slope"] = -(1.0 - 1.0 / np.maximum(1.0 + 3.5 * c, 1.0))

        # Mid/high and Focus Mid.
        s["shelf"] = np.power(10.0, 3.0 * p / 20.0) - 1.0
        s["mud_reduction"] = 0.16 * p
        s["blend"] = 0.18 * I
        s["F"] = np.sqrt(focus)

        # Detector coefficients: bass 8/120 ms, mud 3/80 ms, Focus Mid 18/150 ms (both bands).
        attack = [math.exp(-1.0 / (0.008 * fs)), math.exp(-1.0 / (0.003 * fs)), math.exp(-1.0 / (0.018 * fs)),
                  math.exp(-1.0 / (0.018 * fs))]
        release = [math.exp(-1.0 / (0.12 * fs)), math.exp(-1.0 / (0.08 * fs)), math.exp(-1.0 / (0.15 * fs)),
                   math.exp(-1.0 / (0.15 * fs))]
        shape = (4, 2, B)
        self.env_attack = np.broadcast_to(np.array(attack)[:, None, None], shape).copy()
        self.env_release = np.broadcast_to(np.array(release)[:, None, None], shape).copy()

        tune = np.where(tune < 5.0, 5.0, tune)
        freqs = [150.0, 55.0, 180.0, 650.0, tune, 180.0, 400.0, 600.0, 1100.0]
        for j, f in enumerate(freqs):
            self.lowpass_coefficient[j] = np.broadcast_to(one_pole_coefficient(f, fs), (B,))[None, :]
        coefficient_sets = [peaking(f, q, 10.0 ** (g / 40.0), fs) for f, q, g in FOCUS_FILTERS]
        self.focus_peaks.set([np.array([cs[j] for cs in coefficient_sets])[:, None, None] for j in range(5)])

        # LC-EQ.
        centre = np.where(v["airfreq"] < 10.0, 10.0, v["airfreq"])
        self.lceq.set([cf[None, :] for cf in peaking(centre, 0.72, np.power(10.0, 4.5 * I / 40.0), fs)])
        s["sat_k"] = 1.0 + 5.0 * 0.035 * I
        s["sat_norm"] = np.tanh(s["sat_k"])
        s["sat_active"] = 0.035 * I > 0.0001

        # Stereo stage and solo.
        s["side_gain"] = 1.0 + 0.8 * W
        s["tube_active"] = 0.4 * W > 0.0001
        s["kT"] = 1.0 + 5.0 * (0.4 * W)
        s["tube_norm"] = np.tanh(s["kT"])
        fm = v["monobass"]
        self.side_coefficient = np.exp(-2.0 * math.pi * np.where(fm < 5.0, 5.0, np.minimum(fm, 0.45 * fs)) / fs)
        solo_f = np.where(fm < 10.0, 10.0, np.minimum(fm, 0.45 * fs))
        self.solo[0].set(lowpass2(solo_f, SOLO_Q[0], fs))
        self.solo[1].set(lowpass2(solo_f, SOLO_Q[1], fs))

        # Output pass.
        s["h_active"] = d > 0.0001
        s["hk"] = 1.0 + 5.0 * d
        s["hb"] = 0.18 * d
        s["hk_tanh"] = np.tanh(s["hk"])
        s["hb_tanh"] = np.tanh(s["hb"])
        s["hN"] = np.maximum(np.tanh(s["hk"] + s["hb"]) - s["hb_tanh"], s["hb_tanh"] - np.tanh(s["hb"] - s["hk"]))
        s["o_active"] = 0.45 * o > 0.0001
        s["ok"] = 1.0 + 5.0 * (0.45 * o)
        s["ob"] = 0.18 * (0.45 * o)
        s["ok_tanh"] = np.tanh(s["ok"])
        s["ob_tanh"] = np.tanh(s["ob"])
        s["oN"] = np.maximum(np.tanh(s["ok"] + s["ob"]) - s["ob_tanh"], s["ob_tanh"] - np.tanh(s["ob"] - s["ok"]))
        s["o_blend"] = 0.65 * o
        s["knee"] = 0.98 * s["C"]
        s["range"] = s["C"] - s["knee"]
        return s

    # ---------------------------------------------------------------- first pass: per-channel chain
    def channel_chain(self, s, x):
        """x: raw input (m, 2, B) as doubles of float values. Returns the processed samples (m, 2, B)."""
        m = x.shape[0]
        xin = r32(s["input_gain"] * x)

        # Every low-pass of the chain is fed with xin; their outputs are rounded to float.
        fed = np.broadcast_to(xin[:, None], (m, CHAIN_LOWPASSES) + xin.shape[1:])
        lp, self.lowpass_state = run_one_poles(self.lowpass_state, self.lowpass_coefficient, fed)
        lp = r32(lp)
        lp150, lp55, lp180, lp650, lp_tune, f180, f400, f600, f1100 = (lp[:, j] for j in range(CHAIN_LOWPASSES))

        # Detector inputs: bass contour, mud band, Focus Mid bands.
        shaped = r32((lp150 - lp55) * s["band_gain"] + lp55 * s["sub_gain"])
        mud = r32(lp650 - lp180)
        band_low = np.abs(r32(f400 - f180))
        band_high = np.abs(r32(f1100 - f600))
        levels = np.stack([np.abs(shaped), np.abs(mud), band_low, band_high], axis=1)
        env, self.envelopes = run_detectors(self.envelopes, levels, self.env_attack, self.env_release)
        env = r32(env)
        bass_env, mud_env, env_low, env_high = (env[:, j] for j in range(4))

        # Bass compressor and contour difference.
        c = s["c"]
        L = db_floor(bass_env, -120.0)
        over = L - s["threshold"]
        slope = s["slope"]
        change = np.where(np.abs(over) < 3.0, slope * (over + 3.0) ** 2 / 12.0,
                          np.where(over >= 3.0, slope * over, 0.0))
        gain = np.where((c <= 0.0001) | (bass_env <= 1e-9), 1.0, gain_db(change * c))
        bass_delta = r32((shaped - lp150) * gain)

        # Mud phase term: all-pass with a coefficient that follows the mud level.
        p = s["process"]
        D = db_floor(mud_env, -60.0)
        w = np.clip((D + 42.0) / 30.0, 0.0, 1.0)
        kap = -0.75 * w - 0.05
        y = np.empty_like(mud)
        prev_in, prev_out = self.allpass_in, self.allpass_out
        for i in range(m):
            k = kap[i]
            out = k * mud[i] + prev_in - k * prev_out
            prev_in = mud[i]
            prev_out = out
            y[i] = out
        self.allpass_in, self.allpass_out = prev_in, prev_out
        phase = r32(r32(y) - mud) * p * w * 0.35

        # Mid-Hi Tune shelf, Process signal and the Intensity blend with the previous Process signal.
        process_signal = r32(r32(xin - lp_tune) * s["shelf"] - mud * s["mud_reduction"] + phase)
        previous = np.concatenate([self.prev_process[None], process_signal[:-1]])
        self.prev_process = process_signal[-1].copy()
        mid_hi = r32(process_signal + s["blend"] * (previous - process_signal))

        # Focus Mid.
        wL = np.clip((db_floor(env_low, -120.0) + 42.0) / 20.0, 0.0, 1.0)
        wH = np.clip((db_floor(env_high, -120.0) + 42.0) / 20.0, 0.0, 1.0)
        peaks = r32(self.focus_peaks.run(np.broadcast_to(xin[:, None], (m, 3) + xin.shape[1:])))
        y320, y800, y2100 = peaks[:, 0], peaks[:, 1], peaks[:, 2]
        F = s["F"]
        focus = r32(F * wL * r32(y320 - xin) + F * wH * r32(y800 - xin) + F * np.maximum(wL, wH) * r32(y2100 - xin))

        channel_sum = r32(x + p * (bass_delta + mid_hi) + focus)

        # LC-EQ stage.
        I = s["I"]
        sig = channel_sum
        y = r32(self.lceq.run(sig))
        sig = r32(sig + I * r32(y - sig))
        sat = np.where(s["sat_active"], np.tanh(s["sat_k"] * sig) / s["sat_norm"], sig)
        sig = np.where(I > 0.0, r32(sig + I * (sat - sig)), sig)
        return sig

    # ---------------------------------------------------------------- first pass: stereo stage
    def stereo_stage(self, s, L, R):
        mid = r32((L + R) * 0.5)
        side = r32((L - R) * 0.5)
        side_low, self.side_state = run_one_poles(self.side_state, self.side_coefficient, side)
        side_low = r32(side_low)
        side = np.where(s["mono_on"], r32(side - side_low), side)
        side = r32(side * s["side_gain"])
        L = r32(mid + side)
        R = r32(mid - side)
        W, active = s["W"], s["tube_active"]
        L = np.where(active, r32(L + 0.025 * W * (np.tanh(s["kT"] * L) / s["tube_norm"] - L)), L)
        R = np.where(active, r32(R + 0.025 * W * (np.tanh(s["kT"] * R) / s["tube_norm"] - R)), R)
        return L, R

    # ---------------------------------------------------------------- output pass (base rate)
    def output_step(self, s, wet, dry):
        even = s["even"]
        with np.errstate(over="ignore", invalid="ignore"):
            h = np.where(even, even_shaper(wet, s["hk"], s["hb"], s["hb_tanh"], s["hN"]),
                         odd_shaper(wet, s["hk"], s["hk_tanh"]))
        h = np.where(s["h_active"], h, wet)
        x = r32(wet + s["hamount"] * (h - wet))
        m = s["mix"]
        x = r32((x * m + dry * (1.0 - m)) * s["out_gain"])
        y = np.where(even, even_shaper(x, s["ok"], s["ob"], s["ob_tanh"], s["oN"]),
                     odd_shaper(x, s["ok"], s["ok_tanh"]))
        x = np.where(s["o_active"], r32(x + s["o_blend"] * (y - x)), x)
        knee, rng = s["knee"], s["range"]
        ax = np.abs(x)
        soft = np.sign(x) * (knee + rng * (1.0 - np.exp(-(ax - knee) / rng)))
        return np.where(ax <= knee, x, r32(soft))

    def delay(self, out):
        """Latency delay line, read before write: `latency` samples of delay, starting from silence."""
        if self.latency <= 0:
            return out
        joined = np.concatenate([self.delay_history, out])
        self.delay_history = joined[-self.latency:].copy()
        return joined[:out.shape[0]]

    def solo_lowpass(self, out):
        """Fourth-order low-pass of the output's mid signal; float between and after the sections."""
        mid = np.where(self.stereo, r32((out[:, 0] + out[:, 1]) / 2.0), out[:, 0])
        y1 = r32(self.solo[0].run(mid))
        return r32(self.solo[1].run(y1))

    # ---------------------------------------------------------------- block frame
    def _chain_states(self):
        return [self.lowpass_state, self.envelopes, self.allpass_in, self.allpass_out, self.prev_process,
                self.focus_peaks.s1, self.focus_peaks.s2, self.lceq.s1, self.lceq.s2]

    def _restore_chain_states(self, saved, keep_old):
        """Bypassed instances: the channel chain and the stereo stage keep their states."""
        (self.lowpass_state, self.envelopes, self.allpass_in, self.allpass_out, self.prev_process,
         self.focus_peaks.s1, self.focus_peaks.s2, self.lceq.s1, self.lceq.s2) = (
            np.where(keep_old, old, new) for old, new in zip(saved, self._chain_states()))

    def process_block(self, buf, params):
        """buf: float32 (n, 2, B), processed in place (channel 1 unused by mono instances).
        params: list of B dicts, read once for the block."""
        n = buf.shape[0]
        if n == 0:
            return
        s = self.update_block_settings(params)
        if s["oversample"].any():
            raise NotImplementedError("the reference models the base-rate path only (High Quality 4x off)")
        stereo, bypass = self.stereo, s["bypass"]
        raw = buf.astype(np.float64)
        raw[:, 1] = np.where(stereo, raw[:, 1], raw[:, 0])  # mono: the raw right is the single channel again
        saved_chain = self._chain_states()
        saved_side = self.side_state

        out = np.empty_like(raw)
        for pos in range(0, n, self.max_block):
            x = raw[pos:pos + self.max_block]
            if bypass.all():
                result = x
            else:
                processed = self.channel_chain(s, x)
                L, R = self.stereo_stage(s, processed[:, 0], processed[:, 1])
                L = np.where(stereo, L, processed[:, 0])
                R = np.where(stereo, R, 0.0)  # mono: the processed right is 0
                result = self.output_step(s, np.stack([L, R], axis=1), x)
            # Bypass path: the input itself goes through the same latency delay line.
            result = np.where(bypass, x, result)
            out[pos:pos + self.max_block] = self.delay(result)

        # The solo low-pass is fed with the final output of every block, bypassed or not; the solo replaces the
        # output only in processed blocks.
        y = self.solo_lowpass(out)
        apply = s["solo_on"] & ~bypass
        out[:, 0] = np.where(apply, y, out[:, 0])
        out[:, 1] = np.where(apply & stereo, y, out[:, 1])

        self._restore_chain_states(saved_chain, bypass)
        self.side_state = np.where(bypass | ~stereo, saved_side, self.side_state)
        buf[:] = out.astype(np.float32)
        buf[:, 1] = np.where(stereo, buf[:, 1], 0.0)


def render_host(inputs, sample_rate, params, block_size=512, max_block_size=None, latency=0):
    """Run a batch of renders the way vivoravi-render drives the processor.

    inputs: list of B float32 arrays (channels, n), channels 1 or 2, all of the same length n; params: list of B
    parameter dicts (stored real values, see full_parameter_set). Each instance is prepared with
    `max_block_size` (default: the block size); the host feeds blocks of `block_size` samples over the input
    followed by `latency` samples of silence. Returns the raw host outputs, float32 (channels, n + latency) each.
    The renderer writes host[:, latency:latency + n] (latency removed, lined up with the input) by default and
    host[:, :n] with --keep-latency.
    """
    B = len(inputs)
    n = inputs[0].shape[1]
    stereo = np.array([x.shape[0] == 2 for x in inputs])
    eng = Engine(sample_rate, B, stereo, max_block_size=max_block_size or block_size, latency=latency)
    total = n + latency
    host = np.zeros((total, 2, B), dtype=np.float32)
    for j, x in enumerate(inputs):
        host[:n, :x.shape[0], j] = np.asarray(x, dtype=np.float32).T
    for start in range(0, total, block_size):
        block = host[start:start + block_size].copy()
        eng.process_block(block, params)
        host[start:start + block_size] = block
    return [host[:, :x.shape[0], j].T.copy() for j, x in enumerate(inputs)]


def render(audio, sample_rate, params, block_size=512, latency=0, keep_latency=False):
    """One render as the renderer writes it: audio float32 (channels, n), params one dict."""
    n = audio.shape[1]
    host = render_host([audio], sample_rate, [params], block_size=block_size, latency=latency)[0]
    return host[:, :n] if keep_latency else host[:, latency:latency + n]


# --------------------------------------------------------------------------------------------------------------
# WAV input and output (32-bit float or 16/24/32-bit PCM in; 32-bit float out)

def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + " is not a RIFF/WAVE file")
    pos = 12
    fmt = None
    samples = None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE and len(body) >= 26:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, align, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(path + ": missing fmt or data chunk")
    tag, channels, rate, align, bits = fmt
    frames = len(samples) // align
    raw = samples[:frames * align]
    if tag == 3 and bits == 32:
        a = np.frombuffer(raw, dtype="<f4")
    elif tag == 1 and bits == 16:
        a = np.frombuffer(raw, dtype="<i2").astype(np.float32) / 32768.0
    elif tag == 1 and bits == 24:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        a = (np.where(v >= 1 << 23, v - (1 << 24), v).astype(np.float64) / float(1 << 23)).astype(np.float32)
    elif tag == 1 and bits == 32:
        a = (np.frombuffer(raw, dtype="<i4").astype(np.float64) / 2147483648.0).astype(np.float32)
    else:
        raise ValueError("%s: unsupported WAV format tag %d with %d bits" % (path, tag, bits))
    return a.reshape(frames, channels).T.astype(np.float32), float(rate)


def write_wav(path, audio, rate):
    """audio: float32 (channels, n)."""
    audio = np.asarray(audio, dtype="<f4")
    channels = audio.shape[0]
    payload = np.ascontiguousarray(audio.T).tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, int(rate), int(rate) * 4 * channels, 4 * channels, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(payload)) + payload
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main(argv):
    sets, block, latency, keep, files = {}, 512, 0, False, []
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--set":
            key, value = argv[i + 1].split("=", 1)
            sets[key] = float(value)
            i += 2
        elif a == "--block":
            block = int(argv[i + 1])
            i += 2
        elif a == "--latency":
            latency = int(argv[i + 1])
            i += 2
        elif a == "--keep-latency":
            keep = True
            i += 1
        else:
            files.append(a)
            i += 1
    if len(files) != 2:
        print(__doc__)
        return 2
    audio, rate = read_wav(files[0])
    out = render(audio, rate, full_parameter_set(sets), block_size=block, latency=latency, keep_latency=keep)
    write_wav(files[1], out, rate)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
