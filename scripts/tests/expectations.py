"""The checks of the scripts' own tests: each says ok or FAIL with what it checked, and the
test ends with the count and an exit code that fails it when any check failed."""
import sys

failures = 0
checks = 0


def expect(condition, what):
    global failures, checks
    checks += 1
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures += 1


def finish():
    print(f"{checks - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)
