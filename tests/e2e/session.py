"""Starts and stops the Wine session the end-to-end scenarios share.

    python3 session.py start    boot/configure the prefix if needed, start Xvfb and a
                                persistent wineserver, write VLM_E2E_DIR/session.json
    python3 session.py stop     end them and remove the session file
    python3 session.py status   print the session file and whether it is live

`start` returns once everything is up and leaves Xvfb and wineserver running
detached (own sessions, output in VLM_E2E_DIR/logs). A session file left by a
run that ended without `stop` is cleaned up first: `start` always begins anew.
"""

import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402


def start(layout):
    old = harness.read_session_file(layout)
    if old is not None:
        state = "live" if harness.session_live(old) else "stale"
        print(f"session: ending the {state} session of {layout.session_file}")
        harness.stop_session(layout, old)
        layout.session_file.unlink(missing_ok=True)
    t0 = time.monotonic()
    facts = harness.start_session(layout)
    layout.session_file.write_text(json.dumps(facts, indent=1) + "\n")
    boot = f", prefix prepared in {facts['prefix_seconds']} s" if facts["prefix_seconds"] >= 1 else ""
    print(f"session: {facts['display']} (Xvfb pid {facts['xvfb_pid']}), prefix {facts['prefix']}, "
          f"up in {time.monotonic() - t0:.1f} s{boot}")
    return 0


def stop(layout):
    facts = harness.read_session_file(layout)
    if facts is None:
        print("session: no session file; nothing to stop")
        return 0
    harness.stop_session(layout, facts)
    layout.session_file.unlink(missing_ok=True)
    print(f"session: stopped {facts.get('display')}")
    return 0


def status(layout):
    facts = harness.read_session_file(layout)
    if facts is None:
        print("session: none")
        return 1
    live = harness.session_live(facts)
    print(json.dumps(dict(facts, live=live), indent=1))
    return 0 if live else 1


def main(argv):
    commands = {"start": start, "stop": stop, "status": status}
    if len(argv) != 2 or argv[1] not in commands:
        print(f"usage: {argv[0]} start|stop|status", file=sys.stderr)
        return 2
    return commands[argv[1]](harness.Layout())


if __name__ == "__main__":
    sys.exit(main(sys.argv))
