"""The images the palette route is measured on, shared by bench/palette-vs-pngquant and
bench/hash-palette-outputs.

  screenshots  headless Chromium at 1x and 2x (1440 x 900 CSS pixels) of the HTML pages written
               here and of bench/pages; GTK 3 windows (gtk3-widget-factory in Adwaita and
               Adwaita dark, gtk3-demo and some of its demos) at GDK_SCALE 1 and 2 on an Xvfb of
               our own, without a window manager
  photos       JPEG and PNG photographs from mate-backgrounds and python3-skimage
  wallpapers   mate-backgrounds' rendered PNG wallpapers (smooth gradients)
  corpus       the conformance images of tests/corpus (and any other folder named)

Every made image is an RGB(A) 8-bit PNG without metadata in the work folder; one that is already
there is used as it is, so that runs before and after a change read the same pixels.
"""

import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))

PHOTOS = [
    "/usr/share/backgrounds/mate/nature/Aqua.jpg",
    "/usr/share/backgrounds/mate/nature/Blinds.jpg",
    "/usr/share/backgrounds/mate/nature/Dune.jpg",
    "/usr/share/backgrounds/mate/nature/FreshFlower.jpg",
    "/usr/share/backgrounds/mate/nature/Garden.jpg",
    "/usr/share/backgrounds/mate/nature/GreenMeadow.jpg",
    "/usr/share/backgrounds/mate/nature/LadyBird.jpg",
    "/usr/share/backgrounds/mate/nature/RainDrops.jpg",
    "/usr/share/backgrounds/mate/nature/Storm.jpg",
    "/usr/share/backgrounds/mate/nature/TwoWings.jpg",
    "/usr/share/backgrounds/mate/nature/Wood.jpg",
    "/usr/share/backgrounds/mate/nature/YellowFlower.jpg",
    "/usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg",
    "/usr/share/backgrounds/mate/desktop/GreenTraditional.jpg",
    "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
    "/usr/lib/python3/dist-packages/skimage/data/chelsea.png",
    "/usr/lib/python3/dist-packages/skimage/data/coffee.png",
    "/usr/lib/python3/dist-packages/skimage/data/hubble_deep_field.jpg",
    "/usr/lib/python3/dist-packages/skimage/data/ihc.png",
    "/usr/lib/python3/dist-packages/skimage/data/motorcycle_left.png",
    "/usr/lib/python3/dist-packages/skimage/data/retina.jpg",
    "/usr/lib/python3/dist-packages/skimage/data/rocket.jpg",
]

WALLPAPERS = sorted(glob.glob("/usr/share/backgrounds/mate/*/*.png"))

# GTK windows: (name, command, environment). gtk3-demo --run shows one demo on its own.
GTK_WINDOWS = [
    ("widget-factory", ["gtk3-widget-factory"], {}),
    ("widget-factory-dark", ["gtk3-widget-factory"], {"GTK_THEME": "Adwaita:dark"}),
    ("gtk3-demo", ["gtk3-demo"], {}),
    ("demo-builder", ["gtk3-demo", "--run=builder"], {}),
    ("demo-textview", ["gtk3-demo", "--run=textview"], {}),
    ("demo-iconview", ["gtk3-demo", "--run=iconview"], {}),
]

SCALES = (1, 2)

STYLE = """
body { margin: 0; font-family: 'DejaVu Sans', 'Liberation Sans', sans-serif; color: #1d2330; background: #f6f7fb; }
header { height: 56px; background: linear-gradient(90deg, #4f46e5, #0ea5e9); color: white; display: flex;
         align-items: center; padding: 0 24px; font-weight: 600; letter-spacing: .02em;
         box-shadow: 0 2px 8px rgba(0,0,0,.25); }
nav { position: fixed; top: 56px; bottom: 0; width: 230px; background: #eef0f6; border-right: 1px solid #d8dbe6;
      padding: 16px; box-sizing: border-box; }
nav a { display: block; padding: 7px 10px; color: #3b4256; text-decoration: none; border-radius: 6px; }
nav a.on { background: #dfe3ff; color: #3730a3; font-weight: 600; }
main { margin-left: 250px; padding: 24px 32px; }
h1 { font-size: 28px; margin: 8px 0 16px; } h2 { font-size: 20px; margin: 24px 0 8px; }
p { line-height: 1.55; max-width: 900px; }
pre { background: #1e2433; color: #d6deeb; padding: 14px 18px; border-radius: 8px; font-size: 13px; overflow: hidden; }
.k { color: #c792ea; } .s { color: #ecc48d; } .c { color: #637777; font-style: italic; } .n { color: #f78c6c; }
.cards { display: grid; grid-template-columns: repeat(4, 1fr); gap: 16px; }
.card { background: white; border-radius: 12px; padding: 16px; box-shadow: 0 1px 3px rgba(20,30,60,.12), 0 6px 18px rgba(20,30,60,.06); }
.big { font-size: 30px; font-weight: 700; } .up { color: #059669; } .down { color: #dc2626; }
table { border-collapse: collapse; width: 100%; background: white; border-radius: 12px; overflow: hidden; }
td, th { padding: 9px 12px; border-bottom: 1px solid #eceef4; text-align: left; font-size: 14px; }
th { background: #f1f3f9; }
.pill { display: inline-block; padding: 2px 9px; border-radius: 999px; font-size: 12px; }
.ok { background: #d1fae5; color: #065f46; } .warn { background: #fef3c7; color: #92400e; } .bad { background: #fee2e2; color: #991b1b; }
.avatar { width: 36px; height: 36px; border-radius: 50%; display: inline-block; vertical-align: middle; margin-right: 10px; }
.bubble { display: inline-block; padding: 10px 14px; border-radius: 16px; max-width: 560px; line-height: 1.45;
          box-shadow: 0 1px 2px rgba(0,0,0,.12); }
.me { background: linear-gradient(135deg, #6366f1, #8b5cf6); color: white; }
.them { background: white; }
.row { margin: 14px 0; }
"""


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def page(title, body):
    return f"<!doctype html><html><head><meta charset='utf-8'><title>{title}</title><style>{STYLE}</style></head>" \
           f"<body><header>Velmora bench · {title}</header>{body}</body></html>"


def nav(active):
    items = ["Overview", "Getting started", "Configuration", "Watch folders", "Presets", "Command line",
             "Troubleshooting", "Release notes"]
    links = "".join(f"<a class='{'on' if i == active else ''}' href='#'>{t}</a>" for i, t in enumerate(items))
    return f"<nav>{links}</nav>"


def docs_page():
    code = ("<pre><span class='c'># rules.toml: one folder, one preset</span>\n"
            "<span class='k'>[[rule]]</span>\nfolder  = <span class='s'>\"~/Desktop\"</span>\n"
            "preset  = <span class='s'>\"balanced\"</span>\nmax_width = <span class='n'>1920</span>\n"
            "ignore  = [<span class='s'>\"*.tmp\"</span>, <span class='s'>\"draft-*\"</span>]\n</pre>")
    text = " ".join(["Every image that settles in a watched folder is re-encoded by that folder's rule and kept only "
                     "when it is clearly smaller than the original; the original goes to the Trash and can be put back."]
                    * 2)
    body = nav(2) + "<main><h1>Configuration</h1>" + "".join(
        f"<h2>Section {i}</h2><p>{text}</p>{code if i % 2 else ''}" for i in range(1, 6)) + "</main>"
    return page("Documentation", body)


def dashboard_page():
    cards = "".join(
        f"<div class='card'><div>{name}</div><div class='big'>{value}</div><div class='{cls}'>{delta}</div>"
        f"<svg width='100%' height='60' viewBox='0 0 200 60'><polyline fill='none' stroke='{col}' stroke-width='2.5' "
        f"points='{' '.join(f'{x*10},{30 + ((x * 37 + seed) % 23) - 11}' for x in range(21))}'/></svg></div>"
        for name, value, delta, cls, col, seed in [
            ("Images shrunk", "12,408", "+8.2% this week", "up", "#4f46e5", 3),
            ("Saved", "38.6 GB", "+1.9 GB", "up", "#0ea5e9", 11),
            ("Average saving", "61%", "-0.4 pt", "down", "#f59e0b", 5),
            ("Skipped", "214", "+12", "down", "#ef4444", 17)])
    rows = "".join(
        f"<tr><td><span class='avatar' style='background: linear-gradient(135deg, hsl({i*47 % 360},70%,60%), "
        f"hsl({(i*47+60) % 360},70%,45%))'></span>Screenshot 2024-05-{i+10:02d} at 10.{i*7 % 60:02d}.png</td>"
        f"<td>{3.1 + i * 0.37:.1f} MB</td><td>{0.9 + i * 0.11:.1f} MB</td>"
        f"<td><span class='pill {['ok', 'ok', 'warn', 'bad'][i % 4]}'>{['compressed', 'compressed', 'kept', 'skipped'][i % 4]}</span></td></tr>"
        for i in range(14))
    chart = "<div class='card' style='margin: 16px 0'><svg width='100%' height='220' viewBox='0 0 1000 220'>" + "".join(
        f"<rect x='{20 + i*32}' y='{200 - (40 + (i*53) % 150)}' width='22' height='{40 + (i*53) % 150}' rx='4' "
        f"fill='hsl({220 + i*3},75%,{45 + i % 4 * 6}%)'/>" for i in range(30)) + \
        "<path d='M20 150 C 200 60, 400 180, 600 90 S 900 40, 980 70' stroke='#10b981' stroke-width='3' fill='none'/></svg></div>"
    body = nav(0) + f"<main><h1>Overview</h1><div class='cards'>{cards}</div>{chart}<table><tr><th>File</th>" \
                    f"<th>Before</th><th>After</th><th>Result</th></tr>{rows}</table></main>"
    return page("Dashboard", body)


def chat_page():
    lines = [("them", "Did the new build pick up the screenshots folder?"),
             ("me", "Yes — everything from this morning is already in velmed/, about 60% smaller."),
             ("them", "Nice. The gradients in the mock-ups still look clean?"),
             ("me", "They do. Dithering keeps the banding away; I compared them side by side at 200%."),
             ("them", "Great, let's ship it on Friday then."),
             ("me", "Sounds good. I'll write the release notes tonight.")]
    msgs = "".join(
        f"<div class='row' style='text-align: {'right' if who == 'me' else 'left'}'>"
        + ("" if who == "me" else "<span class='avatar' style='background: radial-gradient(circle at 30% 30%, #fde68a, #f97316)'></span>")
        + f"<span class='bubble {who}'>{text}</span></div>" for who, text in lines * 2)
    hero = ("<div style='height: 220px; border-radius: 16px; margin-bottom: 18px; background: "
            "radial-gradient(circle at 20% 30%, rgba(255,255,255,.55), transparent 40%), "
            "radial-gradient(circle at 80% 60%, rgba(14,165,233,.8), transparent 50%), "
            "linear-gradient(120deg, #f43f5e, #8b5cf6 45%, #06b6d4); box-shadow: 0 10px 30px rgba(80,40,160,.35)'></div>")
    return page("Chat", nav(4) + f"<main>{hero}{msgs}</main>")


PAGES = {"docs": docs_page, "dashboard": dashboard_page, "chat": chat_page}


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def render_pages(work, scales=SCALES):
    """Chromium screenshots of the pages, `shot-NAME@Sx.png` and `page-NAME@Sx.png`."""
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    pages = []
    for name, build in PAGES.items():
        html = os.path.join(work, f"{name}.html")
        with open(html, "w") as f:
            f.write(build())
        pages.append((html, f"shot-{name}"))
    for html in sorted(glob.glob(os.path.join(ROOT, "bench", "pages", "*.html"))):
        pages.append((html, "page-" + os.path.splitext(os.path.basename(html))[0]))
    shots = []
    for html, name in pages:
        for scale in scales:
            out = os.path.join(work, f"{name}@{scale}x.png")
            if not os.path.exists(out):
                if not chromium:
                    log("chromium not found: no page screenshots (scripts/bootstrap --bench)")
                    return shots
                with tempfile.TemporaryDirectory(prefix="velmora-chromium-") as profile:
                    cmd = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                           "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                           f"--force-device-scale-factor={scale}", "--window-size=1440,900", "--hide-scrollbars",
                           f"--screenshot={out}", "file://" + html]
                    if os.geteuid() == 0:
                        cmd.insert(1, "--no-sandbox")
                    subprocess.run(cmd, check=True, capture_output=True, timeout=120)
            shots.append(out)
    return shots


class _Xvfb:
    """An X server of our own on a free display, ended with the block."""

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "3000x2000x24",
                                         "-nolisten", "tcp"], pass_fds=[write],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def _window_of(pid, display, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True, env={**os.environ, "DISPLAY": display})
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    return None


def _grab_window(cmd, environment, out):
    """Starts the program on a private session bus, grabs its window once drawn, ends it."""
    app = subprocess.Popen(["dbus-run-session", "--"] + cmd, env=environment,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        window = None
        deadline = time.monotonic() + 20
        while window is None and time.monotonic() < deadline:
            group = subprocess.run(["pgrep", "-s", str(app.pid)], capture_output=True, text=True)
            for pid in group.stdout.split():
                window = window or _window_of(int(pid), environment["DISPLAY"], timeout=0.5)
        if window is None:
            return False
        time.sleep(2.5)  # first frame, fonts and icons settled
        grab = subprocess.run(["import", "-window", window, "-strip", "-depth", "8", "PNG24:" + out],
                              capture_output=True, text=True, env=environment)
        return grab.returncode == 0 and os.path.exists(out)
    finally:
        os.killpg(app.pid, 15)
        app.wait()


def render_gtk(work, scales=SCALES):
    """GTK 3 windows, `gtk-NAME@Sx.png`, each grabbed with ImageMagick's import."""
    shots = []
    todo = [(name, cmd, env, scale) for name, cmd, env in GTK_WINDOWS for scale in scales]
    missing = [t for t in todo if not os.path.exists(os.path.join(work, f"gtk-{t[0]}@{t[3]}x.png"))]
    tools = ["Xvfb", "xdotool", "import", "dbus-run-session", "gtk3-widget-factory", "gtk3-demo"]
    if missing and not all(shutil.which(t) for t in tools):
        log("Xvfb, xdotool, ImageMagick or gtk-3-examples missing: no GTK screenshots (scripts/bootstrap --bench)")
        missing = []
        todo = [t for t in todo if os.path.exists(os.path.join(work, f"gtk-{t[0]}@{t[3]}x.png"))]
    if missing:
        with _Xvfb() as x, tempfile.TemporaryDirectory(prefix="velmora-gtk-") as home:
            for name, cmd, env, scale in missing:
                out = os.path.join(work, f"gtk-{name}@{scale}x.png")
                environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "DISPLAY": x.display,
                               "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "GDK_SCALE": str(scale),
                               "XDG_RUNTIME_DIR": home, **env}
                for attempt in range(3):
                    if _grab_window(cmd, environment, out):
                        break
                else:
                    log(f"no screenshot of {name} at {scale}x")
    for name, _, _, scale in todo:
        out = os.path.join(work, f"gtk-{name}@{scale}x.png")
        if os.path.exists(out):
            shots.append(out)
    return shots


def screenshots(work):
    os.makedirs(work, exist_ok=True)
    return render_pages(work) + render_gtk(work)


def normalise(src, work, prefix):
    """RGB or RGBA 8-bit PNG without metadata, the same file for every tool."""
    name = os.path.splitext(os.path.basename(src))[0]
    out = os.path.join(work, f"{prefix}-{name}.png")
    if not os.path.exists(out):
        subprocess.run(["convert", src, "-strip", "-depth", "8", out], check=True, capture_output=True)
    return out


def photos(work):
    os.makedirs(work, exist_ok=True)
    return [normalise(p, work, "photo") for p in PHOTOS if os.path.exists(p)]


def wallpapers(work):
    os.makedirs(work, exist_ok=True)
    return [normalise(p, work, "wallpaper") for p in WALLPAPERS]


def corpus(folders):
    """Every file below the folders, once per distinct content (tests/corpus is also in shared/)."""
    seen, files = set(), []
    for folder in folders:
        for path in sorted(glob.glob(os.path.join(folder, "**", "*"), recursive=True)):
            if not os.path.isfile(path) or path.endswith(".md"):
                continue
            digest = sha256(path)
            if digest not in seen:
                seen.add(digest)
                files.append(path)
    return files
