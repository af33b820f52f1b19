#!/usr/bin/env python3
"""The Ansible collection vpatcher.fleet, tried as a fleet user would.

    fleet_test.py collection --source DIR
        builds the collection with ansible-galaxy, installs the tarball,
        and checks the module's documentation against its options with
        ansible-doc and ansible-test sanity (the tests that run offline).

    fleet_test.py hosts --source DIR --vpatcher FILE --checker FILE
        five managed hosts reached over SSH (one sshd on five ports of
        127.0.0.1, keys made here), each with its own installation, patched
        and reverted with the collection's example playbooks. As root, the
        module runs as the user vpfleet, made the first time if missing, so
        that a file it may not write is refused as on a real host.

Exits 77 (skipped) with the reason when ansible-core or sshd is missing, or
vpatcher and vpatch-check cannot carry out and write checked plans.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def skip(reason):
    print("fleet test skipped: %s" % reason)
    sys.exit(SKIP)


def need_programs(*names):
    missing = [name for name in names if not shutil.which(name, path=os.environ["PATH"] + ":/usr/sbin")]
    if missing:
        skip("%s not installed (scripts/deps.sh installs ansible-core and openssh-server)" % ", ".join(missing))


def run(args, env=None, check=True, **kwargs):
    completed = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if check and completed.returncode != 0:
        raise AssertionError("%s exited with %d:\n%s" % (" ".join(args), completed.returncode, completed.stdout))
    return completed


def build_collection(source, scratch, env):
    """The tarball that ansible-galaxy builds, installed under scratch/collections."""
    run(["ansible-galaxy", "collection", "build", os.path.join(source, "ansible"), "--output-path", scratch], env=env)
    tarballs = [name for name in os.listdir(scratch) if name.endswith(".tar.gz")]
    assert tarballs == ["vpatcher-fleet-1.0.0.tar.gz"], tarballs
    collections = os.path.join(scratch, "collections")
    run(["ansible-galaxy", "collection", "install", "-p", collections, os.path.join(scratch, tarballs[0])], env=env)
    env["ANSIBLE_COLLECTIONS_PATH"] = collections
    return os.path.join(collections, "ansible_collections", "vpatcher", "fleet")


def ansible_env(scratch):
    env = dict(os.environ)
    env.update(ANSIBLE_LOCAL_TEMP=os.path.join(scratch, "ansible-tmp"), ANSIBLE_NOCOLOR="1",
               ANSIBLE_HOST_KEY_CHECKING="True", ANSIBLE_RETRY_FILES_ENABLED="False",
               ANSIBLE_DEPRECATION_WARNINGS="False", ANSIBLE_PIPELINING="True",
               ANSIBLE_SSH_CONTROL_PATH_DIR=os.path.join(scratch, "cp"), ANSIBLE_FORKS="5",
               ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3", ANSIBLE_GALAXY_SERVER_LIST="",
               ANSIBLE_CONFIG=os.path.join(scratch, "ansible.cfg"))
    # Settings of this test's own, never an ansible.cfg of the folder or the user.
    with open(env["ANSIBLE_CONFIG"], "w") as config:
        config.write("[defaults]\n")
    return env


def test_collection(arguments):
    need_programs("ansible-galaxy", "ansible-doc")
    scratch = tempfile.mkdtemp(prefix="fleet-collection-")
    try:
        env = ansible_env(scratch)
        installed = build_collection(arguments.source, scratch, env)
        for name in ["README.md", "LICENSE", "meta/runtime.yml", "changelogs/changelog.yaml",
                     "plugins/modules/patch.py", "examples/patch.yml", "examples/revert.yml",
                     "examples/inventory.yml"]:
            assert os.path.isfile(os.path.join(installed, name)), "the collection lacks " + name
        # ansible-doc parses DOCUMENTATION, EXAMPLES and RETURN as YAML.
        doc = json.loads(run(["ansible-doc", "--json", "vpatcher.fleet.patch"], env=env).stdout)
        module = doc["vpatcher.fleet.patch"]
        options = module["doc"]["options"]
        assert sorted(options) == ["binary_dir", "chdir", "patch", "record", "rules", "state", "targets"], options
        assert options["state"]["choices"] == ["applied", "reverted"]
        assert options["state"]["default"] == "applied"
        assert options["patch"]["required"] is True
        assert {"plan", "record_lines", "summary"} <= set(module["return"]), module["return"]
        # The documentation and the options the module declares agree (as
        # validate-modules would check); the examples name the module.
        assert "vpatcher.fleet.patch:" in module["examples"]
        check_options_against_docs(declared_options(os.path.join(installed, "plugins/modules/patch.py")), options)
        sanity(installed, env)
        print("collection: built, installed, documented")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# The sanity tests that need no virtual environment of their own, which
# ansible-test would fill from the network; validate-modules is one that
# does, so the declared options are compared with the documentation here.
OFFLINE_SANITY = ["compile", "shebang", "future-import-boilerplate", "metaclass-boilerplate", "line-endings"]


def sanity(installed, env):
    selected = []
    for name in OFFLINE_SANITY:
        selected += ["--test", name]
    python = run([ansible_python(), "-c", "import sys; print('%d.%d' % sys.version_info[:2])"]).stdout.strip()
    run(["ansible-test", "sanity", "--python", python] + selected, env=env, cwd=installed)


# Loads the module in the interpreter of ansible-core, runs its main() with
# AnsibleModule replaced, and prints as JSON the options it declares and
# whether it says it supports check mode.
CATCH_OPTIONS = """
import json, sys
namespace = {"__name__": "module_under_test"}
exec(compile(open(sys.argv[1]).read(), sys.argv[1], "exec"), namespace)
class Caught(Exception):
    pass
def catch(*args, **kwargs):
    print(json.dumps({"options": namespace["OPTIONS"], "check_mode": kwargs.get("supports_check_mode")}))
    raise Caught()
namespace["AnsibleModule"] = catch
try:
    namespace["main"]()
except Caught:
    pass
"""


def ansible_python():
    with open(shutil.which("ansible-doc")) as script:
        line = script.readline()
    return line[2:].split()[0] if line.startswith("#!") else sys.executable


def declared_options(module_path):
    """The options the module gives AnsibleModule, and its check-mode flag."""
    return json.loads(run([ansible_python(), "-c", CATCH_OPTIONS, module_path]).stdout)


def check_options_against_docs(declared, options):
    assert sorted(declared["options"]) == sorted(options), (declared["options"], options)
    for name, argument in declared["options"].items():
        documented = options[name]
        for key, default in [("type", "str"), ("required", False), ("default", None),
                             ("choices", None), ("elements", None)]:
            assert argument.get(key, default) == documented.get(key, default), (name, key, argument, documented)
    assert declared["check_mode"] is True


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("part", choices=["collection", "hosts"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--vpatcher")
    parser.add_argument("--checker")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (hosts)")
    arguments = parser.parse_args()
    if arguments.part == "collection":
        test_collection(arguments)
    else:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import fleet_hosts
        fleet_hosts.test_hosts(arguments)
