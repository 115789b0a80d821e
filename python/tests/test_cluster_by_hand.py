"""karvelo.dask on a scheduler and workers started by hand, as docs/python.md shows."""

import contextlib
import os
import signal
import subprocess
import sys
import time

import pytest

import karvelo
from conftest import command_counts, headers

distributed = pytest.importorskip("distributed", reason="needs Debian's python3-distributed")
import dask  # noqa: E402
import karvelo.dask  # noqa: E402

DEADLINE_SECONDS = 60
# Debian's dask-worker runs /usr/bin/python3, which does not see the
# virtual environment's karvelo.
PLAIN_WORKER = "/usr/bin/dask-worker"


def start(command, folder):
    """A process of its own group, so that it ends with its children."""
    return subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def stop(process):
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(DEADLINE_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


@pytest.fixture
def cluster(tmp_path):
    """(client, function that starts workers) of a scheduler started by hand;
    the client is not the default one, so that other tests keep theirs."""
    scheduler_file = tmp_path / "scheduler.json"
    processes = [start([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                        "--no-dashboard", "--scheduler-file", str(scheduler_file)], tmp_path)]

    def start_workers(program, count):
        processes.append(start([*program, "--scheduler-file", str(scheduler_file), "--nworkers", str(count),
                                "--nthreads", "1", "--no-dashboard"], tmp_path))

    try:
        deadline = time.monotonic() + DEADLINE_SECONDS
        while not scheduler_file.exists():
            assert time.monotonic() < deadline and processes[0].poll() is None, "the scheduler did not start"
            time.sleep(0.05)
        with distributed.Client(scheduler_file=str(scheduler_file), set_as_default=False,
                                timeout=DEADLINE_SECONDS) as client:
            yield client, start_workers
    finally:
        for process in reversed(processes):
            stop(process)


def workers_of(client):
    return set(client.scheduler_info()["workers"])


def test_workers_started_with_the_documented_command_count_with_a_progress_bar(cluster, tokenize_command, capsys):
    client, start_workers = cluster
    start_workers([sys.executable, "-m", "distributed.cli.dask_worker"], 2)
    client.wait_for_workers(2, timeout=DEADLINE_SECONDS)
    paths = headers(400)
    with dask.config.set(scheduler=client), client.as_current():
        future = client.compute(karvelo.dask.count_files(paths, compute=False))
        distributed.progress(future)
        result = future.result()
    assert "100% Completed" in capsys.readouterr().out
    expected = command_counts(tokenize_command, paths)
    assert list(result["files"]) == [str(path) for path in paths] and result["errors"] == {}
    assert {name: counts["tokens"] for name, counts in result["files"].items()} == \
           {name: counts["tokens"] for name, counts in expected.items()}
    assert result["total"]["tokens"] == sum(counts["tokens"] for counts in expected.values())


@pytest.mark.skipif(not os.access(PLAIN_WORKER, os.X_OK), reason=f"needs {PLAIN_WORKER}")
def test_a_worker_that_cannot_import_karvelo_fails_the_call_at_once_naming_it(cluster):
    if subprocess.run(["/usr/bin/python3", "-c", "import karvelo"], capture_output=True).returncode == 0:
        pytest.skip("/usr/bin/python3 can import karvelo, so its dask-worker can too")
    client, start_workers = cluster
    start_workers([sys.executable, "-m", "distributed.cli.dask_worker"], 1)
    client.wait_for_workers(1, timeout=DEADLINE_SECONDS)
    good = workers_of(client)
    start_workers([PLAIN_WORKER], 1)
    client.wait_for_workers(2, timeout=DEADLINE_SECONDS)
    (bad,) = workers_of(client) - good
    paths = headers(20)
    with dask.config.set(scheduler=client):
        for call in (lambda: karvelo.dask.count_files(paths), lambda: karvelo.dask.tokenize_files(paths)):
            started = time.monotonic()
            with pytest.raises(RuntimeError) as raised:
                call()
            assert str(raised.value).startswith("karvelo cannot be imported on 1 of the cluster's workers")
            assert time.monotonic() - started < 10
            assert bad in str(raised.value) and "No module named 'karvelo'" in str(raised.value)
            assert "python -m distributed.cli.dask_worker" in str(raised.value)
            assert not any(worker in str(raised.value) for worker in good)
