#!/usr/bin/env bash
# Measures the settings of the image service's encoders on real images:
#   png   deflate/filter variants of the lossless PNG encoder against optipng -o1
#   jpeg  baseline against progressive at the three preset qualities
#   heic  x265 presets on a 12-megapixel photo (4 cores), and the quality -> crf calibration:
#         HEIC vs libjpeg JPEG of the same quality, sizes and SSIM (scikit-image, Wang et al.)
#
# usage: bench/imageio-write-tradeoffs.sh BUILD_DIR [png|jpeg|heic-presets|heic-crf]...
# Needs the bench packages (scripts/bootstrap --bench): mate-backgrounds, chromium, optipng,
# python3-skimage, plus ImageMagick and libheif-examples. Results go to stdout as tab-separated
# tables; the work files stay in $VELMORA_BENCH_DIR (default: a new temporary folder).
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [png|jpeg|heic-presets|heic-crf]...}
shift
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(png jpeg heic-presets heic-crf)
bench="$build/bench/image_destination_bench"
[ -x "$bench" ] || { echo "missing $bench: build target image_destination_bench" >&2; exit 1; }
python=/usr/bin/python3
backgrounds=/usr/share/backgrounds/mate
work=${VELMORA_BENCH_DIR:-$(mktemp -d -t velmora-imageio-bench-XXXXXX)}
mkdir -p "$work"
echo "# work files in $work" >&2

now() { date +%s.%N; }
elapsed_ms() { awk -v start="$1" -v end="$2" 'BEGIN { printf "%.0f", (end - start) * 1000 }'; }

# ---- inputs ----------------------------------------------------------------------------------
photos=()
for name in nature/Aqua nature/LadyBird nature/Wood abstract/Elephants_3840x2160; do
    out="$work/photo-$(basename "$name").png"
    [ -f "$out" ] || convert "$backgrounds/$name.jpg" -strip "$out"
    photos+=("$out")
done
photo12="$work/photo-12mp.png"
[ -f "$photo12" ] || convert "$backgrounds/abstract/Elephants_5640x3172.jpg" -gravity center \
    -crop 4000x3000+0+0 +repage -strip "$photo12"
photos+=("$photo12")
# The files above are decoded JPEGs, which a JPEG encoder re-encodes unusually well (same 8x8
# grid, same quantisation). The HEIC calibration uses photos without that history: the same
# pictures scaled to half size with Lanczos, and a real HEIC photo from the test corpus.
clean=()
for name in nature/Aqua nature/LadyBird nature/Wood nature/Storm abstract/Elephants_5640x3172; do
    out="$work/clean-$(basename "$name").png"
    [ -f "$out" ] || convert "$backgrounds/$name.jpg" -filter Lanczos -resize 50% -strip "$out"
    clean+=("$out")
done
corpus=$(cd "$(dirname "$0")/../tests/corpus" && pwd)
[ -f "$work/clean-example-heic.png" ] || convert "$corpus/heif/example.heic" -strip "$work/clean-example-heic.png"
clean+=("$work/clean-example-heic.png")

# Screenshots: three local pages (text, an application window, a photo with text) at 2x.
cat > "$work/doc.html" <<'EOF'
<!doctype html><html><head><meta charset="utf-8"><style>
body{font-family:sans-serif;margin:40px;color:#222;background:#fff;line-height:1.5}
h1{color:#1a4d8f} pre{background:#f4f4f4;padding:12px;border-radius:6px}
table{border-collapse:collapse} td,th{border:1px solid #ccc;padding:6px 12px}
</style></head><body><h1>Release notes</h1>
<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>
<pre>for (int i = 0; i &lt; n; ++i) {
    total += values[i] * weights[i];
}</pre>
<table><tr><th>Format</th><th>Before</th><th>After</th></tr><tr><td>PNG</td><td>2.4 MB</td><td>610 KB</td></tr><tr><td>JPEG</td><td>5.1 MB</td><td>1.9 MB</td></tr></table>
<p>Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id est laborum.</p>
<ul><li>Watch folders</li><li>Shrink on arrival</li><li>Keep originals in the Trash</li></ul>
</body></html>
EOF
cat > "$work/ui.html" <<'EOF'
<!doctype html><html><head><meta charset="utf-8"><style>
body{margin:0;font-family:sans-serif;display:flex;height:100vh;background:#eef1f5}
nav{width:240px;background:#1f2937;color:#e5e7eb;padding:20px} nav div{padding:10px;border-radius:6px;margin:4px 0}
nav div.on{background:#374151} main{flex:1;padding:28px}
.cards{display:flex;gap:18px} .card{flex:1;background:#fff;border-radius:12px;padding:18px;box-shadow:0 2px 8px rgba(0,0,0,.12)}
.big{font-size:34px;font-weight:bold;color:#2563eb} .btn{display:inline-block;background:linear-gradient(#4f8ef7,#2563eb);color:#fff;padding:10px 18px;border-radius:8px;margin:12px 8px 0 0}
</style></head><body><nav><h2>Velmora</h2><div class="on">Overview</div><div>Folders</div><div>Activity</div><div>Settings</div></nav>
<main><h1>Overview</h1><div class="cards"><div class="card">Saved<div class="big">1.8 GB</div></div><div class="card">Images<div class="big">4,213</div></div><div class="card">Average<div class="big">63%</div></div></div>
<div class="card" style="margin-top:18px"><svg width="100%" height="260" viewBox="0 0 600 260"><defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#60a5fa"/><stop offset="1" stop-color="#fff"/></linearGradient></defs>
<path d="M0 200 L60 170 L120 180 L180 120 L240 140 L300 90 L360 100 L420 60 L480 80 L540 40 L600 50 L600 260 L0 260Z" fill="url(#g)"/><path d="M0 200 L60 170 L120 180 L180 120 L240 140 L300 90 L360 100 L420 60 L480 80 L540 40 L600 50" stroke="#2563eb" stroke-width="3" fill="none"/></svg></div>
<span class="btn">Add folder</span><span class="btn">Pause</span></main></body></html>
EOF
cat > "$work/mixed.html" <<EOF
<!doctype html><html><head><meta charset="utf-8"><style>body{margin:0;font-family:sans-serif;background:#fafafa}header{padding:16px 32px;background:#fff;border-bottom:1px solid #ddd}img{width:900px;margin:24px 32px;border-radius:10px;float:left}p{margin:24px 32px;font-size:18px;line-height:1.6}</style></head><body><header><b>Gallery</b> — Nature</header><img src="file://$backgrounds/nature/LadyBird.jpg"><p>A ladybird on a leaf, photographed at dawn. The soft light brings out the texture of the leaf and the dew drops around it. Captured with a macro lens at f/5.6.</p><p>Tags: nature, macro, insects, spring.</p></body></html>
EOF
screenshots=()
for page in doc ui mixed; do
    out="$work/shot-$page.png"
    if [ ! -f "$out" ]; then
        timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
            --allow-file-access-from-files --force-device-scale-factor=2 --window-size=1440,900 \
            --screenshot="$out" "file://$work/$page.html" >/dev/null 2>&1
    fi
    screenshots+=("$out")
done

ssim() { # reference, then decoded files (anything PIL reads): one SSIM per file
    "$python" - "$@" <<'EOF'
import sys, numpy as np
from PIL import Image
from skimage.metrics import structural_similarity
load = lambda p: np.asarray(Image.open(p).convert('RGB'))
ref = load(sys.argv[1])
for p in sys.argv[2:]:
    print(f"{structural_similarity(ref, load(p), channel_axis=2, gaussian_weights=True, sigma=1.5, use_sample_covariance=False, data_range=255):.5f}")
EOF
}

for section in "${sections[@]}"; do
    case "$section" in
    png)
        echo "## PNG: lossless encoder variants (best of 3) and optipng -o1"
        "$bench" png-sweep "${screenshots[@]}" "${photos[@]:0:3}" "$photo12"
        echo -e "file\toptipng -o1 bytes\tms"
        for f in "${screenshots[@]}" "${photos[@]:0:3}" "$photo12"; do
            rm -f "$work/optipng.png"
            start=$(now)
            optipng -quiet -o1 -force -out "$work/optipng.png" "$f"
            end=$(now)
            echo -e "$f\t$(stat -c %s "$work/optipng.png")\t$(elapsed_ms "$start" "$end")"
        done
        ;;
    jpeg)
        echo "## JPEG: baseline vs progressive (optimised Huffman tables in both)"
        "$bench" jpeg-modes "${photos[@]}" "${clean[@]}" "${screenshots[2]}"
        ;;
    heic-presets)
        echo "## HEIC: x265 presets, 12 MP photo, 4 cores, crf 26"
        echo -e "preset\tbytes\tms\tssim"
        for preset in ultrafast superfast veryfast faster fast medium slow; do
            read -r bytes ms < <(taskset -c 0-3 "$bench" encode heic "$photo12" "$work/preset.heic" crf 26 preset "$preset")
            heif-convert "$work/preset.heic" "$work/preset.png" >/dev/null
            echo -e "$preset\t$bytes\t$ms\t$(ssim "$photo12" "$work/preset.png")"
        done
        ;;
    heic-crf)
        preset=${VELMORA_HEIC_PRESET:-veryfast}
        table="$work/heic-crf.tsv"
        echo "## HEIC calibration ($preset): JPEG at each quality, HEIC per crf"
        echo -e "file\tcodec\tsetting\tbytes\tssim" | tee "$table"
        for f in "${clean[@]}"; do
            for q in 0.65 0.8 0.9; do
                read -r bytes _ < <("$bench" encode jpeg "$f" "$work/cal.jpg" quality "$q")
                echo -e "$f\tjpeg\t$q\t$bytes\t$(ssim "$f" "$work/cal.jpg")"
            done
            for crf in ${VELMORA_HEIC_CRFS:-18 20 21 22 23 24 25 26 27 28 29 30 31 32}; do
                read -r bytes _ < <("$bench" encode heic "$f" "$work/cal.heic" crf "$crf" preset "$preset")
                heif-convert "$work/cal.heic" "$work/cal.png" >/dev/null
                echo -e "$f\theic\t$crf\t$bytes\t$(ssim "$f" "$work/cal.png")"
            done
        done | tee -a "$table"
        # "Equal" SSIM is equal to four decimals: the two decoders' rounding moves SSIM by ~1e-5.
        echo "## per quality: the largest crf with HEIC SSIM >= JPEG SSIM - 0.0001 on every photo, HEIC/JPEG sizes"
        "$python" - "$table" <<'EOF'
import collections, sys
jpeg, heic = collections.defaultdict(dict), collections.defaultdict(dict)
for line in list(open(sys.argv[1]))[1:]:
    f, codec, setting, size, ssim = line.split('\t')
    (jpeg if codec == 'jpeg' else heic)[f][float(setting)] = (int(size), float(ssim))
for q in (0.65, 0.8, 0.9):
    passing = [c for c in sorted({c for f in heic for c in heic[f]})
               if all(c in heic[f] and heic[f][c][1] >= jpeg[f][q][1] - 1e-4 for f in jpeg)]
    if not passing:
        print(f"{q}\tno crf reaches the JPEG SSIM on every photo")
        continue
    crf = max(passing)
    ratios = [heic[f][crf][0] / jpeg[f][q][0] for f in sorted(jpeg)]
    print(f"{q}\tcrf {crf:g}\tHEIC/JPEG size " + " ".join(f"{r:.2f}" for r in ratios)
          + f"\tmean {sum(ratios) / len(ratios):.2f}")
EOF
        ;;
    *)
        echo "unknown section $section" >&2
        exit 2
        ;;
    esac
done
