#!/usr/bin/python3
"""Our work beside the tools users compare us with, side by side in one run.

    /usr/bin/python3 bench/side_by_side.py [kernels | end-to-end] [--build build]
                                           [--baseline [NAME=]OTHER_BUILD]... [--only WORD]
                                           [--frames 60] [--repeats 5] [--cores one|all|both] [--core 1]

Two sections, both unless one is named:

kernels: every row times one piece of work on a 1920 x 1080 footage-like
frame (a ramp with a little noise): ours through kes_bench (Google
Benchmark, JSON output, CPU time), the peers in this process (OpenCV, one
thread) or as a child process (the FFmpeg command line, whose own CPU time
per frame is read from -benchmark). The section is pinned to one core, so
ours and the peers share the machine's noise; ratios hold where absolute
times do not. It first names the processor, the level of vector
instructions our kernels took (of those the machine has; the same for
each baseline) and OpenCV's, so a figure says where it was measured.

end-to-end: a 1920 x 1080 RGBA clip (rawvideo in NUT) is made on a memory
file system; every row renders it into rawvideo NUT there, once through
kesfx and once through the ffmpeg command line with the filter closest to
the effect, on one core (taskset's core 1, kesfx --jobs 1, ffmpeg with one
thread) and on every core. Each command runs --repeats times, alternating
with its peers so they share the machine's noise; the table shows the
median wall time per frame, the median peak resident memory, their ratios
to FFmpeg, and the spread of the times (max - min over median). On one
core it also shows the CPU times of kesfx and FFmpeg (user and system,
which hold where another process shares the core and wall times do not),
the effect's own render time (its kes_bench benchmark, CPU time, run
between the end-to-end runs; median) and what kesfx spends besides (its
CPU time less the render's), to be held against the pass-through's.
--core picks the core (default 1).

--build is the build folder whose kes_bench and kesfx are timed;
--baseline adds columns for another build (say, main's, or an older
commit's: its bench/kes_bench and its kesfx, whichever it has), measured
in the same run; repeat it for several.

A benchmark, not a test: nothing depends on its timing. Rows are plain
records in KERNEL_ROWS and END_TO_END_ROWS.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

W, H = 1920, 1080
CORE = 1


def ensure_peers(opencv):
    """The FFmpeg command line (and OpenCV's Python module), from Debian."""
    missing = []
    try:
        if opencv:
            import cv2  # noqa: F401
    except ImportError:
        missing.append("python3-opencv")
    if not shutil.which("ffmpeg"):
        missing.append("ffmpeg")
    if missing:
        print("installing " + " ".join(missing), file=sys.stderr)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                       check=True, env=env)


def footage_like():
    import numpy as np
    rng = np.random.default_rng(5)
    y, x = np.mgrid[0:H, 0:W]
    base = (x // 8 + y // 5).astype(np.int64)
    img = np.empty((H, W, 4), np.uint8)
    for c in range(4):
        img[:, :, c] = ((base + 40 * c + rng.integers(0, 9, size=(H, W))) % 256).astype(np.uint8)
    return img


# --- timing -----------------------------------------------------------------

def cpu_ms(fn, min_seconds=0.5, repeats=3):
    """Best CPU time of one call, over a few batches of calls."""
    fn()
    best = float("inf")
    for _ in range(repeats):
        n, start = 0, time.process_time()
        while True:
            fn()
            n += 1
            spent = time.process_time() - start
            if spent >= min_seconds / repeats:
                break
        best = min(best, spent / n)
    return best * 1e3


def opencv(call):
    def timing(ctx):
        import cv2
        cv2.setNumThreads(1)
        img = ctx["frame"]
        return cpu_ms(lambda: call(cv2, img))
    return timing


def ffmpeg(filter_graph, frames=10):
    """CPU time per frame of the FFmpeg command line filtering raw RGBA
    frames (read, convert as the filter needs, filter, discard)."""
    def timing(ctx):
        cmd = ["ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-threads", "1",
               "-filter_threads", "1", "-stream_loop", str(frames - 1),
               "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "%dx%d" % (W, H), "-i", ctx["raw"],
               "-vf", filter_graph, "-f", "null", "-"]
        best = float("inf")
        for _ in range(2):
            out = subprocess.run(cmd, capture_output=True, text=True)
            if out.returncode != 0:
                raise RuntimeError(out.stderr.strip().splitlines()[-1])
            for line in out.stderr.splitlines():
                if line.startswith("bench: utime="):
                    fields = dict(f.split("=") for f in line.split()[1:])
                    spent = float(fields["utime"].rstrip("s")) + float(fields["stime"].rstrip("s"))
                    best = min(best, spent / frames * 1e3)
        return best
    return timing


def kes_bench_run(binary, names):
    """CPU time per iteration of each named benchmark, from one run, and
    the run's context (kes_bench names the levels of vector instructions
    there: those the machine has and the one the kernels took)."""
    if not names:
        return {}, {}
    pattern = "^(" + "|".join(n.replace("/", "/") for n in names) + ")$"
    out = subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_format=json",
                          "--benchmark_min_time=0.3"],
                         capture_output=True, text=True, check=True)
    report = json.loads(out.stdout)
    result = {}
    for b in report["benchmarks"]:
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        result[b["name"]] = b["cpu_time"] * scale
    return result, report.get("context", {})


def kes_bench_ms(binary, names):
    return kes_bench_run(binary, names)[0]


def cpu_model():
    """The processor as /proc/cpuinfo names it, with its family and model."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                key = key.strip()
                if not line.strip():
                    break  # the first processor's block only
                fields.setdefault(key, value.strip())
    except OSError:
        pass
    name = fields.get("model name", "unknown processor")
    if "cpu family" in fields and "model" in fields:
        name += " (family %s, model %s)" % (fields["cpu family"], fields["model"])
    return name


def levels_line(context):
    """Which level the kernels took, of those the machine has."""
    if "kes_cpu_level" not in context:
        return "levels not reported (an older kes_bench)"
    return "%s (of %s)" % (context["kes_cpu_level"], context.get("kes_cpu_levels", "?"))


# --- the kernels' rows ----------------------------------------------------

def row(name, ours, peers):
    """ours: a kes_bench benchmark name or None; peers: (label, timing) pairs."""
    return {"name": name, "ours": ours, "peers": peers}


def emboss_kernel():
    import numpy as np
    return np.array([[0, 0, 0], [0, -2, 1], [0, 1, 0]], np.float32)


KERNEL_ROWS = [
    row("median 3x3 (Amound 2)", "BM_GrainHD/n:2/smooth:1", [
        ("OpenCV medianBlur 8UC4", opencv(lambda cv2, img: cv2.medianBlur(img, 3))),
        ("FFmpeg median radius=1", ffmpeg("median=radius=1:planes=7")),
    ]),
    row("median 5x5 (Amound 4-5)", "BM_GrainHD/n:4/smooth:1", [
        ("OpenCV medianBlur 8UC4", opencv(lambda cv2, img: cv2.medianBlur(img, 5))),
        ("FFmpeg median radius=2", ffmpeg("median=radius=2:planes=7")),
    ]),
    row("median 7x7 (Amound 6)", "BM_GrainHD/n:6/smooth:1", [
        ("OpenCV medianBlur 8UC4", opencv(lambda cv2, img: cv2.medianBlur(img, 7))),
    ]),
    row("median 9x9 (Amound 8)", "BM_GrainHD/n:8/smooth:1", [
        ("OpenCV medianBlur 8UC4", opencv(lambda cv2, img: cv2.medianBlur(img, 9))),
    ]),
    row("median 11x11 (Amound 10)", "BM_GrainHD/n:10/smooth:1", [
        ("OpenCV medianBlur 8UC4", opencv(lambda cv2, img: cv2.medianBlur(img, 11))),
        ("FFmpeg median radius=5", ffmpeg("median=radius=5:planes=7")),
    ]),
    row("median 101x101 (Amound 100)", "BM_GrainHD/n:100/smooth:1", [
        ("OpenCV medianBlur 8UC4", opencv(lambda cv2, img: cv2.medianBlur(img, 101))),
        ("FFmpeg median radius=50", ffmpeg("median=radius=50:planes=7")),
    ]),
    row("Emboss: Emboss", "BM_EmbossHD/method:1", [
        ("OpenCV filter2D 3x3 float 8UC4", opencv(lambda cv2, img: cv2.filter2D(img, -1, emboss_kernel()))),
        ("FFmpeg convolution 3x3", ffmpeg("convolution=0m='0 0 0 0 -1 1 0 1 0':1m='0 0 0 0 -1 1 0 1 0'"
                                          ":2m='0 0 0 0 -1 1 0 1 0'")),
    ]),
    row("Emboss: RayBall", "BM_EmbossHD/method:2", [
        ("OpenCV filter2D 3x3 float 8UC4", opencv(lambda cv2, img: cv2.filter2D(img, -1, emboss_kernel()))),
    ]),
    row("Emboss: Bump", "BM_EmbossHD/method:3", [
        ("OpenCV filter2D 3x3 float 8UC4", opencv(lambda cv2, img: cv2.filter2D(img, -1, emboss_kernel()))),
    ]),
    row("long exposure \"Moda\", footage-like", "BM_Moda/w:1920/h:1080/smooth:1", [
        ("frame copy (ours)", "BM_FrameCopy/1920/1080/0"),
    ]),
    row("long exposure \"Moda\", noise", "BM_Moda/w:1920/h:1080/smooth:0", [
        ("frame copy (ours)", "BM_FrameCopy/1920/1080/0"),
    ]),
    row("speed-ramp cross-fade", "BM_SpeedBlend/kernel:0", [
        ("frame copy (memcpy)", "BM_SpeedFrameCopy"),
        ("OpenCV addWeighted 8UC4", opencv(lambda cv2, img: cv2.addWeighted(img, 0.3, img[::-1], 0.7, 0))),
    ]),
    row("VERA Zuzed (host copy)", "BM_NullStrobHD", [
        ("frame copy (memcpy)", "BM_SpeedFrameCopy"),
    ]),
]


def run_kernels(args, baselines):
    """The kernels' table; baselines: (name, build folder) pairs."""
    rows = [r for r in KERNEL_ROWS if not args.only or args.only.lower() in r["name"].lower()]
    if not rows:
        return
    import numpy as np
    frame = footage_like()
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "frame.rgba")
        frame.tofile(raw)
        ctx = {"frame": np.ascontiguousarray(frame), "raw": raw}

        names = sorted({r["ours"] for r in rows if r["ours"]} |
                       {t for r in rows for _, t in r["peers"] if isinstance(t, str)})
        ours, context = kes_bench_run(os.path.join(args.build, "bench", "kes_bench"), names)
        bases = []
        base_levels = []
        for name, folder in baselines:
            binary = os.path.join(folder, "bench", "kes_bench")
            if os.path.exists(binary):
                times, base_context = kes_bench_run(binary, [r["ours"] for r in rows if r["ours"]])
                bases.append((name, times))
                base_levels.append("%s: %s" % (name, levels_line(base_context)))

        print("\n### kernels (1920x1080, one core)\n")
        print("processor: %s" % cpu_model())
        print("vector instructions: ours %s" % "; ".join([levels_line(context)] + base_levels))
        try:
            import cv2
            print("OpenCV %s: %s" % (cv2.__version__, cv2.getCPUFeaturesLine()))
        except (ImportError, AttributeError):
            pass
        print()
        head = "%-36s %10s" % ("work", "ours ms")
        for name, _ in bases:
            head += " %10s %7s" % (name[:10] + " ms", "speedup")
        print(head + "   peer: ms, ours/peer")
        for r in rows:
            mine = ours.get(r["ours"])
            line = "%-36s %10s" % (r["name"], "%.2f" % mine if mine is not None else "-")
            for _, base in bases:
                b = base.get(r["ours"])
                line += " %10s %7s" % ("%.2f" % b if b else "-", "%.2fx" % (b / mine) if b and mine else "-")
            cells = []
            for label, timing in r["peers"]:
                try:
                    ms = ours.get(timing) if isinstance(timing, str) else timing(ctx)
                except Exception as e:  # a peer that cannot run says why
                    cells.append("%s: %s" % (label, e))
                    continue
                ratio = " %.2f" % (mine / ms) if mine and ms else ""
                cells.append("%s %.2f%s" % (label, ms, ratio))
            print(line + "   " + " | ".join(cells))
            sys.stdout.flush()


# --- end to end: the rows --------------------------------------------------

def e2e_row(name, effect, settings, ffmpeg_filter, render=None):
    """render: the kes_bench benchmark timing the effect's own render of a
    1080p frame (through our host where there is one), or None."""
    return {"name": name, "effect": effect, "settings": settings, "filter": ffmpeg_filter, "render": render}


EMBOSS = "0m='0 0 0 0 -1 1 0 1 0':1m='0 0 0 0 -1 1 0 1 0':2m='0 0 0 0 -1 1 0 1 0'"
END_TO_END_ROWS = [
    e2e_row("pass-through (VERA Zuzed / null)", "KesBlink", [], "null", "BM_NullStrobHD"),
    e2e_row("Emboss / convolution", "KesRelief", [], "convolution=" + EMBOSS, "BM_PluginThroughHost/KesRelief"),
    e2e_row("Vivazi Verar 5 / median", "KesGrain", [], "median=radius=2:planes=7", "BM_PluginThroughHost/KesGrain"),
    e2e_row("Echo / tmix", "KesTrails", ["Length=30", "Each from frames=2"], "tmix=frames=9",
            "BM_EchoRender/method:1/fade:0"),
    e2e_row("long exposure mean / tmix", "KesLongShutter", ["Method=Averige"], "tmix=frames=30",
            "BM_Averige/1920/1080/0"),
    e2e_row("Strip / drawbox", "KesBands", [], "drawbox=y=100:w=iw:h=100:t=fill:c=black@0",
            "BM_PluginThroughHost/KesBands"),
    e2e_row("speed ramp / null", "KesVarispeed", ["Start Speed-Up=0.5", "End Speed-Up=2"], "null",
            "BM_SpeedBlend/kernel:0"),
    e2e_row("Daro Ded / null", "KesLensWarp", [], "null", "BM_PluginThroughHost/KesLensWarp"),
]


def make_clip(folder, frames):
    path = os.path.join(folder, "clip.nut")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                    "-i", "testsrc2=size=%dx%d:rate=25" % (W, H), "-frames:v", str(frames),
                    "-pix_fmt", "rgba", "-c:v", "rawvideo", path], check=True)
    return path


# --- end to end: running ---------------------------------------------------

def run_child(cmd, one_core):
    """Wall seconds, peak resident bytes and CPU seconds (user and system)
    of one child process."""
    def pin():
        if one_core:
            os.sched_setaffinity(0, {CORE})
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=pin)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(cmd), err.decode(errors="replace").strip()[-400:]))
    return seconds, usage.ru_maxrss * 1024, usage.ru_utime + usage.ru_stime


def kesfx_cmd(binary, r, clip, out, one_core):
    cmd = [binary, "render", r["effect"], clip, out, "--codec", "rawvideo", "--force", "--quiet"]
    for s in r["settings"]:
        cmd += ["--set", s]
    if one_core:
        cmd += ["--jobs", "1"]
    return cmd


def ffmpeg_cmd(r, clip, out, one_core):
    threads = ["-threads", "1", "-filter_threads", "1"] if one_core else []
    # kesfx writes rawvideo as ARGB, the host's byte order: so does FFmpeg here.
    return (["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"] + threads +
            ["-i", clip, "-vf", r["filter"], "-c:v", "rawvideo", "-pix_fmt", "argb", out])


def render_ms(bench, name):
    """The effect's own render time, on the core the one-core runs use."""
    mask = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {CORE})
    try:
        return kes_bench_ms(bench, [name])[name]
    finally:
        os.sched_setaffinity(0, mask)


def measure(rows, tools, clip, folder, frames, repeats, one_core, bench=None):
    """For each row, tool -> (ms/frame median, MB median, spread, CPU
    ms/frame median), and with
    `bench` (kes_bench), "render" -> the median of the effect's own render
    times, timed between the end-to-end runs so that both share the load."""
    out = os.path.join(folder, "out.nut")
    table = []
    for r in rows:
        times = {name: [] for name, _ in tools}
        peaks = {name: [] for name, _ in tools}
        cpus = {name: [] for name, _ in tools}
        renders = []
        for _ in range(repeats):
            for name, make in tools:
                s, peak, cpu = run_child(make(r, clip, out, one_core), one_core)
                times[name].append(s * 1e3 / frames)
                peaks[name].append(peak / 2**20)
                cpus[name].append(cpu * 1e3 / frames)
            if bench and r["render"]:
                renders.append(render_ms(bench, r["render"]))
        result = {}
        for name, _ in tools:
            med = statistics.median(times[name])
            result[name] = (med, statistics.median(peaks[name]), (max(times[name]) - min(times[name])) / med,
                            statistics.median(cpus[name]))
        if renders:
            result["render"] = statistics.median(renders)
        table.append((r, result))
        print("  " + r["name"] + ": " + ", ".join("%s %.1f ms %.0f MB" % (n, result[n][0], result[n][1])
                                                  for n, _ in tools) +
              (", render %.1f ms" % result["render"] if renders else ""), file=sys.stderr)
    return table


def print_e2e_table(title, table, tools, render):
    """render: whether to show the effects' own render times, beside the
    CPU times of kesfx and FFmpeg: on one core these hold when another
    process shares the core, where wall times do not, and the render
    times (kes_bench's) are CPU times too."""
    names = [n for n, _ in tools]
    ours = [n for n in names if n != "ffmpeg"]
    head = ["work"]
    for n in ours:
        head += [n + " ms/frame", "ratio", n + " MB", "ratio", n + " spread"]
    head += ["ffmpeg ms/frame", "ffmpeg MB", "ffmpeg spread"]
    if render:
        head += ["kesfx CPU ms/frame", "ratio", "ffmpeg CPU ms/frame", "render ms", "kesfx CPU besides render, ms"]
    print("\n### end to end, " + title + "\n")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r, result in table:
        f = result["ffmpeg"]
        cells = [r["name"]]
        for n in ours:
            k = result[n]
            cells += ["%.1f" % k[0], "%.2f×" % (k[0] / f[0]), "%.0f" % k[1], "%.2f×" % (k[1] / f[1]),
                      "%.0f%%" % (100 * k[2])]
        cells += ["%.1f" % f[0], "%.0f" % f[1], "%.0f%%" % (100 * f[2])]
        if render:
            ms, cpu = result.get("render"), result["kesfx"][3]
            cells += ["%.1f" % cpu, "%.2f×" % (cpu / f[3]), "%.1f" % f[3],
                      "%.1f" % ms if ms else "-", "%.1f" % (cpu - ms) if ms else "-"]
        print("| " + " | ".join(cells) + " |")


def run_end_to_end(args, baselines):
    rows = [r for r in END_TO_END_ROWS if not args.only or args.only.lower() in r["name"].lower()]
    if not rows:
        return
    tools = [("kesfx", lambda r, c, o, one: kesfx_cmd(os.path.join(args.build, "kesfx"), r, c, o, one))]
    for name, folder in baselines:
        binary = os.path.join(folder, "kesfx")
        if os.path.exists(binary):
            tools.append((name, lambda r, c, o, one, b=binary: kesfx_cmd(b, r, c, o, one)))
    tools.append(("ffmpeg", ffmpeg_cmd))

    bench = os.path.join(args.build, "bench", "kes_bench")
    if not os.path.exists(bench):
        bench = None

    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="kesfx-e2e-", dir=shm) as folder:
        clip = make_clip(folder, args.frames)
        print("\n%d frames of %dx%d RGBA rawvideo, NUT in and out, in %s; median of %d" %
              (args.frames, W, H, folder, args.repeats))
        for label, one_core in (("one core", True), ("all cores", False)):
            if args.cores != "both" and label.split()[0] != args.cores:
                continue
            print(label + ":", file=sys.stderr)
            table = measure(rows, tools, clip, folder, args.frames, args.repeats, one_core,
                            bench if one_core else None)
            print_e2e_table(label + (" (taskset core %d, kesfx --jobs 1, ffmpeg -threads 1)" % CORE if one_core
                                     else " (%d)" % os.cpu_count()), table, tools, one_core and bench is not None)
            sys.stdout.flush()


def main():
    global CORE
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("section", nargs="?", choices=["kernels", "end-to-end"], help="only this section")
    ap.add_argument("--build", default=os.path.join(here, "..", "build"),
                    help="the build folder timed (its bench/kes_bench and kesfx)")
    ap.add_argument("--baseline", action="append", default=[], metavar="[NAME=]OTHER_BUILD",
                    help="another build folder, timed in the same run; may be repeated")
    ap.add_argument("--only", help="rows whose name holds this word")
    ap.add_argument("--frames", type=int, default=60, help="end to end: the clip's frames")
    ap.add_argument("--repeats", type=int, default=5, help="end to end: runs of each command")
    ap.add_argument("--cores", choices=["one", "all", "both"], default="both", help="end to end: which runs")
    ap.add_argument("--core", type=int, default=1, help="the core of the one-core runs")
    args = ap.parse_args()
    CORE = args.core

    baselines = []
    for i, b in enumerate(args.baseline):
        name, _, folder = b.rpartition("=")
        baselines.append((name or ("baseline" if i == 0 else "baseline%d" % (i + 1)), folder))
    ensure_peers(opencv=args.section != "end-to-end")
    if args.section in (None, "end-to-end"):
        run_end_to_end(args, baselines)
    if args.section in (None, "kernels"):
        os.sched_setaffinity(0, {CORE})  # children inherit it
        run_kernels(args, baselines)


if __name__ == "__main__":
    main()
