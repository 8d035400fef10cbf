"""The isolated evaluator under green threads: gevent and eventlet patch the
host, each in a process of its own (the patching can't be undone), and
gunicorn's gevent workers serve evaluations over HTTP on the loopback.
A caller holds its slot and its socket until it lets go, however long its
greenlet waits on the event loop; a pool made before the patching waits
through the loop from then on.

No test reads a clock but as a hang guard, far above the time expected.
"""

from __future__ import annotations

import http.client
import importlib.util
import json
import re
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

from test_sandbox_isolated_server import HANG_GUARD

# The calls of every host below: `who` and a sum that takes a tenth of a
# second or more for the slow ones (k of 2500 and more: a caller waits for
# their slots that long), a millisecond for the others.
CALLS = """
    import json
    from zarvo_core import sandbox

    POLICY = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
    SUM = "(who, sum(1 for x in range(k) for y in range(k)))"


    def call(pool, who, k, finished=None):
        try:
            answer = pool.evaluate(SUM, {"who": who, "k": k})
        except Exception as error:
            answer = repr(error)
        if finished is not None:
            finished.append(who)
        return answer


    def answered(answers):
        return [answer == (n, (2500 if n % 20 == 0 else 1) ** 2) for n, answer in enumerate(answers)].count(True)
"""

GEVENT_HOST = CALLS + """
    # Made before the patching: its waits go to gevent's loop from then on.
    early = sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=60)

    from gevent import monkey
    monkey.patch_all()
    import gevent

    report = {}
    with sandbox.IsolatedSandbox(POLICY, workers=1, time_limit=60) as pool:
        jobs = [gevent.spawn(call, pool, "slow", 3000), gevent.spawn(call, pool, "fast", 1)]
        gevent.joinall(jobs)
        report["one worker"] = [job.value for job in jobs]
    for bound in (None, 1):
        with sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=60, max_evaluations=bound) as pool:
            jobs = [gevent.spawn(call, pool, n, 2500 if n % 20 == 0 else 1) for n in range(100)]
            gevent.joinall(jobs)
            report[f"100 greenlets, max_evaluations {bound}"] = answered([job.value for job in jobs])
    # The fast call ends first (the slow one takes half a second or more):
    # the slow one's wait lets the loop run it.
    finished = []
    jobs = [gevent.spawn(call, early, "slow", 5000, finished), gevent.spawn(call, early, "fast", 1, finished)]
    gevent.joinall(jobs)
    report["made before"] = finished
    # Calls from gevent's threads, beside greenlets.
    threads = gevent.get_hub().threadpool
    jobs = [threads.spawn(call, early, n, 2500 if n % 2 else 1) for n in range(4)]
    jobs += [gevent.spawn(call, early, n, 2500 if n % 2 else 1) for n in range(4, 8)]
    gevent.joinall(jobs)
    report["threads and greenlets"] = [job.get() == (n, (2500 if n % 2 else 1) ** 2) for n, job in enumerate(jobs)]
    # A greenlet killed while it waits for its reply lets go of its worker,
    # which the next call stops before it takes the slot.
    with sandbox.IsolatedSandbox(POLICY, workers=1, time_limit=60) as pool:
        slow = gevent.spawn(call, pool, "killed", 3000)
        while not pool._processes.workers or all(worker.idle for worker in pool._processes.workers):
            gevent.sleep(0.001)
        slow.kill()
        report["after a kill"] = [call(pool, "next", 1), type(slow.value).__name__, len(pool._processes.workers)]
    early.close()
    print(json.dumps(report))
"""

EVENTLET_HOST = CALLS + """
    early = sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=60, max_evaluations=1)

    import eventlet
    eventlet.monkey_patch()
    import select

    report = {"poll kept": hasattr(select, "poll")}
    for bound in (None, 1):
        with sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=60, max_evaluations=bound) as pool:
            green = eventlet.GreenPool(100)
            answers = list(green.imap(lambda n: call(pool, n, 2500 if n % 20 == 0 else 1), range(100)))
            report[f"100 green threads, max_evaluations {bound}"] = answered(answers)
    finished = []
    green = eventlet.GreenPool(2)
    green.spawn(call, early, "slow", 5000, finished)
    green.spawn(call, early, "fast", 1, finished)
    green.waitall()
    green = eventlet.GreenPool(100)
    answers = list(green.imap(lambda n: call(early, n, 2500 if n % 20 == 0 else 1), range(100)))
    report["made before"] = [finished, answered(answers)]
    early.close()
    print(json.dumps(report))
"""


def _installed(name):
    if importlib.util.find_spec(name) is None:
        pytest.skip(f"{name} is not installed (scripts/install-deps test)")


def _host(script):
    """What a host running `script` printed last, as JSON; it must end well."""
    run = subprocess.run([sys.executable, "-W", "ignore", "-c", textwrap.dedent(script)], capture_output=True,
                         text=True, timeout=4 * HANG_GUARD)
    assert run.returncode == 0, run.stderr[-3000:]
    return json.loads(run.stdout.splitlines()[-1])


def test_greenlets_under_gevent_keep_their_slots_and_the_host_lives():
    _installed("gevent")
    assert _host(GEVENT_HOST) == {
        "one worker": [["slow", 9_000_000], ["fast", 1]],
        "100 greenlets, max_evaluations None": 100,
        "100 greenlets, max_evaluations 1": 100,
        "made before": ["fast", "slow"],
        "threads and greenlets": [True] * 8,
        "after a kill": [["next", 1], "GreenletExit", 1],
    }


def test_green_threads_under_eventlet_have_a_pool_made_before_or_after_the_patching():
    _installed("eventlet")
    assert _host(EVENTLET_HOST) == {
        "poll kept": False,
        "100 green threads, max_evaluations None": 100,
        "100 green threads, max_evaluations 1": 100,
        "made before": [["fast", "slow"], 100],
    }


# A gunicorn application whose pool is made in each gevent worker, once
# gevent has patched it.
APPLICATION = CALLS + """
    POOL = sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=60, max_evaluations=MAX_EVALUATIONS)


    def application(environ, start_response):
        if environ["QUERY_STRING"] == "kill":  # the server dies (an operator, the OOM killer)
            import os, signal
            os.kill(POOL._processes.server.process.pid, signal.SIGKILL)
            start_response("200 OK", [("Content-Type", "application/json")])
            return [b'"killed"']
        n = int(environ["QUERY_STRING"])
        answer = call(POOL, n, 2500 if n % 20 == 0 else 1)
        start_response("200 OK", [("Content-Type", "application/json")])
        return [json.dumps(answer).encode()]
"""


@pytest.mark.parametrize("preload", [False, True])
def test_gunicorn_s_gevent_worker_answers_every_caller(tmp_path, preload):
    """Eight callers, ten requests each, on one gevent worker whose pool
    starts a worker for each evaluation: every answer its own, and the
    gunicorn worker that booted serves to the end. With `--preload` the pool
    is made in the arbiter, before gevent patches the worker, and its server
    is killed twice meanwhile: a call fails as a crash at most, and the
    loop never stalls long enough for the arbiter to kill the worker."""
    _installed("gevent")
    _installed("gunicorn")
    (tmp_path / "evaluating.py").write_text(
        textwrap.dedent(APPLICATION).replace("MAX_EVALUATIONS", "1"))
    server = subprocess.Popen(
        [sys.executable, "-m", "gunicorn", "-k", "gevent", "-w", "1", "-b", "127.0.0.1:0", "--chdir", str(tmp_path),
         "--graceful-timeout", "5", "--timeout", "10", *(["--preload"] if preload else []), "evaluating:application"],
        stderr=subprocess.PIPE, text=True)
    log = []
    try:
        port = None
        for line in server.stderr:
            log.append(line)
            found = re.search(r"Listening at: http://127\.0\.0\.1:(\d+)", line)
            if found:
                port = int(found.group(1))
            if "Booting worker" in line:
                break
        assert port is not None, log
        answers = {}

        def caller(first):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=HANG_GUARD)
            for n in range(first, first + 10):
                if preload and first == 0 and n in (3, 6):
                    connection.request("GET", "/?kill")
                    assert json.loads(connection.getresponse().read()) == "killed"
                connection.request("GET", f"/?{n}")
                answers[n] = json.loads(connection.getresponse().read())
            connection.close()

        callers = [threading.Thread(target=caller, args=(first,)) for first in range(0, 80, 10)]
        for thread in callers:
            thread.start()
        for thread in callers:
            thread.join(4 * HANG_GUARD)
        assert sorted(answers) == list(range(80))
        crashed = "WorkerFailure('the worker"  # a call in flight when the server died: its worker died with it
        assert [n for n, answer in answers.items()
                if answer != [n, (2500 if n % 20 == 0 else 1) ** 2] and not str(answer).startswith(crashed)] == []
    finally:
        server.send_signal(signal.SIGTERM)
        _, rest = server.communicate(timeout=HANG_GUARD)
        log.append(rest)
    text = "".join(log)
    assert text.count("Booting worker") == 1 and "exited" not in text.replace("Worker exiting", ""), text
    assert server.returncode == 0, text

