"""What the end-to-end scripts share: their outcomes (exit status 77 is a
skip for ctest) and waiting for a condition with a timeout."""
import subprocess
import time

SKIP = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def run_case(body, name="", on_failure=None, cleanup=None):
    """Runs one case, body(), prints how it went and returns the exit status
    ctest reads (0 passed, 1 failed, SKIP). on_failure() adds what shows why
    (a compositor's log); cleanup() runs whatever the outcome."""
    try:
        body()
    except Skip as e:
        print("SKIPPED: %s" % e)
        return SKIP
    except Failure as e:
        print("FAILED: %s" % e)
        if on_failure:
            on_failure()
        return 1
    finally:
        if cleanup:
            cleanup()
    print("passed: %s" % name if name else "passed")
    return 0


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for(pred, timeout, what, step=0.1):
    """pred()'s first true value, asked every step seconds; Failure once
    timeout seconds have gone by without one."""
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() > end:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(step)


def stop(proc, grace=10):
    """Ends a process that still runs: SIGTERM, then SIGKILL after grace
    seconds."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
