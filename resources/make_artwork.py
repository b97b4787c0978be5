#!/usr/bin/python3
"""Draws the MorvaneEcho artwork: logo.png, title.png, background.png, icon.png.

Everything is drawn from code here -- no source images, nothing fetched --
so the PNGs can be rebuilt byte-for-byte whenever the look needs a tweak.

Debian packages needed:
    python3-pil           (Pillow, the drawing library)
    fonts-dejavu-core     (DejaVu Sans Bold, the "Quillfen" lettering)
    fonts-dancingscript   (Dancing Script Bold, the script "MorvaneEcho";
                           SIL Open Font License)
    optipng               (optional: squeezes a few more bytes out)

    apt-get install -y python3-pil fonts-dejavu-core fonts-dancingscript optipng

Regenerate (from the repo root; use Debian's interpreter, which has Pillow):
    /usr/bin/python3 resources/make_artwork.py            # all of them
    /usr/bin/python3 resources/make_artwork.py icon.png   # only the named ones

Design notes
  * The header draws the logo at roughly 151x37 px and the title at roughly
    305x57 px, i.e. 33x and 3x smaller than the files. Every stroke is sized so
    it still lands at 1.5 px or more on screen; nothing thinner survives.
  * Logo and title use just two flat pinks and are stored as 8-bit palette
    PNGs: each palette entry is (pink, alpha level), so anti-aliased edges stay
    smooth over any backdrop while the files stay tiny. Shapes of different
    pinks never touch (there is always a transparent gap), which is what lets
    each pixel be "one pink at some alpha".
  * The background is pure grey, so it is stored as an opaque 8-bit greyscale
    PNG. The editor draws it at 60% over wine red, which tints it; keeping it
    colourless avoids fighting the pink accents.
"""

import math
import os
import random
import shutil
import subprocess
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))

SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SCRIPT_BOLD = "/usr/share/fonts/opentype/dancingscript/DancingScript-Bold.otf"

PINK_DEEP = (0xFF, 0x40, 0x90)
PINK_LIGHT = (0xFF, 0x78, 0xAA)

LANCZOS = Image.Resampling.LANCZOS


def load_font(path, size, package):
    if not os.path.exists(path):
        sys.exit("missing font %s -- apt-get install -y %s" % (path, package))
    return ImageFont.truetype(path, size)


# ---------------------------------------------------------------------------
# Geometry helpers
# ---------------------------------------------------------------------------

def lerp(a, b, t):
    return a + (b - a) * t


def cubic(p0, p1, p2, p3, n=96):
    """Points along a cubic Bezier curve."""
    pts = []
    for i in range(n + 1):
        t = i / n
        u = 1.0 - t
        x = u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0]
        y = u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]
        pts.append((x, y))
    return pts


def quad(p0, p1, p2, n=96):
    """Points along a quadratic Bezier curve."""
    pts = []
    for i in range(n + 1):
        t = i / n
        u = 1.0 - t
        pts.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return pts


def normals(pts):
    """Unit normal (left of travel direction) at each point of a polyline."""
    out = []
    for i in range(len(pts)):
        a = pts[max(i - 1, 0)]
        b = pts[min(i + 1, len(pts) - 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        d = math.hypot(dx, dy) or 1.0
        out.append((dy / d, -dx / d))
    return out


def ribbon(pts, width_at):
    """Polygon around a centre line whose width follows width_at(t), t in 0..1."""
    ns = normals(pts)
    n = len(pts) - 1
    left, right = [], []
    for i, (p, nv) in enumerate(zip(pts, ns)):
        w = width_at(i / n) * 0.5
        left.append((p[0] + nv[0] * w, p[1] + nv[1] * w))
        right.append((p[0] - nv[0] * w, p[1] - nv[1] * w))
    return left + right[::-1]


def round_stroke(draw, pts, width, fill=255):
    """Constant-width polyline with round joins and round caps."""
    draw.line(pts, fill=fill, width=int(round(width)), joint="curve")
    r = width / 2.0
    for x, y in (pts[0], pts[-1]):
        draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def disc(draw, cx, cy, r, fill=255):
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill)


# ---------------------------------------------------------------------------
# Palette encoding for the two-pink transparent artwork
# ---------------------------------------------------------------------------

def save_two_pink_png(path, mask_a, mask_b, colour_a, colour_b):
    """Store two disjoint coverage masks as an indexed PNG with alpha.

    Index = pink * 128 + alpha level, so the palette holds every alpha step of
    both pinks and edges anti-alias cleanly against whatever sits behind.
    """
    levels = 128
    b_wins = ImageChops.subtract(mask_b, mask_a).point(lambda v: levels if v > 0 else 0)
    coverage = ImageChops.lighter(mask_a, mask_b)
    alpha_q = coverage.point(lambda v: int(round(v * (levels - 1) / 255.0)))
    index = ImageChops.add(alpha_q, b_wins)

    palette, trns = [], []
    for colour in (colour_a, colour_b):
        for i in range(levels):
            palette.extend(colour)
            trns.append(int(round(i * 255.0 / (levels - 1))))
    out = Image.frombytes("P", index.size, index.tobytes())
    out.putpalette(palette)
    out.info["transparency"] = bytes(trns)
    out.save(path, optimize=True, transparency=bytes(trns))
    squeeze(path)


def squeeze(path):
    """Run optipng when it is installed; the PNG is valid either way."""
    if shutil.which("optipng"):
        subprocess.run(["optipng", "-quiet", "-o5", "-strip", "all", path], check=True)


# ---------------------------------------------------------------------------
# logo.png -- 5000 x 1231: quill-in-a-disc emblem, echo arcs, "Quillfen"
# ---------------------------------------------------------------------------

def draw_emblem(deep, light, ox, oy, u):
    """Emblem in a box whose disc has diameter u, top-left at (ox, oy).

    The disc is solid deep pink with the quill cut out of it (negative space
    reads best when tiny); two light-pink echo arcs ring out to the right.
    """
    P = lambda x, y: (ox + x * u, oy + y * u)
    dd = ImageDraw.Draw(deep)
    dl = ImageDraw.Draw(light)

    cx, cy, r = 0.5, 0.5, 0.5
    dd.ellipse((*P(cx - r, cy - r), *P(cx + r, cy + r)), fill=255)

    # Quill axis: a gentle curve from the base of the vane up to the tip.
    base, ctrl, tip = (0.31, 0.70), (0.48, 0.40), (0.81, 0.17)
    axis = quad(base, ctrl, tip, n=240)
    ns = normals(axis)

    def half_width(t, side):
        # Wider on the upper side, tapering to a fine point at the tip and a
        # soft shoulder at the base.
        w = (0.185 if side > 0 else 0.135) * (math.sin(math.pi * min(1.0, t * 1.05)) ** 0.75)
        return w * (1.0 - 0.25 * t)

    def edge(t, side, frac=1.0):
        i = int(round(t * (len(axis) - 1)))
        p, nv = axis[i], ns[i]
        w = half_width(t, side) * frac
        return (p[0] + side * nv[0] * w, p[1] + side * nv[1] * w)

    # Barb splits: V-notches sloping back towards the base, like a real quill.
    notches = {+1: [0.36, 0.60], -1: [0.48]}

    def outline(side):
        pts = []
        cuts = sorted(notches[side])
        resume = 0.0
        steps = 200
        for k in range(steps + 1):
            t = k / steps
            if t < resume:
                continue  # inside a notch already drawn; never double back
            if cuts and t >= cuts[0]:
                c = cuts.pop(0)
                pts.append(edge(c, side))
                pts.append(edge(c - 0.10, side, 0.30))
                resume = c + 0.045
                pts.append(edge(resume, side))
                continue
            pts.append(edge(t, side))
        return pts

    upper = outline(+1)
    lower = outline(-1)
    vane = [P(*p) for p in upper + lower[::-1]]
    dd.polygon(vane, fill=0)

    # Shaft drawn back in deep pink through the vane, stopping short of the tip.
    shaft = [P(*p) for p in axis[: int(len(axis) * 0.86)]]
    dd.polygon(ribbon(shaft, lambda t: u * lerp(0.050, 0.018, t)), fill=255)

    # Bare calamus and nib below the vane: cut out, tapering to a point.
    nib_end = (0.165, 0.855)
    calamus = [P(*p) for p in quad(base, (0.25, 0.77), nib_end, n=60)]
    dd.polygon(ribbon(calamus, lambda t: u * lerp(0.060, 0.012, t ** 1.3)), fill=0)
    x, y = P(*base)
    disc(dd, x, y, u * 0.030, fill=0)

    # Echo arcs, centred on the disc, with round caps.
    ccx, ccy = P(cx, cy)
    for radius, span, width in ((0.66, 38, 0.075), (0.86, 30, 0.075)):
        pts = []
        for k in range(121):
            a = math.radians(lerp(-span, span, k / 120))
            pts.append((ccx + math.cos(a) * radius * u, ccy + math.sin(a) * radius * u))
        dl.polygon(ribbon(pts, lambda t: width * u), fill=255)
        for x, y in (pts[0], pts[-1]):
            disc(dl, x, y, width * u / 2)
    return (0.86 + 0.0375 + 0.5) * u  # overall emblem width


def make_logo(path):
    W, H = 5000, 1231
    ss = 3
    deep = Image.new("L", (W * ss, H * ss), 0)
    light = Image.new("L", (W * ss, H * ss), 0)

    margin = 40 * ss
    u = H * ss - 2 * margin
    emblem_w = draw_emblem(deep, light, margin, margin, u)

    # Word mark: fill the space right of the emblem, centred on the disc.
    left = margin + emblem_w + 150 * ss
    right = W * ss - margin
    probe = load_font(SANS_BOLD, 1000, "fonts-dejavu-core")
    x0, y0, x1, y1 = probe.getbbox("Quillfen")
    size = int(1000 * (right - left) / (x1 - x0))
    font = load_font(SANS_BOLD, size, "fonts-dejavu-core")
    x0, y0, x1, y1 = font.getbbox("Quillfen")
    cap_top, cap_bottom = font.getbbox("Quillfe")[1], font.getbbox("Quillfe")[3]
    # Centre the cap height (not the Q's tail) on the disc's centre line.
    text_y = margin + u / 2 - (cap_top + cap_bottom) / 2
    ImageDraw.Draw(light).text((left - x0, text_y), "Quillfen", font=font, fill=255)

    deep = deep.resize((W, H), LANCZOS)
    light = light.resize((W, H), LANCZOS)
    save_two_pink_png(path, deep, light, PINK_DEEP, PINK_LIGHT)


# ---------------------------------------------------------------------------
# icon.png -- 256 x 256: the logo's emblem alone, for the desktop entry
# ---------------------------------------------------------------------------

def make_icon(path):
    """The emblem centred on a square, so launchers and panels show the same
    quill-in-a-disc as the editor's header. No lettering: at 48 px and below,
    where desktops often draw it, a word would be a smudge."""
    S = 256
    ss = 4
    deep = Image.new("L", (S * ss, S * ss), 0)
    light = Image.new("L", (S * ss, S * ss), 0)

    margin = 8 * ss
    emblem_w_per_u = 0.86 + 0.0375 + 0.5  # as returned by draw_emblem
    u = (S * ss - 2 * margin) / emblem_w_per_u
    draw_emblem(deep, light, margin, (S * ss - u) / 2, u)

    deep = deep.resize((S, S), LANCZOS)
    light = light.resize((S, S), LANCZOS)
    save_two_pink_png(path, deep, light, PINK_DEEP, PINK_LIGHT)


# ---------------------------------------------------------------------------
# title.png -- 954 x 178: "MorvaneEcho" in script with a fading echo swash
# ---------------------------------------------------------------------------

def make_title(path):
    W, H = 954, 178
    ss = 4
    text_layer = Image.new("L", (W * ss, H * ss), 0)
    swash_layer = Image.new("L", (W * ss, H * ss), 0)

    word = "MorvaneEcho"
    pad_x = 12 * ss
    top = 5 * ss
    probe = load_font(SCRIPT_BOLD, 400, "fonts-dancingscript")
    x0, y0, x1, y1 = probe.getbbox(word)
    # Leave room on the right for the echo dots and below for the swash.
    size = int(400 * min(808 * ss / (x1 - x0), 134 * ss / (y1 - y0)))
    font = load_font(SCRIPT_BOLD, size, "fonts-dancingscript")
    x0, y0, x1, y1 = font.getbbox(word)
    stroke = int(round(1.4 * ss))  # a touch of extra weight for small sizes
    tx = pad_x - x0 + stroke
    ty = top - y0 + stroke
    dt = ImageDraw.Draw(text_layer)
    dt.text((tx, ty), word, font=font, fill=255, stroke_width=stroke, stroke_fill=255)
    baseline = ty + font.getmetrics()[0]
    x_height = font.getbbox("o")[3] - font.getbbox("o")[1]
    word_right = tx + x1 + stroke

    # Echo: the closing "o" repeats as three dots that shrink and fade.
    s = ss
    dot_y = baseline - x_height * 0.42
    x = word_right + 16 * s
    for r, a in ((10.5, 255), (8.5, 160), (6.8, 90)):
        x += r * s
        disc(dt, x, dot_y, r * s, fill=a)
        x += r * s + 14 * s

    # Swash: a tapered stroke sweeping under the word from the M's foot.
    d = ImageDraw.Draw(swash_layer)
    start = (30 * s, baseline + 6 * s)
    end = (word_right - 40 * s, baseline + 12 * s)
    curve = cubic(start, (160 * s, baseline + 34 * s), (520 * s, baseline + 30 * s), end, n=300)
    d.polygon(ribbon(curve, lambda t: s * (3.0 + 8.0 * math.sin(math.pi * t) ** 0.7)), fill=255)
    x, y = end
    disc(d, x, y, 1.5 * s)

    # The swash may not touch the letters: knock it back where it overlaps.
    keep_clear = text_layer.filter(ImageFilter.MaxFilter(4 * ss + 1))
    swash_layer = ImageChops.subtract(swash_layer, keep_clear)

    text_layer = text_layer.resize((W, H), LANCZOS)
    swash_layer = swash_layer.resize((W, H), LANCZOS)
    save_two_pink_png(path, swash_layer, text_layer, PINK_DEEP, PINK_LIGHT)


# ---------------------------------------------------------------------------
# background.png -- 839 x 536: fen at night, silhouettes on a grey vignette
# ---------------------------------------------------------------------------

def make_background(path):
    W, H = 839, 536
    ss = 3
    SW, SH = W * ss, H * ss
    rng = random.Random(1231)

    # Vignette: elliptical falloff from a light centre slightly above middle.
    grad = Image.radial_gradient("L").resize((SW, SH), Image.Resampling.BICUBIC)
    grad = grad.transform((SW, SH), Image.Transform.AFFINE,
                          (1, 0, 0, 0, 1, int(0.06 * SH)), Image.Resampling.BICUBIC,
                          fillcolor=255)

    def vignette(v):
        t = min(1.0, v / 181.0)  # 181 ~ the gradient's corner value
        t = t ** 1.7
        return int(round(lerp(150, 46, t)))

    img = grad.point(vignette)
    d = ImageDraw.Draw(img)
    X = lambda x: x * ss

    # Moon with a soft halo, upper right.
    mx, my, mr = X(640), X(128), X(58)
    halo = Image.new("L", (SW, SH), 0)
    disc(ImageDraw.Draw(halo), mx, my, mr * 2.1, fill=70)
    halo = halo.filter(ImageFilter.GaussianBlur(mr * 0.9))
    img = ImageChops.add(img, halo)
    d = ImageDraw.Draw(img)
    disc(d, mx, my, mr, fill=196)
    # A few darker maria so it reads as a moon rather than a spotlight.
    maria = Image.new("L", (SW, SH), 0)
    dm = ImageDraw.Draw(maria)
    # One connected band plus a stray patch: separate round spots read as a face.
    for ox, oy, rx, ry in ((-0.38, -0.30, 0.24, 0.18), (-0.14, -0.10, 0.30, 0.20),
                           (0.14, 0.10, 0.24, 0.17), (0.30, 0.32, 0.14, 0.12),
                           (-0.36, 0.40, 0.15, 0.10)):
        dm.ellipse((mx + (ox - rx) * mr, my + (oy - ry) * mr,
                    mx + (ox + rx) * mr, my + (oy + ry) * mr), fill=14)
    maria = maria.filter(ImageFilter.GaussianBlur(mr * 0.035))
    img = ImageChops.subtract(img, maria)
    d = ImageDraw.Draw(img)

    def ridge(y_base, amp, waves, seed, fill, bumps=0, bump_h=0, bump_w=0):
        """Rolling skyline, optionally crowned with a row of tree tops."""
        r = random.Random(seed)
        phases = [r.uniform(0, math.tau) for _ in waves]
        pts = []
        for xi in range(0, SW + ss, ss):
            x = xi / SW
            y = y_base + sum(a * math.sin(math.tau * f * x + p)
                             for (f, a), p in zip(waves, phases)) * amp
            pts.append((xi, X(y)))
        d.polygon(pts + [(SW, SH), (0, SH)], fill=fill)
        for _ in range(bumps):
            x = r.uniform(0, SW)
            i = min(int(x / ss), len(pts) - 1)
            y = pts[i][1]
            h = X(r.uniform(0.5, 1.0) * bump_h)
            w = X(r.uniform(0.6, 1.0) * bump_w)
            d.ellipse((x - w, y - h, x + w, y + h * 0.4), fill=fill)

    # Far hills, then a wooded rise, each darker as it comes forward.
    ridge(318, 1.0, [(1.1, 14), (2.7, 6), (5.3, 2)], 11, 104)
    ridge(350, 1.0, [(0.8, 10), (2.2, 7), (6.0, 2)], 23, 66, bumps=70, bump_h=13, bump_w=14)

    # Drainage mill on the rise, sails crossing the moon.
    wx, wy = X(596), X(336)
    tower = [(wx - X(20), wy), (wx + X(20), wy), (wx + X(12), wy - X(104)), (wx - X(12), wy - X(104))]
    d.polygon(tower, fill=40)
    cap_y = wy - X(104)
    d.polygon([(wx - X(17), cap_y + X(2)), (wx + X(17), cap_y + X(2)), (wx + X(6), cap_y - X(16)),
               (wx - X(6), cap_y - X(16))], fill=40)
    hub = (wx + X(2), cap_y - X(4))
    for k in range(4):
        a = math.radians(28 + 90 * k)
        ca, sa = math.cos(a), math.sin(a)
        # Each sail: a stock from the hub plus a broad lattice board near its end.
        length, inner, width = X(92), X(24), X(17)
        tipp = (hub[0] + ca * length, hub[1] + sa * length)
        round_stroke(d, [hub, tipp], X(5), fill=40)
        px, py = -sa, ca
        b0 = (hub[0] + ca * inner, hub[1] + sa * inner)
        d.polygon([b0, tipp, (tipp[0] + px * width, tipp[1] + py * width),
                   (b0[0] + px * width, b0[1] + py * width)], fill=40)
    disc(d, hub[0], hub[1], X(6), fill=40)
    # Door, so the tower is not just a wedge.
    d.rectangle((wx - X(5), wy - X(18), wx + X(5), wy), fill=66)

    # Water: a calm band with the moon's broken reflection.
    water_top = X(372)
    d.rectangle((0, water_top, SW, SH), fill=58)
    for k in range(9):
        y = water_top + X(8 + k * 9)
        half = X(30 - k * 2.2 + rng.uniform(-4, 4))
        x = mx + X(rng.uniform(-8, 8))
        round_stroke(d, [(x - half, y), (x + half, y)], X(3.2), fill=96 - k * 3)
    # Near bank.
    ridge(452, 1.0, [(1.3, 8), (3.1, 4)], 37, 24)

    # Reeds and bulrushes, dense at the sides, thin in the middle so the
    # controls sit on calm ground.
    def reed(x, base_y, height, lean, width, head):
        top = (x + lean, base_y - height)
        ctrl = (x + lean * 0.2, base_y - height * 0.55)
        pts = quad((x, base_y), ctrl, top, n=40)
        d.polygon(ribbon(pts, lambda t: lerp(width, width * 0.35, t)), fill=14)
        if head:
            hx, hy = pts[-8]
            d.ellipse((hx - width * 1.5, hy - width * 5.5, hx + width * 1.5, hy + width * 1.5), fill=14)

    for _ in range(150):
        side = rng.random()
        if side < 0.42:
            x = rng.uniform(-20, 300) if side < 0.3 else rng.uniform(-20, 140)
        elif side < 0.84:
            x = rng.uniform(560, 860) if side < 0.72 else rng.uniform(700, 860)
        else:
            x = rng.uniform(280, 580)
        edge_dist = min(abs(x - 0), abs(839 - x))
        tall = 1.0 - min(edge_dist, 420) / 420.0
        h = rng.uniform(40, 90) + 120 * tall ** 1.5
        reed(X(x), SH + X(4), X(h), X(rng.uniform(-18, 18)), X(rng.uniform(2.4, 3.8)),
             head=rng.random() < 0.22)

    # Heron standing among the left-hand reeds.
    hx, hy = X(206), X(476)  # where its feet meet the water
    ink = 10
    for dx in (-6, 6):
        round_stroke(d, [(hx + X(dx), hy), (hx + X(dx * 0.4), hy - X(60))], X(3.6), fill=ink)
    # Body: a smooth teardrop from the shoulder back to the drooping tail.
    shoulder, tail, chest = (hx + X(26), hy - X(106)), (hx - X(64), hy - X(62)), (hx + X(38), hy - X(84))
    body = (cubic(shoulder, (hx + X(2), hy - X(122)), (hx - X(40), hy - X(94)), tail, 60)
            + cubic(tail, (hx - X(30), hy - X(56)), (hx + X(18), hy - X(52)), chest, 60)
            + cubic(chest, (hx + X(46), hy - X(96)), (hx + X(40), hy - X(106)), shoulder, 30))
    d.polygon(body, fill=ink)
    for tx, ty in ((-76, -50), (-66, -46), (-54, -46)):  # loose tail plumes
        d.polygon([(hx - X(52), hy - X(70)), (hx + X(tx), hy + X(ty)), (hx - X(40), hy - X(62))], fill=ink)
    neck = cubic((hx + X(26), hy - X(100)), (hx + X(40), hy - X(128)), (hx + X(6), hy - X(140)),
                 (hx + X(22), hy - X(166)), n=60)
    d.polygon(ribbon(neck, lambda t: X(lerp(17, 9, t))), fill=ink)
    head = (hx + X(26), hy - X(168))
    d.ellipse((head[0] - X(10), head[1] - X(8), head[0] + X(10), head[1] + X(8)), fill=ink)
    d.polygon([(head[0] + X(6), head[1] - X(5)), (head[0] + X(50), head[1] + X(4)),
               (head[0] + X(6), head[1] + X(6))], fill=ink)
    d.polygon([(head[0] - X(6), head[1] - X(4)), (head[0] - X(30), head[1] + X(2)),
               (head[0] - X(6), head[1] + X(2))], fill=ink)  # crest plume

    # Three birds crossing the sky, bold enough to survive 60% opacity.
    for bx, by, s in ((214, 112, 1.0), (250, 96, 0.8), (282, 120, 0.7)):
        cx, cy = X(bx), X(by)
        w = X(16 * s)
        left = cubic((cx - w, cy - w * 0.35), (cx - w * 0.6, cy - w * 0.6), (cx - w * 0.2, cy - w * 0.3), (cx, cy), 20)
        right = cubic((cx, cy), (cx + w * 0.2, cy - w * 0.3), (cx + w * 0.6, cy - w * 0.6), (cx + w, cy - w * 0.35), 20)
        round_stroke(d, left + right[1:], X(3.4 * s + 0.6), fill=30)

    img = img.resize((W, H), LANCZOS)
    img.save(path, optimize=True)
    squeeze(path)


def main():
    out = {
        "logo.png": make_logo,
        "title.png": make_title,
        "background.png": make_background,
        "icon.png": make_icon,
    }
    wanted = sys.argv[1:] or list(out)
    unknown = [name for name in wanted if name not in out]
    if unknown:
        sys.exit("unknown image %s; choose from %s" % (", ".join(unknown), ", ".join(out)))
    for name in wanted:
        fn = out[name]
        path = os.path.join(HERE, name)
        fn(path)
        with Image.open(path) as im:
            print("%-15s %4d x %-4d  %-2s  %7d bytes" % (name, im.size[0], im.size[1], im.mode,
                                                       os.path.getsize(path)))


if __name__ == "__main__":
    main()
