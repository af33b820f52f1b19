#!/usr/bin/env python3
"""Times vpatcher's scan against the read floor, ripgrep and the window scan.

Generates its patches and targets in a scratch folder (never in the
repository), runs every scenario through hyperfine and prints one Markdown
table with the medians side by side, then the MULTI_INST and peak-memory
measurements. bench/run.sh builds the programs and calls this.

Usage: run.py BUILD_DIR SCRATCH_DIR [--quick]
"""
import json
import os
import subprocess
import sys
import time

MIB = 1 << 20
GIB = 1 << 30


class Bench:
    def __init__(self, build, scratch, quick):
        self.build = os.path.abspath(build)
        self.scratch = os.path.abspath(scratch)
        self.quick = quick
        self.vpatcher = os.path.join(self.build, 'src', 'vpatcher')
        self.make_data = os.path.join(self.build, 'bench', 'bench_make_data')
        self.floor = os.path.join(self.build, 'bench', 'bench_read_floor')
        self.reference = os.path.join(self.build, 'bench', 'bench_reference_scan')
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

    def target(self, name, kind, size, seed, patch=None, instances=None):
        path = self.path('t', name)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            command = [self.make_data, 'target', path + '.part', kind, str(size), str(seed)]
            if patch:
                command.append(self.path(patch))
            if instances:
                command.append(str(instances))
            subprocess.run(command, check=True)
            os.replace(path + '.part', path)
        return os.path.join('t', name)

    def sparse(self, name, size):
        path = self.path('t', name)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, 'wb') as f:
                f.truncate(size)
        return os.path.join('t', name)

    def ini(self, patch, variants, target, multi=False):
        name = f'{patch}-{variants}-{os.path.basename(target)}{"-multi" if multi else ""}.ini'
        length = os.path.getsize(self.path(patch, 't0.tpl'))
        lines = ['[TITLE=benchmark]', f'[NR_FILES={variants}]', f'[LENGTH={length}]', f'[DEST_MASK={target}]',
                 f'[MULTI_INST={"yes" if multi else "no"}]']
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

    # --- timing -----------------------------------------------------------

    def hyperfine(self, commands, runs, warmup=1):
        """Median seconds of each command, measured in one hyperfine run."""
        out = self.path('hyperfine.json')
        # ripgrep ends with 1 when it finds nothing: not a failure here.
        result = subprocess.run(['hyperfine', '--style', 'none', '--ignore-failure', '--warmup', str(warmup),
                                 '--runs', str(runs), '--export-json', out] + commands, cwd=self.scratch,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit(result.stderr)
        with open(out) as f:
            return [r['median'] for r in json.load(f)['results']]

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

    def check_no_match(self, ini, answers):
        result = subprocess.run(f'{self.vpatcher} {ini} < {answers}', shell=True, cwd=self.scratch,
                                capture_output=True)
        if b'Template not found' not in result.stderr:
            print(f'WARNING: {ini}: the target holds a match', file=sys.stderr)

    def peak_rss_kib(self, command):
        result = subprocess.run(f'/usr/bin/time -f "%M" {command}', shell=True, cwd=self.scratch,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        return int(result.stderr.strip().splitlines()[-1])


def ms(seconds):
    if seconds is None:
        return '—'
    return f'{seconds * 1000:,.0f} ms' if seconds < 10 else f'{seconds:,.1f} s'


def ratio(a, b):
    if a is None or b is None:
        return '—'
    return f'{a / b:.2f}'


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bench = Bench(sys.argv[1], sys.argv[2], '--quick' in sys.argv[3:])
    sizes = [256 * MIB] if bench.quick else [256 * MIB, GIB]
    reference_limit = 60 if bench.quick else 180

    random16 = bench.patch('random16', 'random', 16, 10, 4, 1)
    letters16 = bench.patch('letters16', 'letters', 16, 10, 4, 2)
    random4096 = bench.patch('random4096', 'random', 4096, 1, 1024, 3)
    a_then_b = bench.patch('a-then-b', 'a-then-b', 32767, 1, 0, 4)
    period_two = bench.patch('period-two', 'period-two', 4096, 1, 0, 5)

    scenarios = []  # (title, patch, variants, target, reference runs: 0 means one timed attempt)
    for size in sizes:
        label = f'{size // MIB} MiB' if size < GIB else f'{size // GIB} GiB'
        rand = bench.target(f'random-{size // MIB}.bin', 'random', size, 10 + size // MIB, random16)
        low = bench.target(f'letters-{size // MIB}.bin', 'letters', size, 20 + size // MIB, letters16)
        scenarios += [
            (f'random {label}, L=16, 4 variable, 1 variant', random16, 1, rand, 1),
            (f'random {label}, L=16, 4 variable, 10 variants', random16, 10, rand, 1),
            (f'four letters {label}, L=16, 4 variable, 1 variant', letters16, 1, low, 1),
            (f'four letters {label}, L=16, 4 variable, 10 variants', letters16, 10, low, 1),
            (f'random {label}, L=4096, 1024 variable, 1 variant', random4096, 1,
             bench.target(f'random-{size // MIB}-4096.bin', 'random', size, 30 + size // MIB, random4096), 1),
        ]
    scenarios += [
        ("'A' x 256 MiB, L=32767 'A...AB', 1 variant", a_then_b, 1,
         bench.target('a-256.bin', 'fill-a', 256 * MIB, 0), 0),
        ("'AB' x 256 MiB, L=4096 'ABAB...' one byte off the period, 1 variant", period_two, 1,
         bench.target('ab-256.bin', 'period-two', 256 * MIB, 0), 0),
    ]

    answer = bench.answers(1)
    rows = []
    for title, patch, variants, target, reference_runs in scenarios:
        ini = bench.ini(patch, variants, target)
        bench.check_no_match(ini, answer)
        regex = bench.regex(patch, variants)
        templates = ' '.join(f'{patch}/t{v}.tpl' for v in range(variants))
        runs = 10 if os.path.getsize(bench.path(target)) <= 256 * MIB else 5
        ours, floor, rg = bench.hyperfine([f'{bench.vpatcher} {ini} < {answer}', f'{bench.floor} {target}',
                                           f'rg -c -a -f {regex} {target}'], runs)
        reference_command = f'{bench.reference} {patch}/mask.msk {target} {templates}'
        if reference_runs > 0:
            reference = bench.hyperfine([reference_command], reference_runs, warmup=0)[0]
        else:
            reference = bench.once(reference_command, reference_limit)
        rows.append((title, ours, floor, rg, reference))
        print(f'done: {title}', file=sys.stderr)

    print('| scenario | vpatcher | read floor | ripgrep | window scan | vpatcher / floor | ripgrep / vpatcher '
          '| window scan / vpatcher |')
    print('|---|---:|---:|---:|---:|---:|---:|---:|')
    for title, ours, floor, rg, reference in rows:
        shown = ms(reference) if reference is not None else f'> {reference_limit} s'
        speedup = ratio(reference, ours) if reference is not None else f'> {reference_limit / ours:,.0f}'
        print(f'| {title} | {ms(ours)} | {ms(floor)} | {ms(rg)} | {shown} | {ratio(ours, floor)} | '
              f'{ratio(rg, ours)} | {speedup} |')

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

    print()
    print('| peak RSS (no match, L=16, 1 variant) | vpatcher |')
    print('|---|---:|')
    for label, target in [('256 MiB', bench.target('random-256.bin', 'random', 256 * MIB, 10 + 256, random16)),
                          ('1 GiB', bench.target('random-1024.bin', 'random', GIB, 10 + 1024, random16)),
                          ('5 GiB sparse (zeros)', bench.sparse('sparse-5g.bin', 5 * GIB))]:
        ini = bench.ini(random16, 1, target)
        print(f'| {label} | {bench.peak_rss_kib(f"{bench.vpatcher} {ini} < {answer}") / 1024:.1f} MiB |')


if __name__ == '__main__':
    main()
