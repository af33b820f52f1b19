#!/usr/bin/env python3
"""Checks that the benchmark's programs count what the table claims, on a
small target: the planted instances are all found, by vpatcher, the window
scan and Hyperscan alike, the read floor reads every byte, and the floor of
a run over many targets goes through each of them. No timing.

Usage: check_tools.py BUILD_DIR SCRATCH_DIR
"""
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402


def main():
    build, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    bench = run.Bench(build, scratch, quick=True)
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append(f'{what}: {got!r}, expected {wanted!r}')

    patch = bench.patch('random16', 'random', 16, 10, 4, 1)
    templates = [f'{patch}/t{v}.tpl' for v in range(10)]
    instances = 300
    target = bench.target('planted.bin', 'random', 1 << 20, 7, patch, instances, 10)
    expect('read floor', subprocess.run([bench.floor, target], cwd=bench.scratch, capture_output=True,
                                        text=True).stdout.split()[0], str(1 << 20))

    listed = subprocess.run([bench.reference, '--multi', f'{patch}/mask.msk', target] + templates, cwd=bench.scratch,
                            capture_output=True, text=True, check=True).stdout.splitlines()
    expected = sorted((path, int(v), int(offset)) for path, _, v, _, offset in (line.rsplit(' ', 4) for line in listed))
    expect('window scan instances', len(expected), instances)
    expect('window scan variants', sorted({v for _, v, _ in expected}), list(range(10)))

    ini = bench.ini(patch, 10, target, multi=True)
    stdout, _, rss = bench.probe(ini, bench.answers(instances))
    expect('vpatcher instances', run.instances_reported(stdout), expected)
    if rss <= 0:
        failures.append(f'peak RSS {rss}')

    if bench.hyperscan is not None:
        counted = subprocess.run(bench.hyperscan_command(patch, 10, target, count=True).split(), cwd=bench.scratch,
                                 capture_output=True, text=True, check=True).stdout.strip()
        expect('Hyperscan count', counted, f'instances {instances}')
        first = subprocess.run(bench.hyperscan_command(patch, 10, target).split(), cwd=bench.scratch,
                               capture_output=True, text=True, check=True).stdout.strip()
        path, variant, offset = min(expected, key=lambda instance: instance[2])
        expect('Hyperscan first match', first, f'{target}: variant {variant} offset {offset}')
        long_patch = bench.patch('period-two', 'period-two', 4096, 1, 0, 5)
        expect('Hyperscan on a long pattern', bench.hyperscan_command(long_patch, 1, target), run.TOO_LONG)

    # A folder of targets without a match: each one is searched, none found.
    folder = bench.targets('inst', 5, 65536, 3, patch)
    ini = bench.ini(patch, 10, folder, dest_mask=f'{folder}/*.bin')
    _, stderr, _ = bench.probe(ini, bench.answers(0))
    expect('targets without a match', stderr.count(b'Template not found'), 5)
    listed = subprocess.run([bench.reference, '--multi', f'{patch}/mask.msk', folder] + templates, cwd=bench.scratch,
                            capture_output=True, text=True, check=True).stdout
    expect('window scan over the folder', listed, '')
    # The floor of a run over many targets goes through each of them.
    floor = subprocess.run([bench.target_floor, 'no-state', folder] + templates + [f'{patch}/mask.msk'],
                           cwd=bench.scratch, capture_output=True, text=True, check=True)
    expect('run floor targets', floor.stderr.splitlines()[-1].split()[0], '5')
    expect('run floor lines', (floor.stdout.count('Analysing'), floor.stderr.count('Template not found')), (5, 5))

    for failure in failures:
        print(f'FAIL {failure}')
    print(f'{0 if failures else 1} passed, {1 if failures else 0} failed')
    shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
