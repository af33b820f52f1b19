"""Five managed hosts over SSH, patched and reverted with the collection's
example playbooks (fleet_test.py hosts)."""
import ctypes
import json
import os
import pwd
import random
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

from fleet_test import ansible_env, build_collection, need_programs, run, skip

# The module's user on the hosts when the test runs as root: one without
# privileges, so that a file it may not write is refused as on a real host.
FLEET_USER = "vpfleet"

# Each host's installation: file, size, permission bits, and the variant
# (0 a Standard, 1 b Professional, 2 c Enterprise) of each block at its
# offset. The rules a=b change h1, h2 and h3; h4 holds only c, h5 only b.
HOSTS = {
    "h1": [("core.bin", 20000, 0o644, [(4096, 0)]), ("viewer.bin", 16000, 0o444, [(777, 0), (9000, 0)]),
           ("help.bin", 5000, 0o644, [])],
    "h2": [("core.bin", 8000, 0o644, [(1000, 0)]), ("editor.bin", 9000, 0o600, [(5000, 1)])],
    "h3": [("core.bin", 20000, 0o755, [(4096, 0)]), ("sub.bin", 3000, 0o555, [(100, 0)])],
    "h4": [("core.bin", 20000, 0o644, [(4096, 2)])],
    "h5": [("core.bin", 20000, 0o644, [(4096, 1)]), ("viewer.bin", 16000, 0o444, [(777, 1)])],
}
SOURCE_HOSTS = ["h1", "h2", "h3"]
# Where each host's installation is, in the scratch folder: h3's name has a
# space and a "$" that no one may expand.
FOLDERS = {host: host for host in HOSTS}
FOLDERS["h3"] = "h3 $HOME"
RULES = "a=b"


def end_with_parent():
    # sshd ends with this test, also when the test is killed.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_ports(count):
    sockets = []
    for _ in range(count):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        sockets.append(s)
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def source_blocks(host):
    return sum(1 for entry in HOSTS[host] for _, edition in entry[3] if edition == 0)


class Fleet:
    def __init__(self, source, example):
        self.source = source
        self.example = example
        self.scratch = tempfile.mkdtemp(prefix="fleet-hosts-")
        os.chmod(self.scratch, 0o755)
        self.env = ansible_env(self.scratch)
        self.sshd = None
        self.user = self.host_user()

    def path(self, *parts):
        return os.path.join(self.scratch, *parts)

    def host(self, host, *parts):
        return self.path("hosts", FOLDERS[host], *parts)

    def record(self, host):
        # Apart from the installation: fetch, which copies it to the
        # controller, would expand the "$" of h3's folder.
        return self.path("records", host, "edition.log")

    def host_user(self):
        if os.geteuid() != 0:
            return pwd.getpwuid(os.geteuid()).pw_name
        try:
            pwd.getpwnam(FLEET_USER)
        except KeyError:
            # "*": no password, and an account that sshd does not take as locked.
            run(["useradd", "--create-home", "--shell", "/bin/sh", "--password", "*", FLEET_USER])
        return FLEET_USER

    def give(self, path):
        """Hands a host's folder to the module's user."""
        if os.geteuid() != 0:
            return
        account = pwd.getpwnam(self.user)
        for folder, _, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(name, account.pw_uid, account.pw_gid)

    def start_sshd(self):
        ssh = self.path("ssh")
        os.makedirs(ssh)
        for key in ["host_key", "client_key"]:
            run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "fleet-test", "-f", os.path.join(ssh, key)])
        shutil.copy(os.path.join(ssh, "client_key.pub"), os.path.join(ssh, "authorized_keys"))
        os.chmod(os.path.join(ssh, "authorized_keys"), 0o644)
        self.ports = dict(zip(HOSTS, free_ports(len(HOSTS))))
        config = ["ListenAddress 127.0.0.1:%d" % port for port in self.ports.values()] + [
            "HostKey " + os.path.join(ssh, "host_key"),
            "PidFile " + os.path.join(ssh, "sshd.pid"),
            "AuthorizedKeysFile " + os.path.join(ssh, "authorized_keys"),
            "AllowUsers " + self.user,
            "StrictModes no", "UsePAM no", "PasswordAuthentication no", "KbdInteractiveAuthentication no",
            "PubkeyAuthentication yes", "Subsystem sftp internal-sftp", "LogLevel ERROR",
        ]
        with open(os.path.join(ssh, "sshd_config"), "w") as f:
            f.write("\n".join(config) + "\n")
        host_key = open(os.path.join(ssh, "host_key.pub")).read().split()
        with open(os.path.join(ssh, "known_hosts"), "w") as f:
            for port in self.ports.values():
                f.write("[127.0.0.1]:%d %s %s\n" % (port, host_key[0], host_key[1]))
        if os.geteuid() == 0:
            # sshd's privilege separation folder, made at boot on a real host.
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.sshd_log = open(os.path.join(ssh, "sshd.log"), "w")
        self.sshd = subprocess.Popen([shutil.which("sshd", path="/usr/sbin:" + os.environ["PATH"]),
                                      "-D", "-e", "-f", os.path.join(ssh, "sshd_config")],
                                     stdout=self.sshd_log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     preexec_fn=end_with_parent)
        deadline = time.monotonic() + 20
        for port in self.ports.values():
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    if self.sshd.poll() is not None or time.monotonic() > deadline:
                        raise AssertionError("sshd did not start:\n" + open(os.path.join(ssh, "sshd.log")).read())
                    time.sleep(0.05)

    def lay_down(self, vpatcher, checker):
        # The programs in a folder of their own, which the module's user can
        # reach wherever the build tree is: binary_dir.
        self.binaries = self.path("bin")
        os.makedirs(self.binaries)
        for program in [vpatcher, checker]:
            shutil.copy(program, self.binaries)
        self.start_state = {}
        for index, (host, files) in enumerate(HOSTS.items()):
            folder = self.host(host)
            # The example patch, which names templates/ and install/*.bin
            # from the run's folder, chdir; an installation of the host's own.
            self.example.main(folder)
            shutil.rmtree(os.path.join(folder, "install"))
            os.makedirs(os.path.join(folder, "install"))
            os.makedirs(self.record(host).rsplit("/", 1)[0])
            self.give(self.path("records", host))
            for number, (name, size, mode, blocks) in enumerate(files):
                # Serial numbers and checksums (variable positions) of each
                # host's own, kept by an installation.
                contents = [(offset, self.example.block(edition, bytes([index + 1, number + 1, offset % 251, 7]),
                                                        bytes([index + 9, offset % 256])))
                            for offset, edition in blocks]
                data = self.example.target(random.Random(index * 100 + number), size, contents)
                self.example.write(os.path.join(folder, "install", name), data, mode)
            self.give(folder)
            self.start_state[host] = self.snapshot(host)
        common = {
            "ansible_host": "127.0.0.1", "ansible_user": self.user,
            "ansible_ssh_private_key_file": self.path("ssh", "client_key"),
            "ansible_ssh_common_args": "-o UserKnownHostsFile=%s -o IdentitiesOnly=yes" % self.path("ssh", "known_hosts"),
            "ansible_python_interpreter": "/usr/bin/python3",
            "vpatcher_rules": RULES, "vpatcher_binary_dir": self.binaries}
        hosts = {}
        for host in HOSTS:
            folder = self.host(host)
            hosts[host] = {"ansible_port": self.ports[host], "vpatcher_chdir": folder,
                           "vpatcher_patch": os.path.join(folder, "demo.ini"),
                           "vpatcher_record": self.record(host)}
        with open(self.path("inventory.yml"), "w") as f:
            json.dump({"velmora": {"hosts": hosts, "vars": common}}, f, indent=1)

    def make_unwritable(self, host):
        """The host's core.bin, and its folder, the root's: the module's user
        may write neither (and its own files it could make writable)."""
        install = self.host(host, "install")
        for name in [install, os.path.join(install, "core.bin")]:
            os.chown(name, 0, 0)

    def snapshot(self, host):
        """Every file of the host's installation: its bytes and permission bits."""
        folder = self.host(host, "install")
        files = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = (f.read(), stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode))
        return files

    def patched(self, host):
        """What a=b makes of the host's installation, worked out here: every
        Standard block gets the Professional template's fixed bytes. The
        permission bits of a file changed are vpatcher's affair (None)."""
        professional = self.example.template(1)
        files = {}
        for name, size, mode, blocks in HOSTS[host]:
            data = bytearray(self.start_state[host][name][0])
            for offset, edition in blocks:
                if edition == 0:
                    for i in range(self.example.BLOCK_LENGTH):
                        if i not in self.example.VARIABLE:
                            data[offset + i] = professional[i]
                    mode = None
            files[name] = (bytes(data), mode)
        return files

    def assert_hosts(self, patched, when):
        """The hosts named are patched, the others exactly as laid down."""
        for host in HOSTS:
            wanted = self.patched(host) if host in patched else self.start_state[host]
            actual = self.snapshot(host)
            assert sorted(actual) == sorted(wanted), "%s: %s holds %s" % (when, host, sorted(actual))
            for name in wanted:
                assert actual[name][0] == wanted[name][0], "%s: %s of %s: other bytes than expected" % (
                    when, name, host)
                assert wanted[name][1] in (None, actual[name][1]), "%s: %s of %s: mode %o, expected %o" % (
                    when, name, host, actual[name][1], wanted[name][1])

    def assert_records_kept(self):
        """The controller holds a copy of every host's change record, as it is."""
        kept = {}
        for host in HOSTS:
            record = self.record(host)
            if os.path.exists(record):
                with open(record, "rb") as f:
                    kept[host + ".log"] = f.read()
        copies = {}
        for name in os.listdir(self.path("kept-records")):
            with open(self.path("kept-records", name), "rb") as f:
                copies[name] = f.read()
        assert copies == kept, (sorted(copies), sorted(kept))

    def playbook(self, name, *options, batch=len(HOSTS), expect_rc=0):
        started = time.monotonic()
        extra = {"vpatcher_batch": batch, "vpatcher_records": self.path("kept-records")}
        completed = run(["ansible-playbook", "-i", self.path("inventory.yml"),
                         os.path.join(self.source, "ansible", "examples", name), "-e", json.dumps(extra)] + list(options),
                        env=self.env, check=False)
        # What the vpatcher task did on each host (the fetch of the record
        # after it has its own changes).
        recap = {}
        for section in re.split(r"^TASK \[", completed.stdout, flags=re.M)[1:]:
            if re.match(r"(Install the variants|Put back what)", section):
                for status, host in re.findall(r"^(ok|changed|fatal|failed): \[(h\d)\]", section, re.M):
                    recap[host] = "failed" if status == "fatal" else status
        print("%s %s: %.1f s" % (name, " ".join(options), time.monotonic() - started))
        assert completed.returncode == expect_rc, "%s exited with %d:\n%s" % (
            name, completed.returncode, completed.stdout)
        return completed.stdout, recap

    def module(self, *options, state="applied", hosts="velmora", **extra):
        """The module alone on the hosts; its results as it returned them."""
        tree = tempfile.mkdtemp(dir=self.scratch)
        arguments = {"patch": "{{ vpatcher_patch }}", "chdir": "{{ vpatcher_chdir }}", "state": state,
                     "record": "{{ vpatcher_record }}", "binary_dir": "{{ vpatcher_binary_dir }}"}
        if state == "applied":
            arguments["rules"] = "{{ vpatcher_rules }}"
        arguments.update(extra)
        completed = run(["ansible", hosts, "-i", self.path("inventory.yml"), "-m", "vpatcher.fleet.patch",
                         "-a", json.dumps(arguments), "--tree", tree] + list(options), env=self.env, check=False)
        results = {}
        for host in os.listdir(tree):
            with open(os.path.join(tree, host)) as f:
                results[host] = json.load(f)
        return completed, results

    def close(self, keep):
        # The connections Ansible keeps open for a while: closed now, with
        # the sessions they hold on the hosts.
        control = self.path("cp")
        for name in os.listdir(control) if os.path.isdir(control) else []:
            run(["ssh", "-O", "exit", "-o", "ControlPath=" + os.path.join(control, name), "fleet"], check=False)
        if self.sshd:
            self.sshd.terminate()
            self.sshd.wait()
            self.sshd_log.close()
        if keep:
            print("kept " + self.scratch)
            return
        for folder, dirs, _ in os.walk(self.scratch):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)
        shutil.rmtree(self.scratch, ignore_errors=True)


def fatal_message(out, host):
    """The message of the host's first failed task."""
    failure = re.search(r"^fatal: \[%s\]: FAILED! => (\{.*\})$" % host, out, re.M)
    assert failure, out
    return json.loads(failure.group(1))["msg"]


def changed_hosts(recap):
    return sorted(host for host, status in recap.items() if status == "changed")


def failed_hosts(recap):
    return sorted(host for host, status in recap.items() if status == "failed")


def test_hosts(arguments):
    need_programs("ansible", "ansible-playbook", "ansible-galaxy", "ssh", "ssh-keygen", "sshd")
    if "--plan" not in run([arguments.vpatcher, "--help"], check=False).stdout:
        skip("this vpatcher does not carry out checked plans (no --plan in its --help)")
    # A patch file that does not exist: a usage error (2) where --plan
    # cannot be given --json, the run's stop (1) where it can.
    probe = run([arguments.checker, "--plan", "a=b", "--json", os.path.join(os.sep, "nonexistent", "patch.ini")],
                check=False)
    if probe.returncode == 2:
        skip("this vpatch-check writes no JSON plans (--plan --json):\n" + probe.stdout)
    started = time.monotonic()
    source = os.path.abspath(arguments.source)
    sys.path.insert(0, os.path.join(source, "examples"))
    import make_example
    fleet = Fleet(source, make_example)
    try:
        fleet.collection = build_collection(source, fleet.scratch, fleet.env)
        fleet.start_sshd()
        fleet.lay_down(arguments.vpatcher, arguments.checker)
        run_cases(fleet)
    finally:
        fleet.close(arguments.keep)
    print("fleet of %d hosts: %.1f s" % (len(HOSTS), time.monotonic() - started))


def racing_checker(fleet):
    """A binary_dir whose vpatch-check changes h1's core.bin (its Standard
    block no longer one of the patch's) right after the text plan is made."""
    folder = fleet.path("racing-bin")
    os.makedirs(folder)
    os.symlink(os.path.join(fleet.binaries, "vpatcher"), os.path.join(folder, "vpatcher"))
    script = os.path.join(folder, "vpatch-check")
    with open(script, "w") as f:
        f.write('#!/bin/sh\n"%s" "$@"; status=$?\n' % os.path.join(fleet.binaries, "vpatch-check")
                + 'case " $* " in *" --json "*) ;; *) printf ENTERPRS | dd of="%s" bs=1 seek=%d conv=notrunc 2>/dev/null ;; esac\n'
                % (fleet.host("h1", "install", "core.bin"), 4096 + 12)
                + 'exit $status\n')
    os.chmod(script, 0o755)
    return folder


def run_cases(fleet):
    # The installation changes between the plan that vpatcher would carry
    # out and the plan reported: refused, vpatcher never started.
    completed, results = fleet.module(hosts="h1", binary_dir=racing_checker(fleet))
    assert completed.returncode == 2 and "h1 | FAILED!" in completed.stdout, completed.stdout
    assert results["h1"]["msg"] == \
        "the installation changed while it was planned: nothing written", results
    assert not os.path.exists(fleet.record("h1")) and "rc" not in results["h1"], results
    data, mode = fleet.start_state["h1"]["core.bin"]
    with open(fleet.host("h1", "install", "core.bin"), "r+b") as f:
        f.write(data)
    fleet.assert_hosts([], "after the race")

    # Check mode plans and runs the preflight: it tells which hosts would
    # change, shows the blocks' bytes, and writes nothing.
    out, recap = fleet.playbook("patch.yml", "--check", "--diff")
    assert changed_hosts(recap) == SOURCE_HOSTS and not failed_hosts(recap), recap
    for state in [fleet.start_state, {"h1": fleet.patched("h1")}]:
        block = state["h1"]["viewer.bin"][0][9000:9000 + 32].hex(" ")
        assert "9000: " + block in out, out
    fleet.assert_hosts([], "after --check")
    assert not os.path.exists(fleet.path("kept-records")), "check mode kept records"

    # targets limits the rules to those files.
    completed, results = fleet.module("--check", hosts="h1", targets=["install/viewer.bin"])
    assert completed.returncode == 0, completed.stdout
    installs = [(target["path"], instance["offset"]) for target in results["h1"]["plan"]["targets"]
                for instance in target["instances"] if instance["action"] != "x"]
    viewer = fleet.host("h1", "install", "viewer.bin")
    assert installs == [(viewer, 777), (viewer, 9000)] and results["h1"]["changed"], results
    fleet.assert_hosts([], "after --check with targets")

    # The module's results: changed where a block was installed, the plan,
    # and the lines it added to the record.
    completed, results = fleet.module()
    assert completed.returncode == 0, completed.stdout
    for host in HOSTS:
        result = results[host]
        assert result["changed"] == (host in SOURCE_HOSTS), (host, result)
        assert result["plan"]["kind"] == "apply", result["plan"]
        assert result["plan"]["summary"]["install"] == source_blocks(host), result["plan"]
        assert len(result["record_lines"]) == source_blocks(host), (host, result["record_lines"])
        record = fleet.record(host)
        if result["record_lines"]:
            with open(record) as f:
                assert f.read().splitlines() == result["record_lines"], host
        else:
            assert not os.path.exists(record), host
    assert results["h2"]["summary"] == "Done: 1 installed, 1 left, 0 already as planned", results["h2"]
    assert results["h5"]["msg"] == "nothing to do: 2 left, 0 already as planned", results["h5"]
    fleet.assert_hosts(SOURCE_HOSTS, "after the apply")

    # Again: nothing to do anywhere.
    out, recap = fleet.playbook("patch.yml")
    assert changed_hosts(recap) == [] and not failed_hosts(recap), recap
    fleet.assert_hosts(SOURCE_HOSTS, "after the second apply")

    # The revert in check mode: the blocks and permission bits it would put
    # back, nothing written.
    out, recap = fleet.playbook("revert.yml", "--check", "--diff")
    assert changed_hosts(recap) == SOURCE_HOSTS and not failed_hosts(recap), recap
    block = fleet.start_state["h1"]["viewer.bin"][0][777:777 + 32].hex(" ")
    assert "777: %s  (mode 0444)" % block in out, out
    fleet.assert_hosts(SOURCE_HOSTS, "after the revert with --check")

    # The revert: every byte and every permission bit back, one record line
    # for each block put back; then nothing to do.
    completed, results = fleet.module(state="reverted")
    assert completed.returncode == 0, completed.stdout
    for host in HOSTS:
        result = results[host]
        assert result["changed"] == (host in SOURCE_HOSTS), (host, result)
        assert len(result["record_lines"]) == source_blocks(host), (host, result["record_lines"])
        if result["record_lines"]:
            assert result["plan"]["kind"] == "revert", result["plan"]
            with open(fleet.record(host)) as f:
                assert f.read().splitlines()[-source_blocks(host):] == result["record_lines"], host
    fleet.assert_hosts([], "after the revert")
    out, recap = fleet.playbook("revert.yml")
    assert changed_hosts(recap) == [] and not failed_hosts(recap), recap

    if os.geteuid() == 0:
        refused_host_cases(fleet)
    else:
        print("not root: the cases of a host whose target cannot be written run as root only (as in CI)")
        completed, results = fleet.module(hosts="h1")
        assert completed.returncode == 0, completed.stdout
    changed_since_installed(fleet)


def refused_host_cases(fleet):
    """Leaves h1 patched, the others as laid down."""
    # h2's target cannot be written by the module's user: h2 fails with
    # vpatcher's refusal and is left as it was; the others of its batch are
    # patched, and their records kept on the controller.
    fleet.make_unwritable("h2")
    out, recap = fleet.playbook("patch.yml", expect_rc=2)
    assert failed_hosts(recap) == ["h2"], recap
    assert changed_hosts(recap) == ["h1", "h3"], recap
    assert "cannot be written" in fatal_message(out, "h2"), out
    print("h2 refused: " + fatal_message(out, "h2"))
    fleet.assert_hosts(["h1", "h3"], "after h2 failed")
    fleet.assert_records_kept()
    out, recap = fleet.playbook("revert.yml")
    assert changed_hosts(recap) == ["h1", "h3"] and not failed_hosts(recap), recap
    fleet.assert_hosts([], "after the revert of h1 and h3")

    # In batches of two, h2's failure ends the rollout after the first
    # batch: h3, h4 and h5 are not reached.
    out, recap = fleet.playbook("patch.yml", batch=2, expect_rc=2)
    assert sorted(recap) == ["h1", "h2"], recap
    assert failed_hosts(recap) == ["h2"] and changed_hosts(recap) == ["h1"], recap
    fleet.assert_hosts(["h1"], "after the first batch failed")


def changed_since_installed(fleet):
    # A block changed since it was installed cannot be put back: h1's revert
    # fails with vpatch-check's reason and writes nothing, not even the
    # blocks that could be put back.
    viewer = fleet.host("h1", "install", "viewer.bin")
    with open(viewer, "r+b") as f:
        f.seek(777 + 12)
        f.write(b"ENTERPRS")
    before = fleet.snapshot("h1")
    out, recap = fleet.playbook("revert.yml", batch=1, expect_rc=2)
    assert recap == {"h1": "failed"}, recap
    assert ": changed:" in fatal_message(out, "h1"), out
    assert fleet.snapshot("h1") == before, "h1 changed by a refused revert"
