#!/usr/bin/env bash
# Writes the default metronome sounds beside the executable: met2.wav (first
# beat of a measure: higher, louder) and met1.wav (the other beats). Short
# struck clicks, synthesised the same way on every run.
set -euo pipefail
out=${1:-$(dirname "$0")/beside}
python3 - "$out" <<'PY'
import math, struct, sys, wave
out = sys.argv[1]
rate = 44100
def click(path, partials, decay, peak, ms):
    n = rate * ms // 1000
    attack = rate // 2000
    fade = rate * 2 // 1000
    raw = []
    for i in range(n):
        t = i / rate
        env = min(1.0, i / attack) * math.exp(-t / decay)
        if n - i < fade:
            env *= (n - i) / fade
        raw.append(env * sum(a * math.sin(2 * math.pi * f * t) for f, a in partials))
    top = max(abs(v) for v in raw)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(round(v / top * peak * 32767))) for v in raw))
click(out + "/met2.wav", [(1600, 1.0), (2650, 0.5), (4100, 0.25)], 0.008, 0.9, 50)
click(out + "/met1.wav", [(1000, 1.0), (1650, 0.4)], 0.006, 0.45, 40)
PY
