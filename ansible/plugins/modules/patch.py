#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 the vpatcher developers
# MIT License (see LICENSE)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: patch
short_description: Install a patch's variants, or put them back, with a checked plan
version_added: "1.0.0"
description:
  - Patches one installation on the managed host with C(vpatcher), the Velmora
    console patcher, as an unattended run that cannot install the wrong thing.
  - The module makes a checked plan with C(vpatch-check) (C(--plan RULES) to
    apply, C(--log RECORD) to revert), and has C(vpatcher --plan) carry it
    out. Before it writes anything, C(vpatcher) finds every target, instance,
    variant and block as planned and checks that each target to change can be
    written; any difference is a refusal and nothing is written.
  - A run is all or nothing. When one target fails, every block the run
    installed is put back, and the task fails with C(vpatcher)'s message.
  - The plan is kept in a temporary file, made with the host's temporary-file
    rules and removed when the module ends.
  - Relative paths (I(patch), I(record), I(targets)) are taken from I(chdir).
    A leading C(~) in a path is the remote user's home folder; nothing else
    in a path is expanded, so that a C($) in a file name stays as it is.
author:
  - the vpatcher developers
requirements:
  - C(vpatcher) and C(vpatch-check) with checked plans (C(--plan)), on the
    managed host's PATH or in I(binary_dir).
options:
  patch:
    description:
      - The patch INI file on the managed host.
    type: str
    required: true
  chdir:
    description:
      - The installation folder, where the run starts and where the patch's
        DEST_MASK, templates and mask are found.
      - Without it, the folder of I(patch).
    type: str
  rules:
    description:
      - What to install where a variant is found, as C(vpatch-check --plan) takes it.
        C(a=b) installs variant C(b) where C(a) is found, C(*=c) installs C(c)
        wherever a variant is found (a rule for a letter beats C(*)), C(a=x)
        leaves C(a) alone. Several rules are separated by commas.
      - Required when I(state=applied).
    type: str
  state:
    description:
      - C(applied) installs what I(rules) say.
      - C(reverted) puts back, byte for byte and with the permission bits it
        had, every block that I(record) says was installed and that still
        holds what was installed.
    type: str
    choices: [applied, reverted]
    default: applied
  record:
    description:
      - The change record on the managed host. Every block written, by an
        apply or a revert, adds one line to it (C(VPATCHER_LOG)).
      - Required when I(state=reverted), which reads it. Keep it for the
        revert.
    type: str
  targets:
    description:
      - Limits the rules to these target files, as the C(TARGET) arguments of
        C(vpatch-check --plan) do. Only with I(state=applied).
    type: list
    elements: str
  binary_dir:
    description:
      - The folder holding C(vpatcher) and C(vpatch-check) on the managed host.
      - Without it, both are looked up on the PATH.
    type: str
notes:
  - C(changed) is true only when a block was installed or put back. A second
    run with the same options finds nothing to do and reports ok.
  - A revert whose record holds a line that cannot be put back (the target is
    missing, was changed since, belongs to another patch...) fails without
    writing anything, naming the line's status.
attributes:
  check_mode:
    support: full
    description: Plans and runs C(vpatcher --plan PLAN --dry-run), the preflight only.
  diff_mode:
    support: full
    description: Per target, the offset and the bytes before and after of every block to change.
'''

EXAMPLES = r'''
- name: Switch every Standard edition to the Professional edition
  vpatcher.fleet.patch:
    patch: /opt/velmora/patches/edition.ini
    chdir: /opt/velmora
    rules: a=b
    record: /var/lib/vpatcher/edition.log

- name: Only the core and the viewer
  vpatcher.fleet.patch:
    patch: patches/edition.ini
    chdir: /opt/velmora
    rules: "*=b"
    targets:
      - install/core.bin
      - install/viewer.bin
    record: /var/lib/vpatcher/edition.log

- name: Put back what the record says was installed
  vpatcher.fleet.patch:
    patch: /opt/velmora/patches/edition.ini
    chdir: /opt/velmora
    state: reverted
    record: /var/lib/vpatcher/edition.log

- name: With the programs of another place
  vpatcher.fleet.patch:
    patch: /opt/velmora/patches/edition.ini
    rules: a=b
    binary_dir: /opt/vpatcher/bin
'''

RETURN = r'''
plan:
  description:
    - The checked plan the run carried out (or, in check mode, would carry
      out), as C(vpatch-check --json) writes it, C(format) C(vpatcher-plan).
    - Every instance has its C(offset), the variant C(found), the C(action)
      and the block's C(bytes) and, unless the action is C(x), what it
      C(writes), in hexadecimal.
  returned: when a plan was made
  type: dict
  sample:
    format: vpatcher-plan
    version: 1
    kind: apply
    patch: /opt/velmora/patches/edition.ini
    folder: /opt/velmora
    digest: "sha256:3ee5e8aed22dcd186512a01e01053a5b6062d35ecd80cc284ccdc82ed98834e9"
    rules: a=b
    targets:
      - path: /opt/velmora/install/core.bin
        instances:
          - offset: 4096
            instance: 1
            found: a
            designation: Standard edition
            block: "sha256:3044e4a46bd7ac35bd4cbe36ff0749930a56d5f5497a636cb9ed8d181fdab23d"
            action: b
            bytes: 564c4d4346470100112233445354414e444152440500a1b20100000000000000
            writes: 564c4d43464701001122334450524f464553534e3200a1b20101010000000000
    summary: {install: 1, left: 0, already: 0, targets: 1}
summary:
  description: The last line of C(vpatcher)'s standard output.
  returned: when vpatcher ran
  type: str
  sample: "Done: 3 installed, 1 left, 0 already as planned"
record_lines:
  description: The lines this run added to I(record), one per block written.
  returned: always
  type: list
  elements: str
stdout:
  description: What C(vpatcher) wrote to standard output.
  returned: when vpatcher ran
  type: str
stderr:
  description: What C(vpatcher) wrote to standard error.
  returned: when vpatcher ran
  type: str
rc:
  description: C(vpatcher)'s exit status (0 done, nothing to do or preflight passed; 2 refused or failed).
  returned: when vpatcher ran
  type: int
'''

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text


def run(module, args, environ_update=None, text=True):
    # Paths may hold "$" or "~": they are passed as they are, never expanded.
    rc, out, err = module.run_command(
        args, environ_update=environ_update, expand_user_and_vars=False, encoding=None)
    if text:
        out = to_text(out, errors='surrogate_then_replace')
    return rc, out, to_text(err, errors='surrogate_then_replace')


def message(*streams):
    # The program's own words: its standard error, else its last line of output.
    for stream in streams:
        text = stream.strip()
        if text:
            return text
    return ''


def plan_instances(text):
    # (offset, block digest, action) of every instance line of a text plan.
    found = []
    for line in text.splitlines():
        fields = line.split(b'\t')
        if fields[0] == b'instance' and len(fields) >= 7:
            found.append((to_text(fields[2]), to_text(fields[5]), to_text(fields[6])))
    return found


def json_instances(plan):
    return [(str(instance['offset']), instance['block'], instance['action'])
            for target in plan['targets'] for instance in target['instances']]


def spaced_hex(hex_text):
    return ' '.join(hex_text[i:i + 2] for i in range(0, len(hex_text), 2))


def plan_diff(plan):
    # One entry per target that changes: every block to change, at its offset.
    diffs = []
    for target in plan['targets']:
        before, after = [], []
        for instance in target['instances']:
            if instance['action'] == 'x' or 'writes' not in instance:
                continue
            if instance['writes'] == instance['bytes'] and 'mode' not in instance:
                continue
            before.append('%d: %s\n' % (instance['offset'], spaced_hex(instance['bytes'])))
            after.append('%d: %s\n' % (instance['offset'], spaced_hex(instance['writes'])))
            if 'mode' in instance:
                after[-1] = after[-1][:-1] + '  (mode %s)\n' % instance['mode']
        if before:
            diffs.append({'before_header': target['path'], 'after_header': target['path'],
                          'before': ''.join(before), 'after': ''.join(after)})
    return diffs


def record_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def lines_added(path, size_before):
    try:
        with open(path, 'rb') as record:
            record.seek(size_before)
            added = record.read()
    except (IOError, OSError):
        return []
    return [to_text(line, errors='surrogate_then_replace') for line in added.splitlines()]


# The module's options, as DOCUMENTATION describes them.
OPTIONS = dict(
    patch=dict(type='str', required=True),
    chdir=dict(type='str'),
    rules=dict(type='str'),
    state=dict(type='str', default='applied', choices=['applied', 'reverted']),
    record=dict(type='str'),
    targets=dict(type='list', elements='str'),
    binary_dir=dict(type='str'),
)


def main():
    module = AnsibleModule(
        OPTIONS,
        required_if=[
            ('state', 'applied', ['rules']),
            ('state', 'reverted', ['record']),
        ],
        supports_check_mode=True,
    )
    # Paths are strings, not Ansible's "path" type, which expands "$NAME" too.
    params = dict((name, os.path.expanduser(value) if name in ('patch', 'chdir', 'record', 'binary_dir') and value
                   else value) for name, value in module.params.items())
    if params['targets']:
        params['targets'] = [os.path.expanduser(target) for target in params['targets']]
    reverting = params['state'] == 'reverted'
    if reverting and params['targets']:
        module.fail_json(msg='targets limits the rules: it has no meaning with state=reverted')

    if params['chdir']:
        chdir = os.path.abspath(params['chdir'])
        patch = os.path.join(chdir, params['patch'])
    else:
        patch = os.path.abspath(params['patch'])
        chdir = os.path.dirname(patch)
    if not os.path.isdir(chdir):
        module.fail_json(msg='chdir %s is not a folder' % chdir)
    record = os.path.join(chdir, params['record']) if params['record'] else None
    result = dict(changed=False, record_lines=[])

    if params['binary_dir']:
        programs = [os.path.join(params['binary_dir'], name) for name in ('vpatch-check', 'vpatcher')]
        for program in programs:
            if not os.access(program, os.X_OK):
                module.fail_json(msg='%s: no such program in binary_dir' % program, **result)
        checker, patcher = programs
    else:
        checker = module.get_bin_path('vpatch-check', required=True)
        patcher = module.get_bin_path('vpatcher', required=True)

    if reverting:
        if not os.path.exists(record):
            # Nothing was ever recorded here, so there is nothing to put back.
            result['msg'] = 'no change record at %s: nothing to put back' % record
            module.exit_json(**result)
        plan_args = [checker, '-C', chdir, '--log', record, patch]
    else:
        plan_args = [checker, '-C', chdir, '--plan', params['rules'], patch]
        plan_args += params['targets'] or []

    # The text is what vpatcher carries out, the JSON what is reported; the
    # two are made one after the other, so they must agree.
    rc, plan_text, err = run(module, plan_args, text=False)
    if rc != 0:
        module.fail_json(msg=message(err, to_text(plan_text, errors='surrogate_then_replace'))
                         or 'vpatch-check exited with %d' % rc, rc=rc, **result)
    rc, plan_json, err = run(module, plan_args[:3] + ['--json'] + plan_args[3:])
    if rc != 0:
        module.fail_json(msg=message(err) or 'vpatch-check --json exited with %d' % rc, rc=rc, **result)
    try:
        plan = json.loads(plan_json)
    except ValueError as error:
        module.fail_json(msg='vpatch-check --json wrote no JSON plan: %s' % error, **result)
    if plan.get('format') != 'vpatcher-plan' or plan.get('version') != 1:
        module.fail_json(msg='vpatch-check --json wrote a plan of another format or version', **result)
    if plan_instances(plan_text) != json_instances(plan):
        module.fail_json(msg='the installation changed while it was planned: nothing written', **result)
    result['plan'] = plan
    if module._diff:
        result['diff'] = plan_diff(plan)
    if plan['summary']['install'] == 0:
        result['msg'] = 'nothing to do: %d left, %d already as planned' % (
            plan['summary']['left'], plan['summary']['already'])
        module.exit_json(**result)

    handle, plan_path = tempfile.mkstemp(prefix='vpatcher-', suffix='.vpp', dir=module.tmpdir)
    try:
        with os.fdopen(handle, 'wb') as plan_file:
            plan_file.write(plan_text)
        args = [patcher, '--plan', plan_path]
        environ = {}
        if module.check_mode:
            args.append('--dry-run')
        elif record:
            environ['VPATCHER_LOG'] = record
        size_before = record_size(record) if record else 0
        rc, out, err = run(module, args, environ_update=environ)
        if record and not module.check_mode:
            result['record_lines'] = lines_added(record, size_before)
    finally:
        os.remove(plan_path)

    lines = out.splitlines()
    summary = lines[-1] if lines else ''
    result.update(rc=rc, stdout=out, stderr=err, summary=summary)
    if rc != 0:
        module.fail_json(msg=message(err, summary) or 'vpatcher exited with %d' % rc, **result)
    # "Done: N installed" has N >= 1; a preflight passed here has blocks to install.
    result['changed'] = module.check_mode or summary.startswith('Done:')
    result['msg'] = summary
    module.exit_json(**result)


if __name__ == '__main__':
    main()
