# SPDX-License-Identifier: GPL-3.0-or-later
"""Records the null sink's monitor and finds sounds in it by loudness of 20 ms frames."""

import array
import math
import os
import time

from ServiceProcess import ServiceProcess

RATE = 16000
FRAME_SAMPLES = RATE // 50  # 20 ms
FRAME_BYTES = FRAME_SAMPLES * 2
FRAME_SECONDS = FRAME_SAMPLES / RATE
# The null sink gives exact zeros for silence; anything spoken is far above this.
LOUD_RMS = 100.0


def frameLoudness(pcm):
    """RMS of every whole 20 ms frame of 16 kHz signed 16-bit mono little-endian PCM."""
    samples = array.array("h")
    whole = len(pcm) - len(pcm) % FRAME_BYTES
    samples.frombytes(pcm[:whole])
    if array.array("h", [1]).tobytes() != b"\x01\x00":
        samples.byteswap()
    out = []
    for i in range(0, len(samples), FRAME_SAMPLES):
        frame = samples[i:i + FRAME_SAMPLES]
        out.append(math.sqrt(sum(s * s for s in frame) / FRAME_SAMPLES))
    return out


class Utterance:
    """A stretch of sound: first and last loud frame, and how many frames were loud."""

    def __init__(self, first, last, loudFrames):
        self.first = first
        self.last = last
        self.loudFrames = loudFrames

    @property
    def loudSeconds(self):
        return self.loudFrames * FRAME_SECONDS

    @property
    def spanSeconds(self):
        return (self.last - self.first + 1) * FRAME_SECONDS

    def __repr__(self):
        return "Utterance(frames %d..%d, %.2f s loud, %.2f s span)" % (
            self.first, self.last, self.loudSeconds, self.spanSeconds)


def findUtterance(loudness, start=0, gapFrames=50):
    """The first run of sound at or after `start`, ending at a silence of `gapFrames` frames
    (or at the end of the data). None when nothing is loud."""
    first = None
    last = None
    count = 0
    for i in range(start, len(loudness)):
        if loudness[i] >= LOUD_RMS:
            if first is None:
                first = i
            elif i - last > gapFrames:
                break
            last = i
            count += 1
    if first is None:
        return None
    return Utterance(first, last, count)


class SoundRecorder:
    def __init__(self, env, logDir, path):
        self.path = path
        self.loudness = []
        self.process = ServiceProcess(
            "parecord",
            ["parecord", "--device=t.monitor", "--raw", "--format=s16le", "--rate=%d" % RATE,
             "--channels=1", "--latency-msec=20", path],
            env, logDir)

    def waitUntilRecording(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.process.running():
                raise AssertionError("parecord ended: " + self.process.stderr())
            if os.path.exists(self.path) and os.path.getsize(self.path) >= FRAME_BYTES * 5:
                return
            time.sleep(0.05)
        raise AssertionError("parecord wrote nothing within %.0f s: %s" % (timeout, self.process.stderr()))

    def refresh(self):
        with open(self.path, "rb") as f:
            f.seek(len(self.loudness) * FRAME_BYTES)
            data = f.read()
        self.loudness += frameLoudness(data)
        return self.loudness

    def mark(self):
        """The current position in the recording, in frames."""
        return len(self.refresh())

    def soundSince(self, mark):
        """Loud frames recorded since `mark`."""
        return sum(1 for v in self.refresh()[mark:] if v >= LOUD_RMS)

    def waitForUtterance(self, mark, timeout, silenceAfter=1.5):
        """Waits until a sound starts after `mark` and is followed by `silenceAfter` seconds
        of silence; gives the Utterance."""
        gap = int(silenceAfter / FRAME_SECONDS)
        deadline = time.monotonic() + timeout
        found = None
        while time.monotonic() < deadline:
            loud = self.refresh()
            found = findUtterance(loud, mark, gap)
            if found is not None and len(loud) - 1 - found.last >= gap:
                return found
            time.sleep(0.1)
        raise AssertionError("no complete sound after frame %d within %.0f s (heard so far: %r)"
                             % (mark, timeout, found))

    def stop(self):
        self.process.stop()
