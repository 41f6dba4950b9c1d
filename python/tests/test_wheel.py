"""pip install --no-build-isolation, offline, from a copy of the checkout
builds a wheel that stands alone: installed into a throwaway virtual
environment (python3 -m venv --system-site-packages) it imports and drives
the simulated brick, with nothing of the build on its path."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import SOURCE_DIR


def copy_sources(checkout: Path) -> None:
    """The checkout's own files, as a user's copy has them: git's list where
    the sources are a git checkout, else the tree without build folders."""
    try:
        listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                                cwd=SOURCE_DIR, capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        shutil.copytree(SOURCE_DIR, checkout, symlinks=True,
                        ignore=lambda folder, names: [n for n in names if n == ".git" or n.startswith("build")])
        return
    for name in filter(None, listed.decode().split("\0")):
        source = SOURCE_DIR / name
        if source.is_file():
            (checkout / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, checkout / name, follow_symlinks=False)


def test_an_offline_wheel_installs_into_a_venv_and_imports(tmp_path: Path) -> None:
    checkout = tmp_path / "checkout"
    copy_sources(checkout)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "TARVIK_BRICKS")}
    env["PIP_NO_INDEX"] = "1"  # offline: nothing is fetched
    install = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", "install", "--no-build-isolation", "--no-deps",
                              str(checkout)], env=env, capture_output=True, text=True, timeout=1800)
    assert install.returncode == 0, install.stdout[-4000:] + install.stderr[-4000:]
    program = ("import tarvik\n"
               "print(tarvik.__file__)\n"
               "with tarvik.Brick.open(tarvik.Sim(), context=tarvik.Context(search_bluetooth=False)) as b:\n"
               "    print(b.battery_millivolts() > 0)\n")
    run = subprocess.run([str(venv / "bin" / "python"), "-c", program], env=env, cwd=tmp_path, capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    where, works = run.stdout.split()
    assert where.startswith(str(venv)) and works == "True"
    # The module carries libtarvik in itself.
    module = next(Path(where).parent.glob("_tarvik.*.so"))
    linked = subprocess.run(["ldd", str(module)], capture_output=True, text=True).stdout
    assert "libtarvik" not in linked
