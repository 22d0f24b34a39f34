#!/usr/bin/env python3
"""Draws the two images that Corvane Pro reads at run time.

    assets/logo.png       256x256 blue shield with a keyhole: window icon, unlock-screen and sidebar logo
    assets/logo.svg       the same shield as a scalable drawing, for the desktop's icon theme
    ui/assets/check.png   18x18 white tick for the indicator of a checked check box
    ui/assets/arrow_up.png, ui/assets/arrow_down.png
                          12x8 grey triangles for the spin box buttons and the combo box drop-down;
                          the grey keeps 3:1 against the input backgrounds of both themes
    ui/assets/*@2x.png    the tick and the triangles at twice the size, for screens at 200 %

Standard library only. Shapes are filled with supersampled coverage (SS x SS samples per pixel), so the
edges stay smooth when Qt scales the logo down to 80 or 64 pixels.

Usage: python3 tools/make_assets.py [project root]   (default: the directory above this script)
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SS = 4  # samples per pixel along each axis


# ----------------------------------------------------------------------------------------------- PNG output


def write_png(path, width, height, rgba):
    """Writes 8-bit RGBA rows (rgba: bytes of width * height * 4) as a PNG file."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = width * 4
    raw = b"".join(b"\x00" + rgba[y * stride : (y + 1) * stride] for y in range(height))
    png = (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png)


# ----------------------------------------------------------------------------------------------- coverage


def polygon_mask(width, height, contours):
    """Coverage in [0, 1] per pixel of the union of closed contours (non-zero winding)."""
    edges = []
    for points in contours:
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if y0 != y1:
                edges.append((x0, y0, x1, y1))
    samples = width * SS
    mask = [0.0] * (width * height)
    for row in range(height):
        diff = [0] * (samples + 1)
        for k in range(SS):
            ys = row + (k + 0.5) / SS
            crossings = []
            for x0, y0, x1, y1 in edges:
                if min(y0, y1) <= ys < max(y0, y1):
                    crossings.append((x0 + (ys - y0) * (x1 - x0) / (y1 - y0), 1 if y1 > y0 else -1))
            crossings.sort()
            winding = 0
            for i, (x, d) in enumerate(crossings):
                before = winding
                winding += d
                if before == 0 and winding != 0:
                    start = x
                elif before != 0 and winding == 0:
                    j0 = max(0, min(samples, math.ceil(start * SS - 0.5)))
                    j1 = max(0, min(samples, math.ceil(x * SS - 0.5)))
                    diff[j0] += 1
                    diff[j1] -= 1
        run = 0
        base = row * width
        for px in range(width):
            total = 0
            for j in range(px * SS, px * SS + SS):
                run += diff[j]
                total += run
            mask[base + px] = total / (SS * SS)
    return mask


def stroke_mask(width, height, points, thickness):
    """Coverage of a polyline drawn with round caps and joins."""
    half = thickness / 2.0
    segments = list(zip(points, points[1:]))
    mask = [0.0] * (width * height)
    for py in range(height):
        for px in range(width):
            inside = 0
            for sy in range(SS):
                y = py + (sy + 0.5) / SS
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    for (ax, ay), (bx, by) in segments:
                        dx, dy = bx - ax, by - ay
                        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
                        if math.hypot(x - ax - t * dx, y - ay - t * dy) <= half:
                            inside += 1
                            break
            mask[py * width + px] = inside / (SS * SS)
    return mask


def multiply(a, b):
    return [p * q for p, q in zip(a, b)]


def subtract(a, b):
    return [max(0.0, p - q) for p, q in zip(a, b)]


def union(a, b):
    return [max(p, q) for p, q in zip(a, b)]


def half_plane_mask(width, height, inside):
    """Coverage of the region where inside(x, y) holds, sampled like the polygons."""
    mask = [0.0] * (width * height)
    for py in range(height):
        for px in range(width):
            hits = sum(
                inside(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS) for sy in range(SS) for sx in range(SS)
            )
            mask[py * width + px] = hits / (SS * SS)
    return mask


# ----------------------------------------------------------------------------------------------- paths


def cubic(p0, p1, p2, p3, steps=48):
    out = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        out.append(
            (
                u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
                u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1],
            )
        )
    return out


def quad(p0, p1, p2, steps=16):
    out = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        out.append(
            (
                u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1],
            )
        )
    return out


def toward(a, b, distance):
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    return (a[0] + (b[0] - a[0]) * distance / length, a[1] + (b[1] - a[1]) * distance / length)


def circle(cx, cy, r, steps=160):
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps)) for i in range(steps)]


def shield(cx, top, half_width, shoulder, side_end, bottom, corner):
    """Outline of a shield: a pointed top, straight sloping shoulders, straight sides and a curved point
    at the bottom; the apex and shoulder corners are rounded with the given radius."""
    apex = (cx, top)
    right_shoulder = (cx + half_width, shoulder)
    left_shoulder = (cx - half_width, shoulder)
    right_side = (cx + half_width, side_end)
    left_side = (cx - half_width, side_end)
    tip = (cx, bottom)
    drop = bottom - side_end

    pts = [toward(apex, right_shoulder, corner)]
    pts.append(toward(right_shoulder, apex, corner))
    pts += quad(pts[-1], right_shoulder, toward(right_shoulder, right_side, corner))
    pts.append(right_side)
    pts += cubic(right_side, (right_side[0], side_end + drop * 0.55), (cx + half_width * 0.45, bottom - drop * 0.12), tip)
    pts += cubic(tip, (cx - half_width * 0.45, bottom - drop * 0.12), (left_side[0], side_end + drop * 0.55), left_side)
    pts.append(toward(left_shoulder, left_side, corner))
    pts += quad(pts[-1], left_shoulder, toward(left_shoulder, apex, corner))
    pts.append(toward(apex, left_shoulder, corner))
    pts += quad(pts[-1], apex, toward(apex, right_shoulder, corner))
    return pts


def rounded_trapezoid(cx, y0, y1, top_half, bottom_half, corner):
    """A keyhole stem: narrow at the top, wider at the bottom, bottom corners rounded."""
    tl, tr = (cx - top_half, y0), (cx + top_half, y0)
    br, bl = (cx + bottom_half, y1), (cx - bottom_half, y1)
    pts = [tl, tr, toward(br, tr, corner)]
    pts += quad(pts[-1], br, toward(br, bl, corner))
    pts.append(toward(bl, br, corner))
    pts += quad(pts[-1], bl, toward(bl, tl, corner))
    return pts


# ----------------------------------------------------------------------------------------------- painting


class Canvas:
    """Premultiplied RGBA in floats, painted with source-over."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [(0.0, 0.0, 0.0, 0.0)] * (width * height)

    def paint(self, mask, colour, opacity=1.0):
        """colour: (r, g, b) in 0..255, or a function (x, y) -> (r, g, b)."""
        w = self.width
        for i, cov in enumerate(mask):
            a = cov * opacity
            if a <= 0.0:
                continue
            rgb = colour(i % w + 0.5, i // w + 0.5) if callable(colour) else colour
            r, g, b, da = self.px[i]
            k = 1.0 - a
            self.px[i] = (rgb[0] / 255 * a + r * k, rgb[1] / 255 * a + g * k, rgb[2] / 255 * a + b * k, a + da * k)

    def rgba_bytes(self):
        out = bytearray()
        for r, g, b, a in self.px:
            if a <= 0.0:
                out += b"\x00\x00\x00\x00"
                continue
            out += bytes(
                (round(min(1.0, r / a) * 255), round(min(1.0, g / a) * 255), round(min(1.0, b / a) * 255), round(a * 255))
            )
        return bytes(out)


def hex_rgb(text):
    return tuple(int(text[i : i + 2], 16) for i in (1, 3, 5))


def linear_gradient(start, end, stops):
    """Colour function along the line start -> end; stops: [(t, "#RRGGBB"), ...] in ascending t."""
    (sx, sy), (ex, ey) = start, end
    dx, dy = ex - sx, ey - sy
    length2 = dx * dx + dy * dy
    rgb_stops = [(t, hex_rgb(c)) for t, c in stops]

    def colour(x, y):
        t = max(0.0, min(1.0, ((x - sx) * dx + (y - sy) * dy) / length2))
        for (t0, c0), (t1, c1) in zip(rgb_stops, rgb_stops[1:]):
            if t <= t1:
                f = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
                return tuple(c0[i] + (c1[i] - c0[i]) * f for i in range(3))
        return rgb_stops[-1][1]

    return colour


# ----------------------------------------------------------------------------------------------- images


# The logo's shapes and colours, shared by the raster and the scalable drawing.
LOGO_OUTER = shield(128, 14, 100, 50, 122, 244, 22)
LOGO_INNER = shield(128, 29, 87, 60, 124, 227, 18)
LOGO_HOLE = circle(128, 112, 27)
LOGO_STEM = rounded_trapezoid(128, 118, 178, 10, 18, 5)
LOGO_SHADOW_DROP = 4
# Rim: a deep blue edge around the lit face.
LOGO_RIM = ((40, 20), (210, 240), [(0.0, "#0A84E8"), (1.0, "#0043B0")])
# Face: the accent gradient of the program, light at the top left.
LOGO_FACE = ((50, 30), (200, 230), [(0.0, "#1FB6FF"), (0.55, "#0090FF"), (1.0, "#0062EA")])
# The left half catches more light, which gives the face its crest.
LOGO_CREST_OPACITY = 0.12
LOGO_SHADOW = ((0, 40, 120), 0.35)


def dropped(points):
    return [(x, y + LOGO_SHADOW_DROP) for x, y in points]


def draw_logo(size=256):
    c = Canvas(size, size)
    outer = polygon_mask(size, size, [LOGO_OUTER])
    inner = polygon_mask(size, size, [LOGO_INNER])
    c.paint(outer, linear_gradient(*LOGO_RIM))
    c.paint(inner, linear_gradient(*LOGO_FACE))
    left = half_plane_mask(size, size, lambda x, y: x < 128)
    c.paint(multiply(inner, left), (255, 255, 255), LOGO_CREST_OPACITY)

    keyhole = polygon_mask(size, size, [LOGO_HOLE, LOGO_STEM])
    shadow = polygon_mask(size, size, [dropped(LOGO_HOLE), dropped(LOGO_STEM)])
    c.paint(subtract(shadow, keyhole), *LOGO_SHADOW)
    c.paint(keyhole, (255, 255, 255))
    return c


def svg_logo(size=256):
    """The logo as SVG text; the keyhole painted over its shadow gives the raster's subtraction."""

    def path(*contours):
        return " ".join("M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in points) + " Z" for points in contours)

    def gradient(name, definition):
        (x1, y1), (x2, y2), stops = definition
        inner = "".join(f'<stop offset="{t}" stop-color="{colour}"/>' for t, colour in stops)
        return (
            f'<linearGradient id="{name}" gradientUnits="userSpaceOnUse" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">'
            f"{inner}</linearGradient>"
        )

    (r, g, b), shadow_opacity = LOGO_SHADOW
    return "\n".join(
        [
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 256 256">',
            "<defs>",
            gradient("rim", LOGO_RIM),
            gradient("face", LOGO_FACE),
            '<clipPath id="left"><rect x="0" y="0" width="128" height="256"/></clipPath>',
            "</defs>",
            f'<path fill="url(#rim)" d="{path(LOGO_OUTER)}"/>',
            f'<path fill="url(#face)" d="{path(LOGO_INNER)}"/>',
            f'<path fill="#FFFFFF" fill-opacity="{LOGO_CREST_OPACITY}" clip-path="url(#left)" d="{path(LOGO_INNER)}"/>',
            f'<path fill="rgb({r},{g},{b})" fill-opacity="{shadow_opacity}" '
            f'd="{path(dropped(LOGO_HOLE), dropped(LOGO_STEM))}"/>',
            f'<path fill="#FFFFFF" d="{path(LOGO_HOLE, LOGO_STEM)}"/>',
            "</svg>",
            "",
        ]
    )


def draw_check(size=18):
    c = Canvas(size, size)
    s = size / 18.0
    tick = [(3.9 * s, 9.5 * s), (7.4 * s, 13.0 * s), (14.2 * s, 5.4 * s)]
    c.paint(stroke_mask(size, size, tick, 2.6 * s), (255, 255, 255))
    return c


# Contrast 4.4:1 on the dark input background #111111 and 3.3:1 on the light one #F1F3F4.
ARROW_GREY = (0x7A, 0x7F, 0x87)


def draw_arrow(pointing_up, scale=1):
    width, height = 12 * scale, 8 * scale
    c = Canvas(width, height)
    top, bottom = (1.0 * scale, height - 1.0 * scale) if pointing_up else (height - 1.0 * scale, 1.0 * scale)
    triangle = [(1.0 * scale, bottom), (width / 2.0, top), (width - 1.0 * scale, bottom)]
    c.paint(polygon_mask(width, height, [triangle]), ARROW_GREY)
    return c


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    images = (
        ("assets/logo.png", draw_logo()),
        ("ui/assets/check.png", draw_check()),
        ("ui/assets/arrow_up.png", draw_arrow(True)),
        ("ui/assets/arrow_down.png", draw_arrow(False)),
        # Twice the pixels for a screen at 200 %: Qt picks the @2x file by its name.
        ("ui/assets/check@2x.png", draw_check(36)),
        ("ui/assets/arrow_up@2x.png", draw_arrow(True, 2)),
        ("ui/assets/arrow_down@2x.png", draw_arrow(False, 2)),
    )
    for relative, canvas in images:
        write_png(root / relative, canvas.width, canvas.height, canvas.rgba_bytes())
        print(f"wrote {relative} ({canvas.width}x{canvas.height})")
    (root / "assets/logo.svg").write_text(svg_logo())
    print("wrote assets/logo.svg")


if __name__ == "__main__":
    main()
