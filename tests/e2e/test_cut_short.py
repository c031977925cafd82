"""Installs cut short, as a kill or a stopped machine cuts them: in the
middle of the downloads (the whole prefix stopped under the installer), and
just after the shortcuts, the registry step and the uninstaller's copy (the
installer's own run ended there by ks_cut_install). The second version adds
a folder and a file, so that an upgrade has work of its own to leave. Both ways on leave
nothing: a rerun and then the uninstall, or the uninstaller that Windows
lists. A fresh install is listed only once it is complete, so after its cut
there is no listed uninstaller."""
import subprocess

import pytest

from conftest import WINE, tool, win_path
from installation import (UNINSTALL_KEY, app, assert_nothing_left, host_path, installer, publish_sample, reg_value,
                          run_installer, temporary_copies, uninstall, wait_until)
from sample_payload import sample_tree
from ui import run_program

CUT_CODE = 77
# What the second version adds.
ADDED = {"Bin/Novo/novo.dll": b"MZ novo"}


def arguments(server, dir_):
    return ["/VERYSILENT", "/NOUPDATE", "/URL=" + server.url("/($name)"), "/DIR=" + dir_,
            "/TASKS=associate,addtopath"]


def cut_short(wine, server, tmp_path, dir_, upgrade, point):
    """The install cut short at the point: a fresh one, or the second
    version's over the whole first one."""
    server.clear()
    publish_sample(server, tmp_path, "1")
    args = arguments(server, dir_)
    if upgrade:
        assert run_installer(wine, installer(), *args) == 0
        publish_sample(server, tmp_path, "2", extra=ADDED)
    if point != "downloads":
        assert run_program(wine, tool("ks_cut_install"), point, win_path(installer()), *args, timeout=180)[0] \
            == CUT_CODE
        return
    # A file that both versions download waits for the release; the others
    # arrive meanwhile, and then everything of the prefix ends at once.
    server.always("/Bin/Dax.exe", "hold")
    run = subprocess.Popen([WINE, str(installer()), *args], env=wine.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert server.holding.wait(120)
    finally:
        wine.restart()
        run.wait(timeout=60)
        server.clear()


def listed_uninstaller(wine):
    """The uninstaller that the program's Uninstall key names, or None."""
    command = reg_value(wine, UNINSTALL_KEY, "UninstallString")
    return None if command is None else host_path(wine, command.strip('"'))


@pytest.mark.parametrize("upgrade", [False, True], ids=["fresh", "upgrade"])
@pytest.mark.parametrize("point", ["downloads", "shortcuts-made", "registry-written", "uninstaller"])
def test_a_run_cut_short_is_removed_by_a_rerun_and_by_its_listed_uninstaller(wine, server, tmp_path, app, point,
                                                                             upgrade):
    dir_ = "C:\\ks-e2e\\" + tmp_path.name
    expected = sample_tree(tmp_path / "expected", "2" if upgrade else "1") | (ADDED if upgrade else {})

    # A rerun, then the uninstall.
    cut_short(wine, server, tmp_path, dir_, upgrade, point)
    if not upgrade:
        assert listed_uninstaller(wine) is None
    assert run_installer(wine, installer(), *arguments(server, dir_)) == 0
    for name, data in expected.items():
        assert (app / name).read_bytes() == data, name
    assert not list(app.rglob("*.ksetup.tmp"))
    assert uninstall(wine, app) == 0
    assert_nothing_left(wine, dir_)

    # The uninstaller that Windows lists, on the state the cut left.
    if upgrade:
        cut_short(wine, server, tmp_path, dir_, upgrade, point)
        listed = listed_uninstaller(wine)
        assert listed == app / "unins000.exe"
        assert run_installer(wine, listed, "/VERYSILENT") == 0
        assert wait_until(lambda: not app.exists() and not temporary_copies(wine)), list(app.rglob("*"))
        assert_nothing_left(wine, dir_)
