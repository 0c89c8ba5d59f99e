# SPDX-License-Identifier: GPL-3.0-or-later
"""A saved WAV file read field by field, exactly as its 44-byte header lays it out."""

import struct

HEADER_SIZE = 44


class WavFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.image = f.read()
        if len(self.image) < HEADER_SIZE:
            raise AssertionError("%s holds %d bytes, less than a header" % (path, len(self.image)))
        h = self.image
        self.chunkId = h[0:4]
        self.riffSize = struct.unpack_from("<I", h, 4)[0]
        self.format = h[8:12]
        self.fmtId = h[12:16]
        self.fmtSize = struct.unpack_from("<I", h, 16)[0]
        self.formatTag = struct.unpack_from("<H", h, 20)[0]
        self.channels = struct.unpack_from("<H", h, 22)[0]
        self.sampleRate = struct.unpack_from("<I", h, 24)[0]
        self.byteRate = struct.unpack_from("<I", h, 28)[0]
        self.blockAlign = struct.unpack_from("<H", h, 32)[0]
        self.bitsPerSample = struct.unpack_from("<H", h, 34)[0]
        self.dataId = h[36:40]
        self.dataSize = struct.unpack_from("<I", h, 40)[0]
        self.audio = h[HEADER_SIZE:]

    def fields(self):
        return {
            "chunkId": self.chunkId, "riffSize": self.riffSize, "format": self.format,
            "fmtId": self.fmtId, "fmtSize": self.fmtSize, "formatTag": self.formatTag,
            "channels": self.channels, "sampleRate": self.sampleRate, "byteRate": self.byteRate,
            "blockAlign": self.blockAlign, "bitsPerSample": self.bitsPerSample,
            "dataId": self.dataId, "dataSize": self.dataSize,
        }
