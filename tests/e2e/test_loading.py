"""What a packed program's movie loads: variables and XML files next to the
program, a shared object that outlives the program, and getURL schemes the
player leaves alone."""
import time
import unittest

from scenario import PackedMovieCase, assemble

# trace(lv.greeting); lv = new LoadVars(); lv.onLoad = ...; lv.load("vars.txt");
# xml = new XML(); xml.ignoreWhite = true; xml.onLoad = ...; xml.load("data/level.xml");
# a file that is not there reports failure.
LOAD_MOVIE = r"""
version 8
actions {
  function varsLoaded(ok) {
    push "vars ", "ok"
    getvariable
    add2
    push " ", "this"
    getvariable
    push "greeting"
    getmember
    add2
    add2
    trace
  }
  function xmlLoaded(ok) {
    push "xml ", "ok"
    getvariable
    add2
    push " ", "this"
    getvariable
    push "firstChild"
    getmember
    push "attributes"
    getmember
    push "name"
    getmember
    add2
    add2
    trace
  }
  push "lv", 0, "LoadVars"
  newobject
  setvariable
  push "lv"
  getvariable
  push "onLoad", "varsLoaded"
  getvariable
  setmember
  push "vars.txt", 1, "lv"
  getvariable
  push "load"
  callmethod
  pop
  push "xml", 0, "XML"
  newobject
  setvariable
  push "xml"
  getvariable
  push "onLoad", "xmlLoaded"
  getvariable
  setmember
  push "data/level.xml", 1, "xml"
  getvariable
  push "load"
  callmethod
  pop
  push "gone", 0, "LoadVars"
  newobject
  setvariable
  push "gone"
  getvariable
  push "onLoad", "varsLoaded"
  getvariable
  setmember
  push "missing.txt", 1, "gone"
  getvariable
  push "load"
  callmethod
  pop
  trace "asked"
}
showframe
actions {
  stop
}
showframe
"""

# so = SharedObject.getLocal("e2e_store"); trace("runs " + so.data.runs);
# so.data.runs = (so.data.runs | 0) + 1; trace("flushed " + so.flush());
STORE_MOVIE = r"""
version 8
actions {
  push "so", "e2e_store", 1, "SharedObject"
  getvariable
  push "getLocal"
  callmethod
  setvariable
  push "runs ", "so"
  getvariable
  push "data"
  getmember
  push "runs"
  getmember
  add2
  trace
  push "so"
  getvariable
  push "data"
  getmember
  push "runs", "so"
  getvariable
  push "data"
  getmember
  push "runs"
  getmember
  push 0
  bitor
  push 1
  add2
  setmember
  push "flushed ", 0, "so"
  getvariable
  push "flush"
  callmethod
  add2
  trace
  stop
}
showframe
"""

# javascript: and unknown schemes are not handed to the shell.
URL_MOVIE = r"""
actions {
  geturl "javascript:alert('x')", "_self"
  geturl "ftp://example.com/file", ""
  trace "after"
  stop
}
showframe
"""


class Loading(PackedMovieCase):
    def test_variables_and_xml_next_to_the_program(self):
        def make(d):
            (d / "vars.txt").write_text("greeting=hello%20from%20a%20file&n=1", encoding="ascii")
            (d / "data").mkdir(exist_ok=True)
            (d / "data" / "level.xml").write_text('<level name="first"><item/></level>', encoding="ascii")
            return assemble(self.s, d / "loads.swf", LOAD_MOVIE)

        _, log = self.launch("loads", movie_path=make)
        log.wait_for(lambda l: len(l.traces()) >= 4, what="the three loads")
        traces = log.traces()
        self.assertEqual(traces[0], "asked", "loads arrive after the script that asked")
        self.assertEqual(sorted(traces[1:4]),
                         ["vars false undefined", "vars true hello from a file", "xml true first"])

    def store_files(self, program):
        users = self.s.prefix / "drive_c" / "users"
        return list(users.glob(f"*/AppData/Roaming/{program}/e2e_store.sol"))

    def test_a_shared_object_survives_the_next_run(self):
        for old in self.store_files("store"):
            old.unlink()
        _, log = self.launch("store", movie_path=lambda d: assemble(self.s, d / "store.swf", STORE_MOVIE))
        log.wait_for(lambda l: len(l.traces()) >= 2, what="the first run's store")
        self.assertEqual(log.traces(), ["runs undefined", "flushed true"])
        stores = self.store_files("store")
        self.assertEqual(len(stores), 1, "the store is under the user's application data, named after the program")
        self.assertEqual(stores[0].read_bytes()[:2], b"\x00\xbf")
        self.assertEqual(list(stores[0].parent.glob("*.tmp")), [], "no temporary file is left")
        self.tearDown()

        _, log = self.launch("store", movie_path=lambda d: assemble(self.s, d / "store.swf", STORE_MOVIE))
        log.wait_for(lambda l: len(l.traces()) >= 2, what="the second run's store")
        self.assertEqual(log.traces(), ["runs 1", "flushed true"])

    def test_script_and_unknown_urls_are_not_opened(self):
        _, log = self.launch("urls", movie_path=lambda d: assemble(self.s, d / "urls.swf", URL_MOVIE))
        log.wait_for(lambda l: "after" in l.traces(), what="the movie's trace")
        time.sleep(0.3)
        self.assertEqual([f for _, kind, f in log.entries() if kind == "url"], [])


if __name__ == "__main__":
    unittest.main()
