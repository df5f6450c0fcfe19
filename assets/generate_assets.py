#!/usr/bin/python3
"""Procedural generator for the editor's bitmap artwork.

Writes five images next to this script:

    talvex_knob_cap.png                 512 x 502 RGBA, machined knob cap seen from above
    talvex_button_skin.png              512 x 184 RGBA, wide anodised button
    talvex_icon_button_skin.png         512 x 512 RGBA, square anodised button
    talvex_worn_faceplate_texture.png   512 x 512 RGB, seamless worn metal
    talvex_soundsystem_backdrop.jpg     1440 x 845 baseline JPEG, sound-system scene

and asset_report.txt with the size, mode and visible bounding box (alpha >= 13)
of each file.  Everything is derived from fixed seeds, so re-running the script
reproduces the same bytes.  Only numpy and Pillow (Debian's python3-numpy and
python3-pil) are needed:

    /usr/bin/python3 assets/generate_assets.py
"""

import hashlib
import os
import sys

import numpy as np
from PIL import Image

OUT_DIR = os.path.dirname(os.path.abspath(__file__))
SEED = 20240611
VISIBLE_ALPHA = 13          # a pixel counts as visible from this alpha upwards
BODY_ALPHA = 253            # alpha of the opaque bodies

F32 = np.float32


# ---------------------------------------------------------------------------
# Small numeric helpers
# ---------------------------------------------------------------------------

def rng_for(name):
    """Independent generator per image, so tuning one never changes another."""
    digest = hashlib.sha256(("%d:%s" % (SEED, name)).encode()).digest()
    return np.random.default_rng(int.from_bytes(digest[:8], "little"))


def _gauss_axis_wrap(a, sigma, axis):
    n = a.shape[axis]
    f = np.fft.rfftfreq(n)
    resp = np.exp(-2.0 * (np.pi * sigma * f) ** 2)
    shape = [1] * a.ndim
    shape[axis] = resp.size
    gloss = np.fft.rfft(a, axis=axis) * resp.reshape(shape)
    return np.fft.irfft(gloss, n=n, axis=axis).astype(F32)


def blur(a, sx, sy=None, wrap=False):
    """Separable Gaussian blur of a 2-D (or HxWxC) array.

    wrap=True treats the array as periodic (used for the tileable texture);
    otherwise edges are reflected."""
    if sy is None:
        sy = sx
    a = np.asarray(a, dtype=F32)
    for sigma, axis in ((sx, 1), (sy, 0)):
        if sigma <= 0:
            continue
        if wrap:
            a = _gauss_axis_wrap(a, sigma, axis)
        else:
            pad = int(4 * sigma) + 2
            pad = min(pad, a.shape[axis] - 1)
            widths = [(0, 0)] * a.ndim
            widths[axis] = (pad, pad)
            p = np.pad(a, widths, mode="reflect")
            p = _gauss_axis_wrap(p, sigma, axis)
            sl = [slice(None)] * a.ndim
            sl[axis] = slice(pad, pad + a.shape[axis])
            a = p[tuple(sl)]
    return a


def norm(a):
    a = a - a.mean()
    s = a.std()
    return (a / s).astype(F32) if s > 0 else a.astype(F32)


def noise(rng, shape, sx, sy=None, wrap=False):
    """Unit-variance smooth noise."""
    return norm(blur(rng.standard_normal(shape).astype(F32), sx, sy, wrap))


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return (t * t * (3.0 - 2.0 * t)).astype(F32)


def downsample(a, k):
    """Box-filter downsampling by an integer factor."""
    h, w = a.shape[0] // k, a.shape[1] // k
    a = a[: h * k, : w * k]
    return a.reshape(h, k, w, k, *a.shape[2:]).mean(axis=(1, 3)).astype(F32)


def grid(w, h, ss):
    """Sample coordinates (in output pixels) for a supersampled w x h image."""
    xs = (np.arange(w * ss, dtype=F32) + 0.5) / ss
    ys = (np.arange(h * ss, dtype=F32) + 0.5) / ss
    return np.meshgrid(xs, ys)


def normals_from_height(hgt, scale):
    """Unit normals of a height field given in output pixels (image y down)."""
    gy, gx = np.gradient(hgt)
    nx, ny, nz = -gx * scale, -gy * scale, np.ones_like(hgt)
    inv = 1.0 / np.sqrt(nx * nx + ny * ny + nz * nz)
    return nx * inv, ny * inv, nz * inv


def unit(v):
    v = np.asarray(v, dtype=np.float64)
    return v / np.linalg.norm(v)


def to_srgb8(lin):
    lin = np.clip(lin, 0.0, 1.0)
    srgb = np.where(lin <= 0.0031308, lin * 12.92, 1.055 * np.power(lin, 1 / 2.4) - 0.055)
    return np.clip(np.round(srgb * 255.0), 0, 255).astype(np.uint8)


def rgba_image(colour_lin, coverage):
    """Combine premultiplied-by-coverage supersample results into 8-bit RGBA.

    colour_lin: HxWx3 linear colour already downsampled as premultiplied values,
    coverage: HxW in 0..1.  Fully transparent pixels get zero RGB."""
    a8 = np.clip(np.round(coverage * BODY_ALPHA), 0, 255).astype(np.uint8)
    safe = np.maximum(coverage, 1e-6)[..., None]
    rgb = to_srgb8(colour_lin / safe)
    rgb[a8 == 0] = 0
    return Image.fromarray(np.dstack([rgb, a8]), "RGBA")


def visible_bbox(img):
    """(x, y, w, h) of pixels with alpha >= VISIBLE_ALPHA, or None."""
    if img.mode != "RGBA":
        return None
    a = np.asarray(img)[..., 3]
    ys, xs = np.nonzero(a >= VISIBLE_ALPHA)
    if xs.size == 0:
        return None
    return (int(xs.min()), int(ys.min()), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))


# ---------------------------------------------------------------------------
# Knob cap: 512 x 502, visible body 434 x 438 at (39, 28)
# ---------------------------------------------------------------------------

KNOB_W, KNOB_H = 512, 502
KNOB_CX, KNOB_CY = 256.0, 245.0       # centre of the round cap
KNOB_R = 216.9                        # outer radius of the skirt
KNOB_SS = 3


def knob_shadow(r_shadow, dy, x, y):
    """Soft contact shadow below the cap (alpha 0..1)."""
    d = np.sqrt((x - KNOB_CX) ** 2 + (y - KNOB_CY - dy) ** 2) - r_shadow
    return (0.55 * (1.0 - smoothstep(-6.0, 9.0, d))).astype(F32)


def make_knob_cap():
    rng = rng_for("knob")
    ss = KNOB_SS
    x, y = grid(KNOB_W, KNOB_H, ss)
    dx, dy = x - KNOB_CX, y - KNOB_CY
    r = np.sqrt(dx * dx + dy * dy).astype(F32)
    phi = np.arctan2(dy, dx).astype(F32)
    R = KNOB_R

    # Coverage of the round body: a crisp edge with a 1.2 px inner ramp.
    body = np.clip((R - r) / 1.2, 0.0, 1.0).astype(F32)

    # Contact shadow: shifted down so that the visible box ends at row 465.
    shadow = knob_shadow(R - 10.0, 7.8, x, y)

    # ---- height field -----------------------------------------------------
    r_skirt = 0.805 * R      # inner edge of the knurled skirt
    r_face = 0.735 * R       # edge of the flat top face (bevel between)
    hgt = np.zeros_like(r)

    # Top face: very slightly domed, concentric lathe marks.
    face = r <= r_face
    rr = np.linspace(0, R + 2, int((R + 2) * 8), dtype=F32)
    lathe1 = norm(blur(rng.standard_normal((1, rr.size)).astype(F32), 1.2))[0]
    lathe2 = norm(blur(rng.standard_normal((1, rr.size)).astype(F32), 6.0))[0]
    lathe = np.interp(r, rr, 0.6 * lathe1 + 0.4 * lathe2).astype(F32)
    hgt = np.where(face, 14.0 - 3.0 * (r / r_face) ** 2 + 0.05 * lathe, hgt)

    # Bevel: chamfer falling from the face to the skirt.
    bev = (r > r_face) & (r <= r_skirt)
    t = (r - r_face) / (r_skirt - r_face)
    hgt = np.where(bev, 11.0 - 8.0 * t, hgt)

    # Skirt: knurled ring sloping outwards, rounded outer lip.
    sk = r > r_skirt
    n_ridges = 96
    k = (phi / (2 * np.pi) * n_ridges) % 1.0
    ridge = (np.abs(k - 0.5) * 2.0)                  # triangle wave 0..1
    ridge = ridge * ridge * (3 - 2 * ridge)          # soften the crests
    ts = (r - r_skirt) / (R - r_skirt)
    skirt_h = 3.0 - 1.5 * ts + 1.1 * ridge * smoothstep(0.0, 0.08, ts) * (1 - smoothstep(0.9, 1.0, ts))
    skirt_h = skirt_h - 5.0 * smoothstep(0.86, 1.0, ts) ** 2
    hgt = np.where(sk, skirt_h, hgt)
    # Narrow groove between bevel and skirt.
    groove = np.exp(-((r - r_skirt) / 1.3) ** 2).astype(F32)
    hgt = hgt - 1.6 * groove
    # Small centre spot left by the lathe.
    hgt = hgt - 1.2 * np.exp(-(r / 5.0) ** 2)

    hgt = blur(hgt, 0.6 * ss)
    nx, ny, nz = normals_from_height(hgt, ss)

    # ---- lighting ---------------------------------------------------------
    L = unit([-0.50, -0.62, 0.62])
    V = np.array([0.0, 0.0, 1.0])
    H = unit(L + V)
    ndl = np.clip(nx * L[0] + ny * L[1] + nz * L[2], 0.0, 1.0)
    ndh = np.clip(nx * H[0] + ny * H[1] + nz * H[2], 0.0, 1.0)

    # Albedo: dark gunmetal with a faint cool tint and some grain.
    grain = noise(rng, r.shape, 0.7 * ss)
    mottle = noise(rng, r.shape, 25 * ss)
    base = 0.028 * (1.0 + 0.10 * grain + 0.10 * mottle)
    albedo = np.stack([base * 0.96, base * 0.98, base * 1.08], axis=-1)

    # Anisotropic highlight of the concentric brushing on the face and bevel:
    # bright where the groove direction is perpendicular to the half vector,
    # giving the two opposite light wedges of spun metal.
    tx, ty = -np.sin(phi), np.cos(phi)
    tdh = tx * H[0] + ty * H[1]
    sin_th = np.sqrt(np.clip(1.0 - tdh * tdh, 0.0, 1.0))
    aniso = np.power(sin_th, 90.0).astype(F32)
    aniso_broad = np.power(sin_th, 12.0).astype(F32)
    toward = 0.5 + 0.5 * np.cos(phi - np.arctan2(L[1], L[0]))   # lobe facing the light brighter
    streak = 1.0 + 0.55 * np.interp(r, rr, lathe1).astype(F32)
    face_mask = smoothstep(r_face + 0.5, r_face - 1.5, r) * smoothstep(6.0, 26.0, r)
    gloss_face = face_mask * streak * ((0.26 + 0.30 * toward) * aniso + 0.035 * aniso_broad)

    bev_mask = bev.astype(F32)
    gloss_bev = bev_mask * (0.9 * np.power(ndh, 60.0) + 0.10 * aniso)

    # Knurl: sharp glints on ridge flanks facing the light.
    sk_mask = sk.astype(F32)
    ts_all = np.clip((r - r_skirt) / (R - r_skirt), 0.0, 1.0)
    knurl_zone = 1.0 - smoothstep(0.78, 0.90, ts_all)
    gloss_sk = sk_mask * (0.55 * np.power(ndh, 45.0) * knurl_zone + 0.05 * np.power(ndh, 6.0))
    # continuous soft glint along the rounded outer lip, strongest towards the light
    toward_l = np.clip(-(dx * L[0] + dy * L[1]) / np.maximum(r, 1.0) * -1.0, 0.0, 1.0)
    gloss_sk = gloss_sk + sk_mask * 0.22 * np.exp(-((ts_all - 0.90) / 0.035) ** 2) * toward_l ** 2

    gloss = gloss_face + gloss_bev + gloss_sk
    gloss = gloss + 0.06 * np.power(ndh, 8.0) * (1 - sk_mask)   # broad sheen

    # Ambient occlusion in the groove and at the outer lip.
    ao = 1.0 - 0.75 * groove - 0.5 * smoothstep(0.93, 1.0, (r - r_skirt) / (R - r_skirt)) * sk_mask
    # Soft environment: a little more light from above.
    env = 0.55 + 0.45 * np.clip(-ny * 0.8 + nz * 0.6, 0, 1)

    diffuse = (0.35 * env + 1.15 * ndl) * ao
    gloss_col = np.array([0.92, 0.95, 1.0], dtype=F32)
    lin = albedo * diffuse[..., None] + (gloss * ao)[..., None] * gloss_col * 0.55

    # Thin bright edge where the face meets the bevel (catching the light).
    rim = np.exp(-((r - r_face) / 0.9) ** 2) * (0.5 + 0.5 * np.clip(-(dx * L[0] + dy * L[1]) / np.maximum(r, 1) * -1, 0, 1))
    lin = lin + (0.045 * rim)[..., None] * gloss_col

    # ---- compose over the shadow ------------------------------------------
    cover = body + shadow * (1.0 - body)
    prem = lin * body[..., None]          # shadow is black
    prem_d = downsample(prem, ss)
    cover_d = downsample(cover, ss)
    return rgba_image(prem_d, cover_d)


# ---------------------------------------------------------------------------
# Anodised buttons
# ---------------------------------------------------------------------------

def roundrect_inside(x, y, x0, y0, x1, y1, rad):
    """Signed inside distance of a rounded rectangle (positive inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - rad, (y1 - y0) / 2 - rad
    qx, qy = np.abs(x - cx) - hw, np.abs(y - cy) - hh
    outside = np.sqrt(np.maximum(qx, 0) ** 2 + np.maximum(qy, 0) ** 2) + np.minimum(np.maximum(qx, qy), 0)
    return (rad - outside).astype(F32)


def make_button(name, w, h, box, rad, bevel, ss=3):
    """Dark anodised button with a soft bevelled edge.

    box = (x0, y0, x1, y1) in output pixels: the exact visible extent."""
    rng = rng_for(name)
    x, y = grid(w, h, ss)
    x0, y0, x1, y1 = box
    d = roundrect_inside(x, y, x0, y0, x1, y1, rad)
    body = np.clip(d / 1.2, 0.0, 1.0).astype(F32)
    bw, bh = x1 - x0, y1 - y0
    u = (x - x0) / bw                # 0..1 across the body
    v = (y - y0) / bh

    # Height: rounded bevel, a gently pillowed face, fine brushing.
    t = np.clip(d / bevel, 0.0, 1.0)
    prof = 1.0 - (1.0 - t) ** 2.2
    hgt = bevel * 0.55 * prof
    hgt = hgt + 2.0 * (1.0 - (2 * v - 1) ** 2) * (1.0 - (2 * u - 1) ** 4) * t
    brush = noise(rng, d.shape, 40.0 * ss, 0.35 * ss)
    hgt = hgt + 0.025 * brush * t
    # a shallow step just inside the bevel (edge of the machined face)
    step = smoothstep(bevel * 0.98, bevel * 1.08, d)
    hgt = hgt + 0.25 * step
    hgt = blur(hgt, 0.5 * ss)
    nx, ny, nz = normals_from_height(hgt, ss)

    L = unit([-0.30, -0.80, 0.55])
    H = unit(L + np.array([0.0, 0.0, 1.0]))
    ndl = np.clip(nx * L[0] + ny * L[1] + nz * L[2], 0.0, 1.0)
    ndh = np.clip(nx * H[0] + ny * H[1] + nz * H[2], 0.0, 1.0)

    grain = noise(rng, d.shape, 0.6 * ss)
    streaks = noise(rng, d.shape, 60.0 * ss, 0.6 * ss)
    cloud = noise(rng, d.shape, 35.0 * ss)
    base = 0.020 * (1.0 + 0.10 * grain + 0.05 * streaks + 0.08 * cloud)
    albedo = np.stack([base * 0.98, base * 0.98, base * 1.10], axis=-1)

    # Anodised finish: satin specular stretched along the brushing (horizontal).
    env = 0.5 + 0.5 * np.clip(-ny * 0.9 + nz * 0.45, 0, 1)
    diffuse = 0.45 * env + 1.1 * ndl
    satin = 0.20 * np.power(ndh, 18.0) + 0.55 * np.power(ndh, 90.0) * (1 - t * 0.7)
    # broad reflection of a soft box above: brighter upper part of the face
    sheen = 0.020 * smoothstep(0.95, 0.25, v) * t * (1.0 + 0.35 * streaks)
    ao = 0.55 + 0.45 * smoothstep(0.0, bevel * 0.5, d)
    gloss = (satin * (1.0 + 0.12 * streaks) + sheen) * ao
    lin = albedo * (diffuse * ao)[..., None] + gloss[..., None] * np.array([0.85, 0.88, 0.95], dtype=F32) * 0.5

    # dark line at the very outer edge and a faint light line on the crest
    edge_dark = 1.0 - 0.6 * np.exp(-(d / 1.6) ** 2)
    lin = lin * edge_dark[..., None]

    prem = lin * body[..., None]
    img = rgba_image(downsample(prem, ss), downsample(body, ss))
    return img


def make_button_skin():
    # 484 x 123 visible at (14, 30)
    return make_button("button", 512, 184, (14.0, 30.0, 498.0, 153.0), rad=26.0, bevel=16.0)


def make_icon_button_skin():
    # 397 x 386 visible at (57, 63)
    return make_button("icon_button", 512, 512, (57.0, 63.0, 454.0, 449.0), rad=58.0, bevel=30.0)


# ---------------------------------------------------------------------------
# Seamless worn faceplate texture: 512 x 512 RGB
# ---------------------------------------------------------------------------

def draw_scratches(rng, size, ss, count, long_bias):
    """Periodic scratch mask (0..1) drawn on a supersampled canvas."""
    from PIL import ImageDraw
    n = size * ss
    canvas = Image.new("L", (n, n), 0)
    dr = ImageDraw.Draw(canvas)
    for _ in range(count):
        x = rng.uniform(0, n)
        y = rng.uniform(0, n)
        if rng.uniform() < long_bias:
            ang = rng.normal(0.0, 0.06)                  # along the brushing
            length = rng.uniform(40, 260) * ss
        else:
            ang = rng.uniform(-np.pi, np.pi)             # random nicks
            length = rng.uniform(6, 70) * ss
        bend = rng.normal(0.0, 0.15)
        width = int(rng.choice([1, 1, 1, 2, 2, 3]))
        level = int(rng.uniform(90, 255))
        pts = []
        steps = 12
        for i in range(steps + 1):
            s = i / steps - 0.5
            a = ang + bend * s
            pts.append((x + np.cos(a) * s * length, y + np.sin(a) * s * length + bend * (s * s) * length * 0.2))
        for ox in (-n, 0, n):
            for oy in (-n, 0, n):
                dr.line([(px + ox, py + oy) for px, py in pts], fill=level, width=width)
    m = np.asarray(canvas, dtype=F32) / 255.0
    return downsample(m, ss)


def make_texture():
    rng = rng_for("texture")
    S = 512
    shape = (S, S)

    # Brushing: long horizontal streaks at several scales, all periodic.
    fine = noise(rng, shape, 60.0, 0.3, wrap=True)
    fine2 = noise(rng, shape, 12.0, 0.3, wrap=True)
    mid = noise(rng, shape, 90.0, 0.8, wrap=True)
    coarse = noise(rng, shape, 200.0, 4.0, wrap=True)
    brushing = 0.50 * fine + 0.22 * fine2 + 0.22 * mid + 0.15 * coarse

    grain = noise(rng, shape, 0.55, wrap=True)

    def fbm(scales, weights):
        acc = np.zeros(shape, dtype=F32)
        for sc, wt in zip(scales, weights):
            acc += wt * noise(rng, shape, sc, wrap=True)
        return norm(acc)

    # Patina and wear: multi-scale mottling, oxidised spots and rubbed areas.
    patina_f = fbm((3.0, 7.0, 16.0, 40.0), (0.25, 0.40, 0.35, 0.12))
    patina = smoothstep(0.2, 2.6, patina_f)
    tarnish = fbm((12.0, 30.0, 70.0), (0.4, 0.4, 0.3))
    worn_f = fbm((10.0, 25.0, 60.0), (0.3, 0.4, 0.4))
    worn = smoothstep(0.3, 2.2, worn_f)

    # Scratches: long hairlines along the brushing plus random nicks.
    hair = draw_scratches(rng, S, 3, 230, 0.80)
    nicks = draw_scratches(rng, S, 3, 110, 0.0)
    scratch_light = np.clip(hair * 0.9 + nicks * 0.6, 0, 1)
    scratch_dark = np.clip(blur(np.roll(nicks, 1, axis=0), 0.6, wrap=True), 0, 1)

    # Pits and specks.
    specks = (rng.uniform(size=shape) > 0.9985).astype(F32)
    specks = np.clip(blur(specks, 0.6, wrap=True) * 5.0, 0, 1)

    lum = 0.33 + 0.040 * brushing + 0.016 * grain + 0.018 * tarnish
    lum = lum + 0.045 * worn - 0.045 * patina
    lum = lum + 0.16 * scratch_light - 0.05 * scratch_dark - 0.08 * specks
    lum = np.clip(lum, 0.04, 0.9)

    # Tint: neutral bronze, greenish-brown in the patina.
    bronze = np.array([1.00, 0.90, 0.74], dtype=F32)
    oxide = np.array([0.86, 0.84, 0.70], dtype=F32)
    bright = np.array([1.00, 0.95, 0.86], dtype=F32)
    tint = bronze[None, None, :] * (1 - patina[..., None]) + oxide[None, None, :] * patina[..., None]
    tint = tint * (1 - 0.5 * worn[..., None]) + bright[None, None, :] * (0.5 * worn[..., None])
    rgb = lum[..., None] * tint
    out = np.clip(np.round(rgb * 255.0), 0, 255).astype(np.uint8)
    return Image.fromarray(out, "RGB")


# ---------------------------------------------------------------------------
# Sound-system backdrop: 1440 x 845 JPEG
# ---------------------------------------------------------------------------

BD_W, BD_H = 1440, 845


def cov_from_dist(d, soft=0.7):
    """Anti-aliased coverage for a signed distance (negative inside)."""
    return np.clip(0.5 - d / soft, 0.0, 1.0).astype(F32)


def over(img, colour, alpha):
    a = alpha[..., None]
    return img * (1.0 - a) + colour * a


class Scene:
    def __init__(self, rng):
        self.rng = rng
        self.x, self.y = np.meshgrid(np.arange(BD_W, dtype=F32) + 0.5, np.arange(BD_H, dtype=F32) + 0.5)

    def rect_d(self, x0, y0, x1, y1, rad):
        return -roundrect_inside(self.x, self.y, x0, y0, x1, y1, rad)

    def circ_d(self, cx, cy, rad):
        return np.sqrt((self.x - cx) ** 2 + (self.y - cy) ** 2) - rad


def draw_driver(sc, img, cx, cy, rad, key):
    """A woofer or mid cone with frame, surround, cone and dust cap."""
    x, y = sc.x, sc.y
    pad = rad + 20
    ys = slice(max(int(cy - pad), 0), min(int(cy + pad), BD_H))
    xs = slice(max(int(cx - pad), 0), min(int(cx + pad), BD_W))
    X, Y = x[ys, xs], y[ys, xs]
    dx, dy = X - cx, Y - cy
    r = np.sqrt(dx * dx + dy * dy)
    ang = np.arctan2(dy, dx)
    lx, ly = unit([-0.6, -0.8, 0.0])[:2]
    facing = (dx * lx + dy * ly) / np.maximum(r, 1)      # +1 towards the light
    sub = img[ys, xs]

    # Mounting ring (satin metal) with a rim highlight.
    ring_out, ring_in = rad * 1.12, rad * 1.0
    ring = cov_from_dist(r - ring_out) * (1 - cov_from_dist(r - ring_in))
    ring_col = np.array([0.030, 0.026, 0.022], dtype=F32) * (1.0 + 0.9 * facing[..., None])
    sub = over(sub, ring_col, ring)
    glint = np.exp(-((r - ring_out + 1.5) / 1.2) ** 2) * np.clip(facing, 0, 1) ** 3
    sub = sub + (0.20 * key * glint)[..., None] * np.array([1.0, 0.78, 0.52], dtype=F32)
    screws = np.zeros_like(r)
    for k in range(6):
        a = k * np.pi / 3 + np.pi / 6
        sx, sy = cx + np.cos(a) * rad * 1.06, cy + np.sin(a) * rad * 1.06
        screws = np.maximum(screws, cov_from_dist(np.sqrt((X - sx) ** 2 + (Y - sy) ** 2) - rad * 0.025))
    sub = over(sub, np.array([0.09, 0.075, 0.06], dtype=F32), screws * 0.8)

    # Rubber surround: a half torus, lit on the side facing the light.
    s_out, s_in = rad * 0.99, rad * 0.84
    sur = cov_from_dist(r - s_out) * (1 - cov_from_dist(r - s_in))
    tt = np.clip((r - s_in) / (s_out - s_in), 0, 1)
    bulge = np.cos((tt - 0.5) * np.pi)                    # height profile
    slope = -np.sin((tt - 0.5) * np.pi)                   # + outward
    shade = 0.35 + 0.65 * np.clip(0.5 - 0.9 * slope * facing + 0.3 * bulge, 0, 1.5)
    sur_col = np.array([0.016, 0.014, 0.013], dtype=F32) * shade[..., None]
    sub = over(sub, sur_col, sur)
    sub = sub + (0.05 * key * sur * np.clip(-slope * facing, 0, 1) ** 4 * bulge)[..., None] * np.array([1.0, 0.8, 0.55], dtype=F32)

    # Cone: concave, darker towards the centre, faint concentric ribs.
    cone = cov_from_dist(r - s_in)
    rn = r / s_in
    ribs = 0.5 + 0.5 * np.cos(rn * 38.0)
    cone_l = 0.010 + 0.020 * rn + 0.006 * ribs * rn
    # concave: the side away from the light catches it
    cone_l = cone_l * (1.0 + 0.9 * np.clip(-facing, 0, 1) * rn)
    tex = norm(blur(sc.rng.standard_normal(r.shape).astype(F32), 0.8))
    cone_l = cone_l * (1.0 + 0.08 * tex)
    sub = over(sub, np.stack([cone_l * 1.0, cone_l * 0.92, cone_l * 0.85], -1), cone)
    gloss_c = np.exp(-((ang - np.arctan2(ly, lx) - np.pi) % (2 * np.pi) - np.pi) ** 2 / 0.08) * np.exp(-((rn - 0.65) / 0.25) ** 2)
    sub = sub + (0.025 * key * cone * gloss_c)[..., None] * np.array([1.0, 0.85, 0.65], dtype=F32)

    # Dust cap: a dome with a specular spot.
    cap_r = rad * 0.30
    cap = cov_from_dist(r - cap_r)
    cz = np.sqrt(np.clip(1 - (r / cap_r) ** 2, 0, 1))
    cnx, cny = dx / cap_r, dy / cap_r
    L = unit([-0.5, -0.65, 0.55])
    cdl = np.clip(cnx * L[0] + cny * L[1] + cz * L[2], 0, 1)
    Hh = unit(L + np.array([0, 0, 1.0]))
    cdh = np.clip(cnx * Hh[0] + cny * Hh[1] + cz * Hh[2], 0, 1)
    cap_l = 0.012 + 0.05 * cdl
    sub = over(sub, np.stack([cap_l, cap_l * 0.95, cap_l * 0.9], -1), cap)
    sub = sub + (cap * (0.9 * key * cdh ** 60 + 0.08 * key * cdh ** 8))[..., None] * np.array([1.0, 0.82, 0.6], dtype=F32)
    img[ys, xs] = sub


def draw_tweeter(sc, img, cx, cy, rad, key):
    x, y = sc.x, sc.y
    pad = rad * 1.8 + 6
    ys = slice(max(int(cy - pad), 0), min(int(cy + pad), BD_H))
    xs = slice(max(int(cx - pad), 0), min(int(cx + pad), BD_W))
    X, Y = x[ys, xs], y[ys, xs]
    dx, dy = X - cx, Y - cy
    r = np.sqrt(dx * dx + dy * dy)
    lx, ly = unit([-0.6, -0.8, 0.0])[:2]
    facing = (dx * lx + dy * ly) / np.maximum(r, 1)
    sub = img[ys, xs]
    # waveguide plate
    plate = cov_from_dist(r - rad * 1.7)
    wg = np.clip((rad * 1.7 - r) / (rad * 0.7), 0, 1)
    plate_l = 0.012 + 0.03 * wg * np.clip(-facing, 0, 1) + 0.01 * wg
    sub = over(sub, np.stack([plate_l, plate_l * 0.93, plate_l * 0.86], -1), plate)
    sub = sub + (0.12 * key * np.exp(-((r - rad * 1.7 + 1.2) / 1.0) ** 2) * np.clip(facing, 0, 1) ** 2)[..., None] * np.array([1.0, 0.78, 0.5], dtype=F32)
    # dome
    dome = cov_from_dist(r - rad)
    cz = np.sqrt(np.clip(1 - (r / rad) ** 2, 0, 1))
    L = unit([-0.5, -0.65, 0.55])
    Hh = unit(L + np.array([0, 0, 1.0]))
    cdh = np.clip(dx / rad * Hh[0] + dy / rad * Hh[1] + cz * Hh[2], 0, 1)
    cdl = np.clip(dx / rad * L[0] + dy / rad * L[1] + cz * L[2], 0, 1)
    dl = 0.02 + 0.05 * cdl
    sub = over(sub, np.stack([dl * 0.95, dl * 0.95, dl], -1), dome)
    sub = sub + (dome * (1.2 * key * cdh ** 80 + 0.12 * key * cdh ** 10))[..., None] * np.array([1.0, 0.88, 0.7], dtype=F32)
    img[ys, xs] = sub


def draw_tower(sc, img, x0, y0, x1, y1, key, inner_side):
    """Floor-standing speaker: walnut cabinet, black baffle, three drivers."""
    rng = sc.rng
    x, y = sc.x, sc.y
    w, h = x1 - x0, y1 - y0
    # Cabinet side visible towards the centre of the room (slight perspective).
    side_w = 0.10 * w
    if inner_side > 0:
        sx0, sx1 = x1 - 2, x1 + side_w
    else:
        sx0, sx1 = x0 - side_w, x0 + 2
    # trapezoid side panel: slightly shorter at the far edge
    far = (x - sx0) / (sx1 - sx0) if inner_side > 0 else (sx1 - x) / (sx1 - sx0)
    far = np.clip(far, 0, 1)
    top = y0 + 10 * far
    bot = y1 - 6 * far
    side_d = np.maximum.reduce([sx0 - x, x - sx1, top - y, y - bot])
    side = cov_from_dist(side_d)
    grain = norm(blur(rng.standard_normal(img.shape[:2]).astype(F32), 0.6, 30.0))
    grain2 = norm(blur(rng.standard_normal(img.shape[:2]).astype(F32), 3.0, 80.0))
    walnut = np.array([0.060, 0.030, 0.014], dtype=F32)
    wood = walnut * (1 + 0.25 * grain + 0.35 * grain2)[..., None]
    side_light = 0.7 + 0.5 * (1 - (y - y0) / h)
    img[:] = over(img, wood * side_light[..., None] * 0.9, side)

    # Front frame (walnut) and baffle (black satin).
    d = sc.rect_d(x0, y0, x1, y1, 6.0)
    front = cov_from_dist(d)
    vgrad = 1.1 - 0.5 * (y - y0) / h
    hgrad = 1.0 + 0.25 * (x0 + w - x) / w * (1 if inner_side > 0 else 0.4)
    img[:] = over(img, wood * (vgrad * hgrad)[..., None] * 1.2, front)
    inset = 14.0
    bd = sc.rect_d(x0 + inset, y0 + inset, x1 - inset, y1 - inset, 4.0)
    baffle = cov_from_dist(bd)
    bnoise = norm(blur(rng.standard_normal(img.shape[:2]).astype(F32), 0.7))
    bl = 0.010 * (1 + 0.15 * bnoise) * (1.15 - 0.45 * (y - y0) / h)
    img[:] = over(img, np.stack([bl, bl * 0.95, bl * 0.92], -1), baffle)
    # bevel highlights: top and left edges of the cabinet and the baffle
    edge_top = np.exp(-((y - y0 - 1.5) / 1.2) ** 2) * (x > x0 + 2) * (x < x1 - 2)
    edge_left = np.exp(-((x - x0 - 1.5) / 1.2) ** 2) * (y > y0) * (y < y1) * (1 - (y - y0) / h)
    edge_in = np.exp(-((y - y0 - inset) / 1.0) ** 2) * (x > x0 + inset) * (x < x1 - inset)
    hl = (0.09 * edge_top + 0.05 * edge_left + 0.025 * edge_in) * key
    img[:] = img + hl[..., None] * np.array([1.0, 0.72, 0.45], dtype=F32)

    cx = (x0 + x1) / 2
    draw_tweeter(sc, img, cx, y0 + 0.105 * h, 0.085 * w, key)
    draw_driver(sc, img, cx, y0 + 0.37 * h, 0.265 * w, key)
    draw_driver(sc, img, cx, y0 + 0.70 * h, 0.265 * w, key)
    # bass port
    pd = sc.rect_d(cx - 0.22 * w, y0 + 0.895 * h, cx + 0.22 * w, y0 + 0.93 * h, 0.017 * h)
    img[:] = over(img, np.array([0.002, 0.002, 0.002], dtype=F32), cov_from_dist(pd))
    lip = np.exp(-((pd + 1.5) / 1.2) ** 2) * (y > y0 + 0.912 * h)
    img[:] = img + (0.02 * key * lip)[..., None] * np.array([1.0, 0.75, 0.5], dtype=F32)


def draw_amplifier(sc, img, x0, y0, x1, y1, key):
    """Low amplifier on a stand between the towers, glowing meters."""
    x, y = sc.x, sc.y
    w, h = x1 - x0, y1 - y0
    d = sc.rect_d(x0, y0, x1, y1, 5.0)
    body = cov_from_dist(d)
    brushed = norm(blur(sc.rng.standard_normal(img.shape[:2]).astype(F32), 40.0, 0.5))
    face = 0.030 * (1 + 0.10 * brushed) * (1.15 - 0.4 * (y - y0) / h)
    img[:] = over(img, np.stack([face, face * 0.93, face * 0.82], -1), body)
    top_edge = np.exp(-((y - y0 - 1.2) / 1.0) ** 2) * (x > x0 + 3) * (x < x1 - 3)
    img[:] = img + (0.10 * key * top_edge)[..., None] * np.array([1.0, 0.8, 0.55], dtype=F32)
    # two VU meters: warm backlit windows with a needle
    for k in range(2):
        mx0 = x0 + w * (0.08 + 0.26 * k)
        mx1 = mx0 + w * 0.22
        my0, my1 = y0 + h * 0.18, y0 + h * 0.68
        md = sc.rect_d(mx0, my0, mx1, my1, 3.0)
        win = cov_from_dist(md)
        u = (x - mx0) / (mx1 - mx0)
        v = (y - my0) / (my1 - my0)
        glow = 0.55 * np.exp(-((u - 0.5) ** 2 / 0.10 + (v - 0.8) ** 2 / 0.35))
        meter = np.stack([0.55 * glow + 0.05, 0.32 * glow + 0.02, 0.09 * glow + 0.004], -1)
        img[:] = over(img, meter, win)
        # needle from the bottom centre
        pcx, pcy = (mx0 + mx1) / 2, my1 + 0.15 * (my1 - my0)
        a = -0.35 + 0.25 * k
        nx, ny = np.sin(a), -np.cos(a)
        px, py = x - pcx, y - pcy
        along = px * nx + py * ny
        perp = np.abs(px * ny - py * nx)
        needle = cov_from_dist(perp - 0.6) * (along > 4) * (along < (my1 - my0) * 0.95) * win
        img[:] = over(img, np.array([0.01, 0.005, 0.002], dtype=F32), needle)
        # scale arc
        arc_r = (my1 - my0) * 0.85
        rr = np.sqrt(px * px + py * py)
        arc = np.exp(-((rr - arc_r) / 0.7) ** 2) * (np.abs(px) < (mx1 - mx0) * 0.38) * win
        img[:] = over(img, np.array([0.04, 0.015, 0.004], dtype=F32), arc * 0.8)
    # knobs and a power LED on the right
    for k in range(3):
        kx = x0 + w * (0.68 + 0.1 * k)
        ky = y0 + h * 0.45
        kr = h * 0.13
        kd = sc.circ_d(kx, ky, kr)
        kc = cov_from_dist(kd)
        kl = 0.03 + 0.06 * np.clip(-((x - kx) * 0.6 + (y - ky) * 0.8) / kr, 0, 1)
        img[:] = over(img, np.stack([kl, kl * 0.95, kl * 0.9], -1), kc)
        img[:] = img + (0.12 * key * np.exp(-((kd + 1) / 0.9) ** 2) * ((y - ky) < 0))[..., None] * np.array([1.0, 0.8, 0.55], dtype=F32)
    led = np.exp(-(((x - (x0 + w * 0.95)) ** 2 + (y - (y0 + h * 0.45)) ** 2) / 6.0))
    img[:] = img + (0.8 * led)[..., None] * np.array([1.0, 0.35, 0.08], dtype=F32)


def make_backdrop():
    rng = rng_for("backdrop")
    sc = Scene(rng)
    x, y = sc.x, sc.y
    floor_y = 655.0

    # ---- background wall: vertical acoustic slats in a dark warm room ----
    slat = 0.5 + 0.5 * np.sign(np.sin(x / 1440 * 2 * np.pi * 46))
    slat = blur(slat.astype(F32), 1.0, 0)
    wallnoise = noise(rng, (BD_H, BD_W), 2.0, 60.0)
    wall_l = 0.010 + 0.007 * slat + 0.002 * wallnoise
    # warm light pools on the wall
    pools = np.zeros_like(x)
    for (px, py, s, a) in ((260, 120, 260, 0.060), (1180, 140, 280, 0.055), (720, 230, 340, 0.035),
                           (720, 20, 500, 0.020)):
        pools += a * np.exp(-(((x - px) / s) ** 2 + ((y - py) / (s * 1.3)) ** 2))
    wall_l = wall_l * (1.0 + 0.6 * slat * pools / 0.06) + pools * 0.32
    wall = np.stack([wall_l, wall_l * 0.70, wall_l * 0.45], -1)

    # ---- bokeh: out-of-focus warm lights behind the speakers -------------
    bokeh = np.zeros_like(wall)
    n_b = 55
    for i in range(n_b):
        bx = rng.uniform(0, BD_W)
        by = rng.uniform(10, 520) if rng.uniform() < 0.85 else rng.uniform(480, 640)
        br = rng.uniform(6, 34) if rng.uniform() < 0.8 else rng.uniform(34, 60)
        inten = rng.uniform(0.03, 0.22) * (34 / (br + 10))
        hue = rng.uniform()
        if hue < 0.55:
            col = np.array([1.0, 0.55, 0.18])        # amber
        elif hue < 0.85:
            col = np.array([1.0, 0.72, 0.38])        # warm white
        else:
            col = np.array([0.9, 0.35, 0.12])        # deep orange
        pad = int(br + 4)
        ys = slice(max(int(by) - pad, 0), min(int(by) + pad, BD_H))
        xs = slice(max(int(bx) - pad, 0), min(int(bx) + pad, BD_W))
        d = np.sqrt((x[ys, xs] - bx) ** 2 + (y[ys, xs] - by) ** 2) - br
        disc = np.clip(0.5 - d / 1.6, 0, 1)
        rim = np.exp(-((d + 1.5) / 1.8) ** 2) * 0.5
        shading = 0.85 + 0.15 * ((x[ys, xs] - bx) / br)     # slight onion-ring asymmetry
        bokeh[ys, xs] += ((disc * shading + rim * disc) * inten)[..., None] * col.astype(F32)
    bokeh = blur(bokeh, 0.8)
    bg = wall + bokeh
    bg = blur(bg, 2.2)                       # depth of field on the background

    img = bg.copy()

    # ---- floor plane with glossy boards ----------------------------------
    fy = np.clip((y - floor_y) / (BD_H - floor_y), 0, 1)
    floor_cov = np.clip(y - floor_y, 0, 1)
    boards_x = (x - 720) / (0.35 + fy * 0.65)          # converge towards a vanishing point
    seams = np.exp(-(((boards_x % 140) - 70) / 1.5) ** 2 * 0.5)
    fnoise = noise(rng, (BD_H, BD_W), 40.0, 1.0)
    floor_l = (0.006 + 0.010 * fy) * (1 + 0.18 * fnoise) - 0.003 * seams * fy
    floor = np.stack([floor_l, floor_l * 0.66, floor_l * 0.42], -1)
    img = over(img, floor, floor_cov)

    # ---- objects: two towers and an amplifier ----------------------------
    # towers drawn straight onto the image; record their silhouette for reflections
    draw_tower(sc, img, 105, 105, 385, floor_y + 2, 1.0, +1)
    draw_tower(sc, img, 1055, 105, 1335, floor_y + 2, 0.85, -1)
    # amplifier on a low stand
    stand = sc.rect_d(520, 560, 920, floor_y + 2, 3.0)
    img = over(img, np.array([0.012, 0.008, 0.005], dtype=F32), cov_from_dist(stand))
    sl = np.exp(-((y - 561) / 1.0) ** 2) * (x > 522) * (x < 918)
    img = img + (0.05 * sl)[..., None] * np.array([1.0, 0.75, 0.5], dtype=F32)
    draw_amplifier(sc, img, 540, 470, 900, 558, 1.0)

    # ---- reflection of everything above the floor line --------------------
    rows = np.arange(BD_H)
    src = np.clip((2 * floor_y - rows).astype(int), 0, BD_H - 1)
    refl = img[src, :, :]
    refl = blur(refl, 1.5, 6.0)
    fade = np.exp(-np.clip(y - floor_y, 0, None) / 120.0) * floor_cov
    img = img + refl * (0.45 * fade)[..., None]

    # contact shadows where the cabinets stand
    for (a, b) in ((105, 385), (1055, 1335), (520, 920)):
        cs = np.exp(-((y - floor_y - 2) / 3.0) ** 2) * smoothstep(a - 15, a + 10, x) * smoothstep(b + 15, b - 10, x)
        img = img * (1 - 0.6 * cs)[..., None]

    # ---- light haze, glow, grading --------------------------------------
    glow = blur(np.clip(img - 0.08, 0, None), 12.0)
    img = img + 0.5 * glow
    haze = 0.006 * np.exp(-((y - 300) / 380.0) ** 2)
    img = img + haze[..., None] * np.array([1.0, 0.7, 0.45], dtype=F32)

    # vignette
    nxv = (x - BD_W / 2) / (BD_W / 2)
    nyv = (y - BD_H / 2) / (BD_H / 2)
    vig = np.clip(1.0 - 0.55 * (nxv ** 2 * 0.8 + nyv ** 2) ** 1.2, 0.12, 1.0)
    img = img * vig[..., None]

    # exposure + gentle film curve, then grain
    img = img * 0.95
    img = img / (1.0 + 0.6 * img)
    out = to_srgb8(img).astype(F32)
    grain = noise(rng, (BD_H, BD_W), 0.6)
    out = out + grain[..., None] * 2.2
    out = np.clip(np.round(out), 0, 255).astype(np.uint8)
    return Image.fromarray(out, "RGB")


# ---------------------------------------------------------------------------
# Driver
# ---------------------------------------------------------------------------

EXPECTED_BOXES = {
    "talvex_knob_cap.png": (39, 28, 434, 438),
    "talvex_button_skin.png": (14, 30, 484, 123),
    "talvex_icon_button_skin.png": (57, 63, 397, 386),
}


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    outputs = [
        ("talvex_knob_cap.png", make_knob_cap),
        ("talvex_button_skin.png", make_button_skin),
        ("talvex_icon_button_skin.png", make_icon_button_skin),
        ("talvex_worn_faceplate_texture.png", make_texture),
        ("talvex_soundsystem_backdrop.jpg", make_backdrop),
    ]
    lines = ["# generated by assets/generate_assets.py (seed %d); visible = alpha >= %d" % (SEED, VISIBLE_ALPHA),
             "# file width height mode bytes bbox_x bbox_y bbox_w bbox_h sha256"]
    ok = True
    for name, fn in outputs:
        img = fn()
        path = os.path.join(OUT_DIR, name)
        if name.endswith(".jpg"):
            img.save(path, "JPEG", quality=90, optimize=True, progressive=False, subsampling=2)
        else:
            img.save(path, "PNG", optimize=True)
        with Image.open(path) as check:
            check.load()
            box = visible_bbox(check)
            mode = check.mode
            size = check.size
        data = open(path, "rb").read()
        bx = box if box else (0, 0, size[0], size[1])
        lines.append("%s %d %d %s %d %d %d %d %d %s" % (name, size[0], size[1], mode, len(data),
                                                         bx[0], bx[1], bx[2], bx[3],
                                                         hashlib.sha256(data).hexdigest()))
        if name in EXPECTED_BOXES and tuple(bx) != EXPECTED_BOXES[name]:
            print("unexpected visible box for %s: %s" % (name, bx), file=sys.stderr)
            ok = False
    report = "\n".join(lines) + "\n"
    with open(os.path.join(OUT_DIR, "asset_report.txt"), "w") as f:
        f.write(report)
    sys.stdout.write(report)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
