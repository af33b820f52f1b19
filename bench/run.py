#!/usr/bin/env python3
"""Times vpatcher's scan against the read floor, ripgrep, Hyperscan and the
window scan.

Generates its patches and targets in a scratch folder (never in the
repository), runs every scenario through hyperfine and prints one Markdown
table with the medians and their ratios side by side, then the MULTI_INST and
peak-memory measurements, and draws the throughput of each tool per row as a
chart (docs/bench.png after a full run; the scratch folder's bench-quick.png
after --quick). bench/run.sh builds the programs and calls this.

Usage: run.py BUILD_DIR SCRATCH_DIR [--quick] [--chart PNG] [--instances]
              [--wine EXE [--wine-against LABEL=EXE] [--wine-only]]
              [--many-targets-only]

--instances measures the rows of many instances alone (and those under Wine
with --wine), in one run, without the chart.

--wine adds the rows of instances under Wine for vpatcher.exe of the Windows
build (build/windows/src/vpatcher.exe), beside another build's with
--wine-against; --wine-only measures those rows alone. --many-targets-only
measures the rows of many targets alone (20,000 files of 64 KiB and 200 of
1 MiB), with no chart.
"""
import json
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
GIB = 1 << 30
REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = ['vpatcher', 'read floor', 'ripgrep', 'Hyperscan', 'window scan']
TOO_LONG = 'pattern too long'

# Where the real-executables row takes its files from: executables and
# libraries of the system itself.
SYSTEM_FOLDERS = ['/usr/bin', '/usr/sbin', '/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/libexec']


class Bench:
    def __init__(self, build, scratch, quick):
        self.build = os.path.abspath(build)
        self.scratch = os.path.abspath(scratch)
        self.quick = quick
        self.vpatcher = os.path.join(self.build, 'src', 'vpatcher')
        # The scan on one thread, as the other tools of most rows run.
        self.one_thread = f'VPATCHER_THREADS=1 {self.vpatcher}'
        self.threads = os.cpu_count() or 1
        self.make_data = os.path.join(self.build, 'bench', 'bench_make_data')
        self.floor = os.path.join(self.build, 'bench', 'bench_read_floor')
        self.target_floor = os.path.join(self.build, 'bench', 'bench_target_floor')
        self.reference = os.path.join(self.build, 'bench', 'bench_reference_scan')
        self.reload_floor = os.path.join(self.build, 'bench', 'bench_reload_floor')
        self.hyperscan = os.path.join(self.build, 'bench', 'bench_hyperscan')
        if not os.path.exists(self.hyperscan):
            print('WARNING: bench_hyperscan not built (no libhs): no Hyperscan column', file=sys.stderr)
            self.hyperscan = None
        os.makedirs(os.path.join(self.scratch, 't'), exist_ok=True)

    def path(self, *parts):
        return os.path.join(self.scratch, *parts)

    # --- generated inputs -------------------------------------------------

    def patch(self, name, kind, length, variants, variable, seed):
        folder = self.path(name)
        if not os.path.exists(os.path.join(folder, 'pattern.rg')):
            os.makedirs(folder, exist_ok=True)
            subprocess.run([self.make_data, 'patch', folder, kind, str(length), str(variants), str(variable),
                            str(seed)], check=True)
        return name

    def target(self, name, kind, size, seed, patch=None, instances=None, variants=1):
        path = self.path('t', name)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            command = [self.make_data, 'target', path + '.part', kind, str(size), str(seed)]
            if patch:
                command.append(self.path(patch))
            if instances:
                command += [str(instances), str(variants)]
            subprocess.run(command, check=True)
            os.replace(path + '.part', path)
        return os.path.join('t', name)

    def targets(self, name, count, size, seed, patch):
        """A folder of count random files of size bytes, without a match."""
        folder = self.path(name)
        if not os.path.isdir(folder):
            part = folder + '.part'
            shutil.rmtree(part, ignore_errors=True)
            os.makedirs(part)
            subprocess.run([self.make_data, 'targets', part, str(count), str(size), str(seed), self.path(patch)],
                           check=True)
            os.replace(part, folder)
        return name

    def executables(self, name, budget):
        """A folder of copies of the system's own executables and libraries,
        about budget bytes of them, chosen at random (always the same way on
        one system) among the ELF files of 4 KiB to 2 MiB."""
        folder = self.path(name)
        if os.path.isdir(folder):
            return name
        found = []
        for root in SYSTEM_FOLDERS:
            if not os.path.isdir(root):
                continue
            for entry in sorted(os.listdir(root)):
                source = os.path.join(root, entry)
                if os.path.islink(source) or not os.path.isfile(source):
                    continue
                size = os.path.getsize(source)
                if size < 4096 or size > 2 * MIB:
                    continue
                try:
                    with open(source, 'rb') as f:
                        if f.read(4) != b'\x7fELF':
                            continue
                except OSError:
                    continue
                found.append(source)
        random.Random(1).shuffle(found)
        part = folder + '.part'
        shutil.rmtree(part, ignore_errors=True)
        os.makedirs(part)
        total = 0
        for source in found:
            if total >= budget:
                break
            shutil.copyfile(source, os.path.join(part, source.strip('/').replace('/', '_')))
            total += os.path.getsize(source)
        os.replace(part, folder)
        return name

    def cut_patch(self, name, source):
        folder = self.path(name)
        if not os.path.exists(os.path.join(folder, 'pattern.rg')):
            os.makedirs(folder, exist_ok=True)
            subprocess.run([self.make_data, 'cut', folder, self.path(source), '10', '4', '6'], check=True,
                           stderr=subprocess.DEVNULL)
        return name

    def sparse(self, name, size):
        path = self.path('t', name)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, 'wb') as f:
                f.truncate(size)
        return os.path.join('t', name)

    def ini(self, patch, variants, target, multi=False, dest_mask=None):
        name = f'{patch}-{variants}-{os.path.basename(target)}{"-multi" if multi else ""}.ini'
        length = os.path.getsize(self.path(patch, 't0.tpl'))
        lines = ['[TITLE=benchmark]', f'[NR_FILES={variants}]', f'[LENGTH={length}]',
                 f'[DEST_MASK={dest_mask or target}]', f'[MULTI_INST={"yes" if multi else "no"}]']
        for v in range(variants):
            lines += [f'[DESIG{v}=variant {v}]', f'[FILE{v}={patch}/t{v}.tpl]']
        lines.append(f'[RFILE={patch}/mask.msk]')
        with open(self.path(name), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        return name

    def regex(self, patch, variants):
        with open(self.path(patch, 'pattern.rg')) as f:
            alternatives = f.read()[len('(?s-u)'):].split('|')
        name = f'{patch}-{variants}.rg'
        with open(self.path(name), 'w') as f:
            f.write('(?s-u)' + '|'.join(alternatives[:variants]) + '\n')
        return name

    def answers(self, instances):
        name = f'answers-{instances}.txt'
        with open(self.path(name), 'w') as f:
            f.write('y\n' + 'x\n' * instances)
        return name

    def size_of(self, target):
        path = self.path(target)
        if os.path.isdir(path):
            return sum(os.path.getsize(os.path.join(path, n)) for n in os.listdir(path))
        return os.path.getsize(path)

    # --- timing -----------------------------------------------------------

    def hyperfine(self, commands, runs, warmup=1):
        """Median seconds of each command. The commands take turns, one run
        each per hyperfine call, so that a change in the machine's load
        falls on all of them alike."""
        out = self.path('hyperfine.json')
        times = [[] for _ in commands]
        for round_ in range(runs):
            # ripgrep ends with 1 when it finds nothing: not a failure here.
            result = subprocess.run(['hyperfine', '--style', 'none', '--ignore-failure',
                                     '--warmup', str(warmup if round_ == 0 else 0), '--runs', '1',
                                     '--export-json', out] + commands, cwd=self.scratch,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if result.returncode != 0:
                sys.exit(result.stderr)
            with open(out) as f:
                for i, r in enumerate(json.load(f)['results']):
                    times[i] += r['times']
        return [statistics.median(t) for t in times]

    def once(self, command, limit):
        """Seconds of one run, or None when it takes longer than limit."""
        begin = time.monotonic()
        try:
            # Without a shell, so that the timeout ends the program itself.
            subprocess.run(command.split(), cwd=self.scratch, timeout=limit, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return None
        return time.monotonic() - begin

    def probe(self, ini, answers, one_thread=False):
        """One run of vpatcher under /usr/bin/time: its standard output and
        error, and its peak RSS in KiB."""
        prefix = 'VPATCHER_THREADS=1 ' if one_thread else ''
        with tempfile.NamedTemporaryFile('r', dir=self.scratch, suffix='.rss') as rss:
            result = subprocess.run(f'{prefix}/usr/bin/time -f "%M" -o {rss.name} {self.vpatcher} {ini} < {answers}',
                                    shell=True, cwd=self.scratch, capture_output=True)
            return result.stdout, result.stderr, int(rss.read().strip().splitlines()[-1])

    def peak_rss_kib(self, command, prefix=''):
        result = subprocess.run(f'{prefix}/usr/bin/time -f "%M" {command}', shell=True, cwd=self.scratch,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        return int(result.stderr.strip().splitlines()[-1])

    def hyperscan_command(self, patch, variants, target, count=False):
        """Hyperscan's command, TOO_LONG when it refuses the patterns, None
        without Hyperscan."""
        if self.hyperscan is None:
            return None
        templates = ' '.join(f'{patch}/t{v}.tpl' for v in range(variants))
        empty = self.path('empty.bin')
        open(empty, 'wb').close()
        trial = subprocess.run(f'{self.hyperscan} {patch}/mask.msk {empty} {templates}', shell=True,
                               cwd=self.scratch, capture_output=True)
        if trial.returncode == 3:
            return TOO_LONG
        return f'{self.hyperscan} {"--count " if count else ""}{patch}/mask.msk {target} {templates}'


FOUND = re.compile(rb'\n\n\nThe variant (\d+) was found inside (.*?)\n at offset (\d+) \(')


def instances_reported(stdout):
    """The (path, variant, offset) of every instance vpatcher reported."""
    return sorted((m.group(2).decode(), int(m.group(1)), int(m.group(3))) for m in FOUND.finditer(stdout))


def ms(seconds):
    if seconds is None:
        return '—'
    if isinstance(seconds, str):
        return seconds
    return f'{seconds * 1000:,.0f} ms' if seconds < 10 else f'{seconds:,.1f} s'


def ratio(a, b):
    if a is None or b is None or isinstance(a, str) or isinstance(b, str):
        return '—'
    r = a / b
    return f'{r:,.0f}' if r >= 100 else f'{r:.2f}' if r >= 0.1 else f'{r:.2g}'


class Row:
    def __init__(self, title, label, size):
        self.title = title
        self.label = label  # short, for the chart
        self.size = size    # bytes scanned, for throughput
        self.times = {}     # tool: seconds, or a text instead of a time
        self.rss_kib = None
        self.note = ''


def measure_row(bench, row, commands, runs, window_command, window_runs, window_limit, warmup=1):
    """Times the commands of one row; window_runs 0: one attempt with a time
    limit."""
    timed = [(tool, command) for tool, command in commands.items() if command and command != TOO_LONG]
    for tool, command in commands.items():
        if command == TOO_LONG:
            row.times[tool] = TOO_LONG
    results = bench.hyperfine([command for _, command in timed], runs, warmup)
    for (tool, _), seconds in zip(timed, results):
        row.times[tool] = seconds
    if window_command:
        if window_runs > 0:
            row.times['window scan'] = bench.hyperfine([window_command], window_runs, warmup=0)[0]
        else:
            seconds = bench.once(window_command, window_limit)
            row.times['window scan'] = seconds if seconds is not None else f'> {window_limit} s'


def print_table(rows):
    print('| scenario | vpatcher | read floor | ripgrep | Hyperscan | window scan | vpatcher / floor '
          '| ripgrep / vpatcher | Hyperscan / vpatcher | window scan / vpatcher | vpatcher peak RSS |')
    print('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|')
    for row in rows:
        t = row.times
        ours = t.get('vpatcher')
        window = t.get('window scan')
        if isinstance(window, str) and window.startswith('> '):
            limit = float(window[2:-2])
            speedup = f'> {limit / ours:,.0f}'
        else:
            speedup = ratio(window, ours)
        rss = f'{row.rss_kib / 1024:.1f} MiB' if row.rss_kib else '—'
        print(f'| {row.title} | {ms(ours)} | {ms(t.get("read floor"))} | {ms(t.get("ripgrep"))} | '
              f'{ms(t.get("Hyperscan"))} | {ms(window)} | {ratio(ours, t.get("read floor"))} | '
              f'{ratio(t.get("ripgrep"), ours)} | {ratio(t.get("Hyperscan"), ours)} | {speedup} | {rss} |')
    for row in rows:
        if row.note:
            print(f'\n{row.title}: {row.note}')


def draw_chart(rows, png, scratch):
    """Throughput of each tool per row, horizontal bars on a log scale."""
    if shutil.which('gnuplot') is None:
        print('WARNING: no gnuplot, no chart', file=sys.stderr)
        return
    data = os.path.join(scratch, 'chart.dat')
    speeds = [row.size / t / 1e9 for row in rows for t in row.times.values() if isinstance(t, (int, float)) and t > 0]
    lowest = 10 ** math.floor(math.log10(min(speeds) * 0.8))  # GB/s, the left edge
    blocks = []
    missing = []
    for k, tool in enumerate(TOOLS):
        lines = []
        for i, row in enumerate(rows):
            seconds = row.times.get(tool)
            if isinstance(seconds, (int, float)) and seconds > 0:
                lines.append(f'{i} {max(row.size / seconds / 1e9, lowest * 1.01):.6g}')
            elif isinstance(seconds, str):
                shown = TOO_LONG if seconds == TOO_LONG else f'{seconds}'
                missing.append((i, k, f'{tool}: {shown}'))
        blocks.append('\n'.join(lines) if lines else f'-10 {lowest}')
    with open(data, 'w') as f:
        f.write('\n\n\n'.join(blocks) + '\n')
    count = len(rows)
    bar = 0.16
    tics = ', '.join(f'"{row.label}" {i}' for i, row in enumerate(rows))
    colours = ['#d62728', '#7f7f7f', '#1f77b4', '#2ca02c', '#ff7f0e']
    plots = []
    for k, tool in enumerate(TOOLS):
        offset = (k - 2) * bar
        plots.append(f"'{data}' index {k} using ({lowest}):($1+{offset}):({lowest}):2:($1+{offset}-{bar / 2 * 0.9})"
                     f":($1+{offset}+{bar / 2 * 0.9}) with boxxyerror fs solid 0.85 noborder "
                     f"lc rgb '{colours[k]}' title '{tool}'")
    labels = '\n'.join(f'set label "{text}" at {lowest * 1.15},{i + (k - 2) * bar} font ",8" textcolor rgb "{colours[k]}"'
                       for i, k, text in missing)
    height = max(400, 90 + count * 62)
    script = f'''
set terminal pngcairo size 1100,{height} font "sans,10"
set output '{png}'
set title "Throughput per scenario: bytes of the targets per second of the whole run (longer is faster)"
set xlabel "GB/s (log scale)"
set logscale x 10
set xrange [{lowest}:*]
set format x "%g"
set grid xtics mxtics lc rgb "#dddddd"
set yrange [{count - 0.5}:-0.5]
set ytics ({tics}) font ",9" nomirror
set key outside bottom center horizontal
set bmargin 6
set lmargin 40
{labels}
plot {", ".join(plots)}
'''
    subprocess.run(['gnuplot'], input=script, text=True, check=True)
    print(f'chart: {png}', file=sys.stderr)


def wine_rows(bench, programs, quick):
    """MULTI_INST under Wine: a one-byte template, a target of that byte
    only, every instance reported and, with standard input at its end after
    "y", left alone. Each instance search is a reload of the patch files and
    an open of the target, and under Wine each system call that reaches its
    server is a round trip to another process."""
    prefix = os.path.join(REPOSITORY, 'build', 'windows', 'wineprefix')
    runner = os.path.join(REPOSITORY, 'cmake', 'wine-run.sh')
    subprocess.run([runner, prefix, '--start'], check=True)
    counts = [2000] if quick else [2000, 32770]
    print()
    print('| MULTI_INST under Wine, L=1, 1 variant | ' + ' | '.join(label for label, _ in programs) + ' | per instance |')
    print('|---|' + '---:|' * (len(programs) + 1))
    for count in counts:
        folder = bench.path(f'wine-{count}')
        os.makedirs(folder, exist_ok=True)
        files = {'patch.ini': b'[TITLE=T]\n[NR_FILES=1]\n[LENGTH=1]\n[DEST_MASK=t.bin]\n[MULTI_INST=YES]\n'
                              b'[DESIG0=A]\n[FILE0=t0.tpl]\n[RFILE=m.msk]\n',
                 't0.tpl': b'A', 'm.msk': b'\0', 't.bin': b'A' * count, 'answers.txt': b'y\n'}
        for name, data in files.items():
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        # The patch files are old, as they are on a user's disk.
        old = time.time() - 3600
        for name in files:
            os.utime(os.path.join(folder, name), (old, old))
        commands = [f'cd {folder} && {runner} {prefix} {exe} patch.ini < answers.txt > /dev/null' for _, exe in programs]
        # A run that fails early would pass for a fast one: each must report
        # every instance and end well.
        failed = {}
        for label, exe in programs:
            check = subprocess.run(f'{runner} {prefix} {exe} patch.ini < answers.txt', shell=True, cwd=folder,
                                   capture_output=True)
            reported = check.stdout.count(b' instance)')
            if check.returncode != 0 or reported != count:
                failed[label] = f'failed: exit {check.returncode}, {reported:,} instances reported'
                print(f'WARNING: {label} under Wine: {failed[label]}', file=sys.stderr)
        seconds = bench.hyperfine(commands, 3 if count <= 2000 else 1)
        seconds = [failed.get(label, t) for (label, _), t in zip(programs, seconds)]
        per = ' / '.join(f'{t / count * 1e3:.2f} ms' if not isinstance(t, str) else '—' for t in seconds)
        print(f'| {count:,} instances | ' + ' | '.join(ms(t) for t in seconds) + f' | {per} |')


def reload_floor(bench, target, patch_files):
    """What the system calls that every instance search makes cost here
    (bench_reload_floor), in words: the floor of a search."""
    result = subprocess.run([bench.reload_floor, target] + patch_files, cwd=bench.scratch, capture_output=True,
                            text=True, check=True)
    parts = dict(line.split('\t') for line in result.stdout.splitlines())
    status = next(value for key, value in parts.items() if key.startswith('status'))
    return (f'{float(parts["sum"]):.1f} µs ({len(patch_files)} file statuses {float(status):.1f} µs, the target\'s '
            f'open and close {float(parts["open, identity, close of the target"]):.1f} µs, its two reads '
            f'{float(parts["read of 4 KiB"]) + float(parts["re-read of the block"]):.1f} µs; '
            f'`bench_reload_floor {target} {" ".join(patch_files)}`)')


def statx_batch(bench, patch_files):
    """The patch files' statuses one call each and as one io_uring batch
    (bench_statx_batch), in words; nothing where it is not built."""
    program = os.path.join(bench.build, 'bench', 'bench_statx_batch')
    if not os.path.exists(program):
        return ''
    result = subprocess.run([program] + patch_files, cwd=bench.scratch, capture_output=True, text=True, check=True)
    times = [line.split('\t')[1] for line in result.stdout.splitlines()]
    if len(times) < 2 or not times[1][0].isdigit():
        return '; io_uring: not available here'
    return (f'; the statuses one call each {float(times[0]):.1f} µs, as one io_uring batch {float(times[1]):.1f} µs '
            f'(`bench_statx_batch {" ".join(patch_files)}`)')


def instance_rows(bench, quick):
    """The rows of many instances: generated ones, and those of the system's
    executables."""
    random16 = bench.patch('random16', 'random', 16, 10, 4, 1)
    rows = []
    # Many instances: MULTI_INST with "x" answered to each.
    size, instances = (10 * MIB, 10000) if quick else (100 * MIB, 100000)
    target = bench.target(f'random-{size // MIB}-{instances}x10.bin', 'random', size, 42, random16, instances, 10)
    row = Row(f'random {size // MIB} MiB, {instances:,} instances of 10 variants, L=16, MULTI_INST, "x" to each',
              f'{size // MIB} MiB, {instances:,} instances of 10 variants', size)
    ini = bench.ini(random16, 10, target, multi=True)
    answers = bench.answers(instances)
    stdout, _, row.rss_kib = bench.probe(ini, answers)
    reported = len(instances_reported(stdout))
    if reported != instances:
        print(f'WARNING: {ini}: {reported:,} instances reported, {instances:,} planted', file=sys.stderr)
    templates = ' '.join(f'{random16}/t{v}.tpl' for v in range(10))
    commands = {'vpatcher': f'{bench.vpatcher} {ini} < {answers}', 'read floor': f'{bench.floor} {target}',
                'ripgrep': f'rg -c -a -f {bench.regex(random16, 10)} {target}',
                'Hyperscan': bench.hyperscan_command(random16, 10, target, count=True)}
    # The probe has just read the target: no warm-up run.
    measure_row(bench, row, commands, 3, f'{bench.reference} --multi {random16}/mask.msk {target} {templates}', 1, 0,
                warmup=0)
    patch_files = [f'{random16}/t{v}.tpl' for v in range(10)] + [f'{random16}/mask.msk']
    floor = reload_floor(bench, target, patch_files)
    row.note = (f'{reported:,} instances reported, {row.times["vpatcher"] / instances * 1e6:.1f} µs an instance; '
                f'the calls every search makes cost {floor}{statx_batch(bench, patch_files)}')
    rows.append(row)
    print(f'done: {row.title}', file=sys.stderr)

    # Real executables: the system's own, with ten 16-byte blocks cut from
    # them as the variants, so that instances are frequent. The window scan
    # reloads its patch files and reopens the target per instance, as
    # vpatcher does, and must report the same list.
    budget = 10 * 1000 * 1000 if quick else 100 * 1000 * 1000
    folder = bench.executables(f'exe-{budget // 1000000}', budget)
    cut = bench.cut_patch(f'cut-{budget // 1000000}', folder)
    files = len(os.listdir(bench.path(folder)))
    size = bench.size_of(folder)
    templates = ' '.join(f'{cut}/t{v}.tpl' for v in range(10))
    window_command = f'{bench.reference} --multi {cut}/mask.msk {folder} {templates}'
    listed = subprocess.run(window_command.split(), cwd=bench.scratch, capture_output=True, check=True).stdout
    expected = sorted((path, int(v), int(offset)) for path, _, v, _, offset in
                      (line.rsplit(' ', 4) for line in listed.decode().splitlines()))
    row = Row(f'{files} executables and libraries of this system, {size / 1e6:.0f} MB, 10 variants cut from them, '
              f'L=16, MULTI_INST, "x" to each', f'{files} system executables, {len(expected):,} instances', size)
    ini = bench.ini(cut, 10, folder, multi=True, dest_mask=f'{folder}/*')
    answers = bench.answers(len(expected))
    stdout, _, row.rss_kib = bench.probe(ini, answers)
    reported = instances_reported(stdout)
    if reported != expected:
        print(f'WARNING: {ini}: vpatcher reports {len(reported):,} instances, the window scan {len(expected):,}, '
              'not the same list', file=sys.stderr)
    commands = {'vpatcher': f'{bench.vpatcher} {ini} < {answers}', 'read floor': f'{bench.floor} {folder}',
                'ripgrep': f'rg -j1 -c -a -f {bench.regex(cut, 10)} {folder}',
                'Hyperscan': bench.hyperscan_command(cut, 10, folder, count=True)}
    # Three runs of vpatcher: one would show the load of a busy machine more than the program.
    measure_row(bench, row, commands, 3, window_command, 1, 0, warmup=0)
    same = 'the same list as the window scan' if reported == expected else 'NOT the list of the window scan'
    row.note = (f'{len(reported):,} instances reported ({same}), '
                f'{row.times["vpatcher"] / max(len(reported), 1) * 1e6:.1f} µs an instance')
    rows.append(row)
    print(f'done: {row.title}', file=sys.stderr)

    return rows


def single_variant_instances(bench):
    random16 = bench.patch('random16', 'random', 16, 10, 4, 1)
    answer = bench.answers(1)
    # MULTI_INST: every instance reported and answered "x"; the scan goes on
    # behind each block.
    print()
    print('| MULTI_INST, 100 MiB random, L=16, 1 variant | vpatcher | per instance |')
    print('|---|---:|---:|')
    base = bench.target('random-100.bin', 'random', 100 * MIB, 40, random16)
    base_ini = bench.ini(random16, 1, base, multi=True)
    base_time = bench.hyperfine([f'{bench.vpatcher} {base_ini} < {answer}'], 5)[0]
    print(f'| no instance | {ms(base_time)} | |')
    for instances in (10000, 100000):
        target = bench.target(f'random-100-{instances}.bin', 'random', 100 * MIB, 41, random16, instances)
        ini = bench.ini(random16, 1, target, multi=True)
        seconds = bench.hyperfine([f'{bench.vpatcher} {ini} < {bench.answers(instances)}'], 3)[0]
        per = (seconds - base_time) / instances
        print(f'| {instances:,} instances | {ms(seconds)} | {per * 1e6:.1f} µs |')


def many_targets_row(bench, rows, patch, answer, count, size, seed, quick):
    """count targets of size bytes without a match, DEST_MASK naming them
    all."""
    folder = bench.targets(f'targets-{count}x{size}' if size != 64 * 1024 else f'inst-{count}', count, size, seed,
                           patch)
    shown = f'{size // MIB} MiB' if size >= MIB else f'{size // 1024} KiB'
    row = Row(f'{count:,} files of {shown}, DEST_MASK={folder}/*.bin, L=16, 10 variants, no match',
              f'{count:,} files of {shown}, 10 variants', bench.size_of(folder))
    ini = bench.ini(patch, 10, folder, dest_mask=f'{folder}/*.bin')
    _, stderr, row.rss_kib = bench.probe(ini, answer)
    misses = stderr.count(b'Template not found')
    if misses != count:
        print(f'WARNING: {ini}: {misses} of {count} targets without a match', file=sys.stderr)
    regex = bench.regex(patch, 10)
    patch_files = ' '.join([f'{patch}/t{v}.tpl' for v in range(10)] + [f'{patch}/mask.msk'])
    state = os.path.join(os.environ.get('XDG_STATE_HOME') or os.path.expanduser('~/.local/state'),
                         'vpatcher', 'rollback')
    commands = {'vpatcher': f'{bench.vpatcher} {ini} < {answer}', 'read floor': f'{bench.floor} {folder}',
                'ripgrep': f'rg -j1 -c -a -f {regex} {folder}',
                'Hyperscan': bench.hyperscan_command(patch, 10, folder),
                'vpatcher, one thread': f'{bench.one_thread} {ini} < {answer}',
                'run floor': f'{bench.target_floor} {state} {folder} {patch_files}',
                'run floor, reads on other threads': f'{bench.target_floor} --no-read {state} {folder} {patch_files}'}
    measure_row(bench, row, commands, 3 if quick else 5, None, 0, 0)
    t = row.times
    row.note = (f'{t["vpatcher"] / count * 1e6:.0f} µs a file with the pipeline, '
                f'{t["vpatcher, one thread"] / count * 1e6:.0f} µs on one thread; '
                f'ripgrep / vpatcher {ratio(t["ripgrep"], t["vpatcher"])}; the floor of the system calls a run '
                f'needs: {t["run floor"] / count * 1e6:.0f} µs a file, '
                f'{t["run floor, reads on other threads"] / count * 1e6:.0f} µs without the reads '
                f'(bench_target_floor)')
    rows.append(row)
    print(f'done: {row.title}', file=sys.stderr)


def many_targets_rows(bench, rows, patch, answer, quick):
    many_targets_row(bench, rows, patch, answer, 2000 if quick else 20000, 64 * 1024, 100, quick)
    many_targets_row(bench, rows, patch, answer, 50 if quick else 200, MIB, 101, quick)


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    quick = '--quick' in args[2:]
    chart = None
    if '--chart' in args[2:]:
        chart = os.path.abspath(args[args.index('--chart') + 1])
    wine = None
    if '--wine' in args[2:]:
        wine = [('this build', os.path.abspath(args[args.index('--wine') + 1]))]
        if '--wine-against' in args[2:]:
            label, exe = args[args.index('--wine-against') + 1].split('=', 1)
            wine.append((label, os.path.abspath(exe)))
    bench = Bench(args[0], args[1], quick)
    if '--wine-only' in args[2:]:
        wine_rows(bench, wine, quick)
        return
    if '--instances' in args[2:]:
        print_table(instance_rows(bench, quick))
        single_variant_instances(bench)
        if wine:
            wine_rows(bench, wine, quick)
        return
    if '--many-targets-only' in args[2:]:
        random16 = bench.patch('random16', 'random', 16, 10, 4, 1)
        rows = []
        many_targets_rows(bench, rows, random16, bench.answers(1), quick)
        print_table(rows)
        return
    if chart is None:
        chart = bench.path('bench-quick.png') if quick else os.path.join(REPOSITORY, 'docs', 'bench.png')
    sizes = [256 * MIB] if quick else [256 * MIB, GIB]
    reference_limit = 10 if quick else 120  # the window scan on the pathological rows

    random16 = bench.patch('random16', 'random', 16, 10, 4, 1)
    letters16 = bench.patch('letters16', 'letters', 16, 10, 4, 2)
    random4096 = bench.patch('random4096', 'random', 4096, 1, 1024, 3)
    a_then_b = bench.patch('a-then-b', 'a-then-b', 32767, 1, 0, 4)
    period_two = bench.patch('period-two', 'period-two', 4096, 1, 0, 5)

    # Single targets without a match: (title, label, patch, variants, target,
    # window scan runs, 0 meaning one attempt with a time limit, and whether
    # vpatcher may use every thread). vpatcher runs on one thread, like the
    # other tools, except in the rows of the 1 GiB targets on every thread,
    # where `cat` reads the target too.
    scenarios = []
    for size in sizes:
        label = f'{size // MIB} MiB' if size < GIB else f'{size // GIB} GiB'
        rand = bench.target(f'random-{size // MIB}.bin', 'random', size, 10 + size // MIB, random16)
        low = bench.target(f'letters-{size // MIB}.bin', 'letters', size, 20 + size // MIB, letters16)
        random4096_target = bench.target(f'random-{size // MIB}-4096.bin', 'random', size, 30 + size // MIB,
                                         random4096)
        scenarios += [
            (f'random {label}, L=16, 4 variable, 1 variant', f'random {label}, L=16, 1 variant', random16, 1, rand, 1,
             False),
            (f'random {label}, L=16, 4 variable, 10 variants', f'random {label}, L=16, 10 variants', random16, 10,
             rand, 1, False),
            (f'four letters {label}, L=16, 4 variable, 1 variant', f'four letters {label}, L=16, 1 variant',
             letters16, 1, low, 1, False),
            (f'four letters {label}, L=16, 4 variable, 10 variants', f'four letters {label}, L=16, 10 variants',
             letters16, 10, low, 1, False),
            (f'random {label}, L=4096, 1024 variable, 1 variant', f'random {label}, L=4096, 1 variant', random4096, 1,
             random4096_target, 1, False),
        ]
        if size == GIB:
            every = f'{bench.threads} threads'
            scenarios += [
                (f'random {label}, L=16, 4 variable, 1 variant, {every}', f'random {label}, L=16, 1 variant, {every}',
                 random16, 1, rand, None, True),
                (f'random {label}, L=16, 4 variable, 10 variants, {every}',
                 f'random {label}, L=16, 10 variants, {every}', random16, 10, rand, None, True),
                (f'four letters {label}, L=16, 4 variable, 10 variants, {every}',
                 f'four letters {label}, L=16, 10 variants, {every}', letters16, 10, low, None, True),
                (f'random {label}, L=4096, 1024 variable, 1 variant, {every}',
                 f'random {label}, L=4096, 1 variant, {every}', random4096, 1, random4096_target, None, True),
            ]
    scenarios += [
        ("'A' x 256 MiB, L=32767 'A...AB', 1 variant", "'A' x 256 MiB, L=32767 'A...AB'", a_then_b, 1,
         bench.target('a-256.bin', 'fill-a', 256 * MIB, 0), 0, False),
        ("'AB' x 256 MiB, L=4096 'ABAB...' one byte off the period, 1 variant", "'AB' x 256 MiB, L=4096 off period",
         period_two, 1, bench.target('ab-256.bin', 'period-two', 256 * MIB, 0), 0, False),
    ]

    answer = bench.answers(1)
    rows = []
    for title, label, patch, variants, target, reference_runs, threaded in scenarios:
        row = Row(title, label, bench.size_of(target))
        ini = bench.ini(patch, variants, target)
        _, stderr, row.rss_kib = bench.probe(ini, answer, one_thread=not threaded)
        if b'Template not found' not in stderr:
            print(f'WARNING: {ini}: the target holds a match', file=sys.stderr)
        regex = bench.regex(patch, variants)
        templates = ' '.join(f'{patch}/t{v}.tpl' for v in range(variants))
        runs = 10 if row.size <= 256 * MIB else 5
        program = bench.vpatcher if threaded else bench.one_thread
        commands = {'vpatcher': f'{program} {ini} < {answer}', 'read floor': f'{bench.floor} {target}',
                    'ripgrep': f'rg -c -a -f {regex} {target}',
                    'Hyperscan': bench.hyperscan_command(patch, variants, target)}
        if threaded:
            commands['cat'] = f'cat {target} > /dev/null'
        window = f'{bench.reference} {patch}/mask.msk {target} {templates}' if reference_runs is not None else None
        measure_row(bench, row, commands, runs, window, reference_runs or 0, reference_limit)
        if threaded:
            t = row.times
            row.note = (f'`cat` {ms(t["cat"])}; vpatcher / cat {ratio(t["vpatcher"], t["cat"])}, '
                        f'ripgrep / vpatcher {ratio(t["ripgrep"], t["vpatcher"])}, '
                        f'Hyperscan / vpatcher {ratio(t.get("Hyperscan"), t["vpatcher"])}')
        rows.append(row)
        print(f'done: {title}', file=sys.stderr)

    # Many targets: every one reads its eleven patch files and is scanned
    # whole; ripgrep on one thread. vpatcher runs with its pipeline (the next
    # targets pre-scanned on other threads), and once more on one thread;
    # the floor is the system calls that a run cannot do without per target.
    many_targets_rows(bench, rows, random16, answer, quick)

    rows += instance_rows(bench, quick)

    print_table(rows)
    with open(bench.path('results.json'), 'w') as f:
        json.dump([{'title': r.title, 'label': r.label, 'bytes': r.size, 'times': r.times, 'rss_kib': r.rss_kib}
                   for r in rows], f, indent=1)
    draw_chart(rows, chart, bench.scratch)

    single_variant_instances(bench)

    print()
    print(f'| peak RSS (no match, L=16, 1 variant) | vpatcher, one thread | vpatcher, {bench.threads} threads |')
    print('|---|---:|---:|')
    big = [] if quick else [('1 GiB', bench.target('random-1024.bin', 'random', GIB, 10 + 1024, random16))]
    for label, target in ([('256 MiB', bench.target('random-256.bin', 'random', 256 * MIB, 10 + 256, random16))] + big
                          + [('5 GiB sparse (zeros)', bench.sparse('sparse-5g.bin', 5 * GIB))]):
        ini = bench.ini(random16, 1, target)
        one = bench.peak_rss_kib(f'{bench.vpatcher} {ini} < {answer}', 'VPATCHER_THREADS=1 ') / 1024
        every = bench.peak_rss_kib(f'{bench.vpatcher} {ini} < {answer}') / 1024
        print(f'| {label} | {one:.1f} MiB | {every:.1f} MiB |')

    if wine:
        wine_rows(bench, wine, quick)


if __name__ == '__main__':
    main()
