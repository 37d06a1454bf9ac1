// SPDX-License-Identifier: MIT
// A small PNG reader for the page test: the native program's indexed frames and
// Chromium's screenshots (8-bit indexed, grey, RGB or RGBA, not interlaced).
"use strict";

const zlib = require("zlib");

const Signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const ChannelsOfColourType = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function Paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) {
    return a;
  }
  return pb <= pc ? b : c;
}

// { width, height, channels, colourType, data (unfiltered samples), palette (RGB triples) }
function DecodePng(bytes) {
  if (!bytes.subarray(0, 8).equals(Signature)) {
    throw new Error("not a PNG");
  }
  let at = 8;
  let header = null;
  let palette = null;
  const compressed = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        bitDepth: body[8],
        colourType: body[9],
        interlace: body[12],
      };
    } else if (type === "PLTE") {
      palette = Buffer.from(body);
    } else if (type === "IDAT") {
      compressed.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header || header.bitDepth !== 8 || header.interlace !== 0) {
    throw new Error("only 8-bit, non-interlaced PNGs are read here");
  }
  const channels = ChannelsOfColourType[header.colourType];
  const stride = header.width * channels;
  const raw = zlib.inflateSync(Buffer.concat(compressed));
  const data = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? data[y * stride + x - channels] : 0;
      const up = y > 0 ? data[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? data[(y - 1) * stride + x - channels] : 0;
      const predictors = [0, left, up, (left + up) >> 1, Paeth(left, up, upLeft)];
      data[y * stride + x] = (line[x] + predictors[filter]) & 0xff;
    }
  }
  return { width: header.width, height: header.height, channels, colourType: header.colourType, data, palette };
}

module.exports = { DecodePng };
