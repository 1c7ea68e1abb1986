"""The runtime's MP3 decoder (the system's audio compression manager, under
Wine its MP3 codec) on a tone the MP3 encoder made here: the rate, channels,
length, frequency and level come out as the native decoder gives them."""

import math
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave
from pathlib import Path

from harness import Session


def write_tone(path, rate, hz, seconds, amplitude):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(amplitude * math.sin(2 * math.pi * hz * i / rate)))
                               for i in range(int(rate * seconds))))


@unittest.skipIf(shutil.which("lame") is None, "the MP3 encoder (lame) is not installed")
class SoundDecoderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session.get()

    def test_acm_decodes_mp3_tones_at_every_rate(self):
        probe = self.s.win_build("tests/sound_probe.exe")
        self.assertTrue(probe.exists(), f"{probe}: build the win tree (target sound_probe)")
        for rate in (11025, 22050, 44100):
            with self.subTest(rate=rate), tempfile.TemporaryDirectory(dir=self.s.layout.e2e) as tmp:
                wav, mp3 = Path(tmp) / "tone.wav", Path(tmp) / "tone.mp3"
                write_tone(wav, rate, 700, 1.0, 16384)
                subprocess.run(["lame", "--quiet", "-b", "64", str(wav), str(mp3)], check=True)
                result = self.s.run(probe, str(mp3), timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                got_rate, channels, frames, hz, rms = (float(v) for v in result.stdout.split())
                self.assertEqual((got_rate, channels), (rate, 1))
                self.assertAlmostEqual(frames / rate, 1.0, delta=0.03)
                self.assertAlmostEqual(hz, 700, delta=15)
                self.assertAlmostEqual(rms, 16384 / math.sqrt(2), delta=1200)


if __name__ == "__main__":
    unittest.main()
