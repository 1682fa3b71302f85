#!/usr/bin/env python3
"""Writes the three built-in order sounds into the folder given as the only argument.

register.wav  "Till-bop": a bright two-partial bell ping, then a short low "bop".
chime.wav     three rising notes, each decaying exponentially.
pop.wav       a short downward pitch sweep with a soft click.

Mono, 16-bit, 48 kHz, peaks at -3 dBFS, 5 ms fades at both ends. Everything is computed from
fixed numbers (noise comes from a fixed integer generator), so every run writes the same bytes.
"""

import math
import os
import struct
import sys
import wave

RATE = 48000
PEAK = 10 ** (-3 / 20)  # -3 dBFS
FADE = int(0.005 * RATE)


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix(into, sound, at):
    start = int(at * RATE)
    if len(into) < start + len(sound):
        into.extend([0.0] * (start + len(sound) - len(into)))
    for i, value in enumerate(sound):
        into[start + i] += value


def partial(freq, amp, decay, seconds, attack=0.002):
    out = []
    for i in range(int(seconds * RATE)):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-t / decay)
        out.append(amp * env * math.sin(2 * math.pi * freq * t))
    return out


def glide(start_freq, end_freq, sweep, decay, seconds, attack=0.003):
    """A sine whose pitch falls exponentially from start_freq to end_freq over `sweep` seconds."""
    out = []
    phase = 0.0
    ratio = end_freq / start_freq
    for i in range(int(seconds * RATE)):
        t = i / RATE
        freq = start_freq * ratio ** min(1.0, t / sweep)
        phase += 2 * math.pi * freq / RATE
        env = min(1.0, t / attack) * math.exp(-t / decay)
        out.append(env * math.sin(phase))
    return out


def noise_burst(seconds, decay, seed=0x2545F491):
    """Decaying white noise from a 32-bit linear congruential generator."""
    out = []
    state = seed
    for i in range(int(seconds * RATE)):
        state = (1664525 * state + 1013904223) & 0xFFFFFFFF
        value = (state >> 8) / float(1 << 23) - 1.0
        out.append(value * math.exp(-(i / RATE) / decay))
    return out


def register():
    ping = silence(0)
    base = 1975.5  # B6
    mix(ping, partial(base, 1.0, 0.16, 0.55), 0)
    mix(ping, partial(base * 2.76, 0.45, 0.06, 0.3), 0)  # the bell's bright, inharmonic partial
    bop = glide(240.0, 170.0, 0.09, 0.07, 0.32)
    mix(ping, [0.9 * v for v in bop], 0.17)
    return ping


def chime():
    out = silence(0)
    for index, freq in enumerate((1046.5, 1318.5, 1568.0)):  # C6, E6, G6
        note = partial(freq, 1.0, 0.22, 0.85)
        overtone = partial(freq * 2, 0.18, 0.08, 0.4)
        mix(note, overtone, 0)
        mix(out, note, index * 0.14)
    return out


def pop():
    out = glide(900.0, 180.0, 0.11, 0.05, 0.22, attack=0.001)
    mix(out, [0.12 * v for v in noise_burst(0.004, 0.001)], 0)
    return out


def finish(samples):
    faded = list(samples)
    for i in range(FADE):
        gain = i / FADE
        faded[i] *= gain
        faded[-1 - i] *= gain
    top = max(abs(v) for v in faded)
    return [v * PEAK / top for v in faded]


def write(path, samples):
    frames = b"".join(struct.pack("<h", max(-32768, min(32767, round(v * 32767)))) for v in samples)
    temporary = path + ".part"
    with wave.open(temporary, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sounds.py <folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in (("register", register), ("chime", chime), ("pop", pop)):
        samples = finish(make())
        assert len(samples) < 1.5 * RATE, name
        write(os.path.join(folder, name + ".wav"), samples)


if __name__ == "__main__":
    main()
