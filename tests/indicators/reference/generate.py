#!/usr/bin/env python3
"""Reference values for the indicator engine, written from the indicator definitions in plain
loops (every window scanned afresh, no shared state with the C++ engine).

Writes tests/fixtures/indicators/reference.json: candle sets, the requests run over each set and
the expected results in the engine's answer shape. Run from anywhere:
    python3 tests/indicators/reference/generate.py
"""
import json
import math
import os

NAN = float("nan")
INF = float("inf")
UP = "#f23645"
DOWN = "#089981"

LINE_PALETTE = ["#f59e0b", "#2962ff", "#a855f7", "#ec4899", "#10b981",
                "#06b6d4", "#f97316", "#ef4444", "#38bdf8", "#eab308"]
ALT_LINE_PALETTE = ["#06b6d4", "#f97316", "#8b5cf6", "#f59e0b", "#2962ff",
                    "#ec4899", "#10b981", "#ef4444", "#38bdf8", "#eab308"]


def isnan(x):
    return x != x


def finite(x):
    return not (isnan(x) or x == INF or x == -INF)


def round_half_away(x):
    a = abs(x)
    f = math.floor(a)
    if a - f >= 0.5:
        f += 1
    return math.copysign(f, x)


def round4(x):
    return round_half_away(x * 10000.0) / 10000.0


# ---------------------------------------------------------------- parameters

def int_param(params, name, default):
    if name not in params:
        return default
    v = params[name]
    if isnan(v):
        return 1
    r = round_half_away(v)
    if r < 1:
        r = 1
    return int(r)


def float_param(params, name, default):
    return params[name] if name in params else default


def line_color_param(params, n):
    key = "c" + str(n)
    if key not in params:
        return None
    v = params[key]
    if not finite(v) or v < 0 or v > 16777215:
        return None
    r = int(round_half_away(v)) & 0xFFFFFF
    return "#%06x" % r


def extract_ma_lines(params, fallback, default):
    pairs = []
    for name in params:  # the engine's parameter map is ordered by name
        if len(name) >= 2 and name[0] == "p" and name[1:].isdigit() and name[1:].isascii():
            n = int(name[1:])
            if n == 0:
                continue
            v = params[name]
            p = round_half_away(v) if not isnan(v) else 0
            if p < 0:
                p = 0
            pairs.append((n, int(p)))
    lines = []
    if pairs:
        pairs.sort(key=lambda t: t[0])
        for n, p in pairs:
            if p == 0:
                continue
            vk = "v" + str(n)
            if vk in params and params[vk] < 0.5:
                continue
            lines.append((n - 1, p, line_color_param(params, n)))
        return lines
    period = default
    if fallback is not None and fallback in params:
        p = round_half_away(params[fallback])
        period = int(p) if p > 0 else 0
    if period == 0:
        return lines
    if "v1" in params and not (params["v1"] >= 0.5):
        return lines
    lines.append((0, period, line_color_param(params, 1)))
    return lines


# ---------------------------------------------------------------- primitives (plain loops)

def sma(values, n):
    N = len(values)
    out = [NAN] * N
    if n < 1 or n > N:
        return out
    total = 0.0
    missing = 0
    for i in range(N):
        if isnan(values[i]):
            missing += 1
        else:
            total += values[i]
        if i >= n:
            if isnan(values[i - n]):
                missing -= 1
            else:
                total -= values[i - n]
        if i >= n - 1 and missing == 0:
            out[i] = total / n
    return out


def ema(values, n):
    N = len(values)
    out = [NAN] * N
    if n == 0:
        return out
    alpha = 2 / (n + 1)
    state = NAN
    for i in range(N):
        v = values[i]
        if isnan(v):
            continue
        if isnan(state):
            state = v
        else:
            state = (1 - alpha) * state + alpha * v
        out[i] = state
    return out


def rma(values, n):
    N = len(values)
    out = [NAN] * N
    if n < 1 or n > N:
        return out
    count = 0
    total = 0.0
    state = NAN
    for i in range(N):
        v = values[i]
        if isnan(v):
            continue
        if count < n:
            total += v
            count += 1
            if count == n:
                state = total / n
                out[i] = state
        else:
            state = state * (1 - 1 / n) + v * (1 / n)
            out[i] = state
    return out


def wma(values, n):
    N = len(values)
    out = [NAN] * N
    if n < 1 or n > N:
        return out
    div = n * (n + 1) // 2
    for i in range(n - 1, N):
        window = values[i - n + 1:i + 1]
        if any(isnan(x) for x in window):
            continue
        s = 0.0
        for k in range(n):
            s += (k + 1) * window[k]
        out[i] = s / div
    return out


def stdev(values, n):
    N = len(values)
    out = [NAN] * N
    if n < 1 or n > N:
        return out
    for i in range(n - 1, N):
        window = values[i - n + 1:i + 1]
        if any(isnan(x) for x in window):
            continue
        s = 0.0
        for x in window:
            s += x
        mean = s / n
        sq = 0.0
        for x in window:
            sq += (x - mean) * (x - mean)
        out[i] = math.sqrt(sq / n)
    return out


def nanmax(values):
    best = -INF
    for v in values:
        if not isnan(v) and v > best:
            best = v
    return best


def nanmin(values):
    best = INF
    for v in values:
        if not isnan(v) and v < best:
            best = v
    return best


def true_range(C):
    out = []
    for i, c in enumerate(C):
        if i == 0:
            out.append(c["high"] - c["low"])
        else:
            p = C[i - 1]["close"]
            terms = [c["high"] - c["low"], abs(c["high"] - p), abs(c["low"] - p)]
            out.append(nanmax(terms))
    return out


def atr(C, n):
    return rma(true_range(C), n)


def rsi(values, n):
    N = len(values)
    out = [NAN] * N
    if n < 1 or n >= N:
        return out
    gains = []
    losses = []
    for i in range(1, N):
        d = values[i] - values[i - 1]
        if d > 0:
            gains.append(d)
            losses.append(0.0)
        else:
            gains.append(0.0)
            losses.append(-d)
    ag = rma(gains, n)
    al = rma(losses, n)
    for i in range(1, N):
        g = ag[i - 1]
        l = al[i - 1]
        if isnan(g) or isnan(l):
            continue
        if l != 0:
            out[i] = 100 - 100 / (g / l + 1)
        else:
            out[i] = 100.0 if g > 0 else 50.0
    return out


def highest_high_index(run):
    best = 0
    for i in range(len(run)):
        if run[i]["high"] >= run[best]["high"]:
            best = i
    return best


def lowest_low_index(run):
    best = 0
    for i in range(len(run)):
        if run[i]["low"] < run[best]["low"]:
            best = i
    return best


def window_midline(highs, lows, n):
    N = len(highs)
    out = [NAN] * N
    if n < 1 or n > N:
        return out
    for i in range(n - 1, N):
        out[i] = (nanmax(highs[i - n + 1:i + 1]) + nanmin(lows[i - n + 1:i + 1])) * 0.5
    return out


def typical(C):
    return [(c["high"] + c["low"] + c["close"]) / 3 for c in C]


def median(C):
    return [(c["high"] + c["low"]) * 0.5 for c in C]


def log_price(values):
    return [math.log(1e-9) if isnan(v) or v <= 1e-9 else math.log(v) for v in values]


# ---------------------------------------------------------------- series building

def points(C, values):
    out = []
    for i in range(min(len(C), len(values))):
        if finite(values[i]):
            out.append({"time": C[i]["time"], "value": round4(values[i])})
    return out


def series(label, color, width, data, style="line"):
    return {"label": label, "color": color, "style": style, "line_width": width, "data": data}


def closes(C):
    return [c["close"] for c in C]


# ---------------------------------------------------------------- moving averages

def vwma(C, p):
    N = len(C)
    out = [NAN] * N
    for i in range(p - 1, N):
        if p > N:
            break
        num = 0.0
        den = 0.0
        for k in range(i - p + 1, i + 1):
            w = max(C[k]["volume"], 1.0)
            num += w * C[k]["close"]
            den += w
        out[i] = num / den
    return out


def alma(C, n, params):
    N = len(C)
    out = [NAN] * N
    offset = float_param(params, "offset", 0.85)
    sigma = max(params["sigma"], 0.1) if "sigma" in params else 6.0
    m = offset * (n - 1)
    s = n / sigma
    w = [math.exp(-((k - m) ** 2) / (2 * s * s)) for k in range(n)]
    W = 0.0
    for x in w:
        W += x
    c = closes(C)
    for i in range(n - 1, N):
        acc = 0.0
        for k in range(n):
            acc += c[i - n + 1 + k] * w[k]
        out[i] = acc / W
    return out


def kama(C, n, params):
    N = len(C)
    out = [NAN] * N
    fast = int_param(params, "fast", 2)
    slow = int_param(params, "slow", 30)
    slow = max(slow, fast + 1)
    fsc = 2 / (fast + 1)
    ssc = 2 / (slow + 1)
    if not n < N:
        return out
    c = closes(C)
    out[n] = c[n]
    for t in range(n + 1, N):
        change = abs(c[t] - c[t - n])
        vol = 0.0
        for k in range(t - n + 1, t + 1):
            vol += abs(c[k] - c[k - 1])
        er = change / vol if vol > 1e-12 else 0.0
        sc = er * (fsc - ssc) + ssc
        out[t] = (c[t] - out[t - 1]) * (sc * sc) + out[t - 1]
    return out


def linreg(C, n):
    N = len(C)
    out = [NAN] * N
    sx = 0.0
    sxx = 0.0
    for k in range(n):
        sx += k
        sxx += k * k
    d = n * sxx - sx * sx
    if abs(d) <= 1e-12:
        return out
    c = closes(C)
    for i in range(n - 1, N):
        sy = 0.0
        sxy = 0.0
        for k in range(n):
            y = c[i - n + 1 + k]
            sy += y
            sxy += k * y
        slope = (n * sxy - sx * sy) / d
        out[i] = (sy - slope * sx) / n + (n - 1) * slope
    return out


def hma(C, n):
    s = max(1, int(round_half_away(math.sqrt(n))))
    c = closes(C)
    a = wma(c, n // 2)
    b = wma(c, n)
    raw = [a[i] + a[i] - b[i] for i in range(len(c))]
    return wma(raw, s)


MA_KINDS = {
    # kind: (fallback, default, min length, label prefix, suffix, palette, offset, width, line)
    "MA": (None, 0, 1, "MA", "", LINE_PALETTE, 0, 1, lambda C, n, p: sma(closes(C), n)),
    "EMA": (None, 0, 1, "EMA", "", ALT_LINE_PALETTE, 0, 1, lambda C, n, p: ema(closes(C), n)),
    "ALMA": ("window", 9, 2, "ALMA(", ")", ALT_LINE_PALETTE, 0, 2, lambda C, n, p: alma(C, n, p)),
    "WMA": ("period", 20, 1, "WMA(", ")", LINE_PALETTE, 1, 2, lambda C, n, p: wma(closes(C), n)),
    "HMA": ("period", 20, 2, "HMA(", ")", LINE_PALETTE, 2, 2, lambda C, n, p: hma(C, n)),
    "DEMA": ("period", 20, 1, "DEMA(", ")", LINE_PALETTE, 0, 2, None),
    "TEMA": ("period", 20, 1, "TEMA(", ")", LINE_PALETTE, 3, 2, None),
    "VWMA": ("period", 20, 1, "VWMA(", ")", LINE_PALETTE, 4, 2, lambda C, n, p: vwma(C, n)),
    "SMMA": ("period", 14, 1, "SMMA(", ")", LINE_PALETTE, 1, 2, lambda C, n, p: rma(closes(C), n)),
    "KAMA": ("period", 10, 1, "KAMA(", ")", ALT_LINE_PALETTE, 0, 2, lambda C, n, p: kama(C, n, p)),
    "LINREG": ("period", 25, 2, "LinReg(", ")", LINE_PALETTE, 3, 2, lambda C, n, p: linreg(C, n)),
}


def dema(C, n):
    e1 = ema(closes(C), n)
    e2 = ema(e1, n)
    return [e1[i] + e1[i] - e2[i] for i in range(len(C))]


def tema(C, n):
    e1 = ema(closes(C), n)
    e2 = ema(e1, n)
    e3 = ema(e2, n)
    return [(3 * e1[i] - 3 * e2[i]) + e3[i] for i in range(len(C))]


def moving_average(kind, C, params):
    fallback, default, min_len, pre, suf, palette, offset, width, fn = MA_KINDS[kind]
    out = []
    for slot, period, color in extract_ma_lines(params, fallback, default):
        n = max(period, min_len)
        if kind == "DEMA":
            values = dema(C, n)
        elif kind == "TEMA":
            values = tema(C, n)
        else:
            values = fn(C, n, params)
        col = color if color is not None else palette[(slot + offset) % 10]
        out.append(series(pre + str(n) + suf, col, width, points(C, values)))
    return out


# ---------------------------------------------------------------- bands and channels

def bands(kind, C, params):
    c = closes(C)
    N = len(C)
    if kind == "BOLL":
        n = int_param(params, "period", 20)
        mult = float_param(params, "mult", 2.0)
        mid = sma(c, n)
        sd = stdev(c, n)
        up = [mult * sd[i] + mid[i] for i in range(N)]
        dn = [mid[i] - mult * sd[i] for i in range(N)]
        return [series("UP", "#2962ff", 1, points(C, up)), series("MID", "#f59e0b", 1, points(C, mid)),
                series("DN", "#2962ff", 1, points(C, dn))]
    if kind == "KC":
        n = int_param(params, "period", 20)
        mult = float_param(params, "mult", 2.0)
        mid = ema(c, n)
        rng = atr(C, n)
        up = [rng[i] * mult + mid[i] for i in range(N)]
        lo = [mid[i] - rng[i] * mult for i in range(N)]
        return [series("KC上轨", "#38bdf8", 1, points(C, up)), series("KC中轨", "#f59e0b", 1, points(C, mid)),
                series("KC下轨", "#38bdf8", 1, points(C, lo))]
    if kind == "DC":
        n = int_param(params, "period", 20)
        up = [NAN] * N
        lo = [NAN] * N
        mid = [NAN] * N
        for i in range(n - 1, N):
            up[i] = nanmax([C[k]["high"] for k in range(i - n + 1, i + 1)])
            lo[i] = nanmin([C[k]["low"] for k in range(i - n + 1, i + 1)])
            mid[i] = (up[i] + lo[i]) * 0.5
        return [series("DC上轨", "#22c55e", 1, points(C, up)), series("DC中轨", "#94a3b8", 1, points(C, mid)),
                series("DC下轨", "#ef4444", 1, points(C, lo))]
    if kind == "ENVELOPE":
        n = int_param(params, "period", 20)
        pct = float_param(params, "percent", 5.0)
        mid = sma(c, n)
        up = [m * (1 + pct / 100) for m in mid]
        lo = [m * (1 - pct / 100) for m in mid]
        return [series("UPPER", "#f59e0b", 1, points(C, up)), series("ENE", "#2962ff", 1, points(C, mid)),
                series("LOWER", "#089981", 1, points(C, lo))]
    # VWAP
    P = 0.0
    W = 0.0
    out = []
    for x in C:
        tp = (x["high"] + x["low"] + x["close"]) / 3
        w = max(x["volume"], 1.0)
        P += tp * w
        W += w
        out.append(P / W)
    return [series("VWAP", "#a855f7", 2, points(C, out))]


# ---------------------------------------------------------------- trend overlays

def trend(kind, C, params, up, down):
    N = len(C)
    if kind == "SUPERTREND":
        n = int_param(params, "period", 10)
        mult = float_param(params, "mult", 3.0)
        a = atr(C, n)
        fu = [NAN] * N
        fl = [NAN] * N
        rising = True
        bull = []
        bear = []
        for i in range(N):
            if isnan(a[i]):
                continue
            h, l, c = C[i]["high"], C[i]["low"], C[i]["close"]
            mid = (h + l) * 0.5
            m = a[i] * mult
            bu = mid + m
            bl = mid - m
            if i > 0 and not isnan(fu[i - 1]):
                pu, pl, pc = fu[i - 1], fl[i - 1], C[i - 1]["close"]
                fu[i] = pu if (pu <= bu and pu >= pc) else bu
                fl[i] = bl if (bl > pl or pl > pc) else pl
            else:
                fu[i] = bu
                fl[i] = bl
            if i > 0:
                if not rising:
                    if c > fu[i]:
                        rising = True
                else:
                    if c < fl[i]:
                        rising = False
            if rising:
                bull.append({"time": C[i]["time"], "value": fl[i]})
            else:
                bear.append({"time": C[i]["time"], "value": fu[i]})
        return [series("ST多头", up, 2, bull), series("ST空头", down, 2, bear)]
    if kind == "SAR":
        if N < 2:
            return []
        step = float_param(params, "step", 0.02)
        mx = float_param(params, "max", 0.2)
        rising = C[1]["close"] >= C[0]["close"]
        if rising:
            sar, ep = C[0]["low"], C[1]["high"]
        else:
            sar, ep = C[0]["high"], C[1]["low"]
        af = step
        pts = []
        for i in range(1, N):
            s = (ep - sar) * af + sar
            if rising:
                if s > C[i]["low"]:
                    rising = False
                    sar = ep
                    ep = C[i]["low"]
                    af = step
                else:
                    sar = s
                    if C[i]["high"] > ep:
                        ep = C[i]["high"]
                        af = min(af + step, mx)
            else:
                if s < C[i]["high"]:
                    rising = True
                    sar = ep
                    ep = C[i]["high"]
                    af = step
                else:
                    sar = s
                    if C[i]["low"] < ep:
                        ep = C[i]["low"]
                        af = min(af + step, mx)
            pts.append({"time": C[i]["time"], "value": sar})
        return [series("SAR", "#f59e0b", 2, pts, "dots")]
    # ICHIMOKU
    hs = [x["high"] for x in C]
    ls = [x["low"] for x in C]
    conv = window_midline(hs, ls, int_param(params, "tenkan", 9))
    base = window_midline(hs, ls, int_param(params, "kijun", 26))
    span_a = [(conv[i] + base[i]) * 0.5 for i in range(N)]
    span_b = window_midline(hs, ls, int_param(params, "senkouB", 52))
    return [series("转换线", "#2962ff", 1, points(C, conv)), series("基准线", "#ef4444", 1, points(C, base)),
            series("先行带A", "#22c55e", 1, points(C, span_a)), series("先行带B", "#f97316", 1, points(C, span_b))]


# ---------------------------------------------------------------- price structure

def add_point(pts, time, value):
    # A series never carries two points at one time: the later point replaces the earlier.
    if pts and pts[-1]["time"] == time:
        pts[-1] = {"time": time, "value": value}
    else:
        pts.append({"time": time, "value": value})


def structure(kind, C, params, up, down):
    N = len(C)
    if kind == "PIVOT":
        n = min(int_param(params, "lookback", min(N, 20)), N)
        rng = C[N - n:]
        H = nanmax([x["high"] for x in rng])
        L = nanmin([x["low"] for x in rng])
        Cl = C[-1]["close"]
        P = (H + L + Cl) / 3
        levels = [("R2", "#ef4444", 1, P + (H - L)), ("R1", "#f97316", 1, 2 * P - L), ("P", "#f59e0b", 2, P),
                  ("S1", "#22c55e", 1, 2 * P - H), ("S2", "#06b6d4", 1, P - (H - L))]
        return [series(lab, col, w, [{"time": x["time"], "value": v} for x in rng]) for lab, col, w, v in levels]
    if kind == "AUTO_FIB":
        n = min(int_param(params, "lookback", min(N, 120)), N)
        rng = C[N - n:]
        H = nanmax([x["high"] for x in rng])
        L = nanmin([x["low"] for x in rng])
        table = [(0, "#787b86"), (0.236, "#ef4444"), (0.382, "#f59e0b"), (0.5, "#22c55e"), (0.618, "#2962ff"),
                 (0.786, "#a855f7"), (1, "#787b86")]
        out = []
        for ratio, col in table:
            v = H - ratio * (H - L)
            pts = []
            add_point(pts, rng[0]["time"], v)
            add_point(pts, rng[-1]["time"], v)
            out.append(series("Fib " + repr(ratio), col, 1, pts))
        return out
    if kind == "AUTO_TREND":
        m = min(int_param(params, "lookback", 80), N)
        if m < 6:
            return []
        rng = C[N - m:]
        first = rng[:m // 2]
        second = rng[m // 2:]
        a = highest_high_index(first)
        b = m // 2 + highest_high_index(second)
        d = lowest_low_index(first)
        e = m // 2 + lowest_low_index(second)
        res = [{"time": rng[a]["time"], "value": rng[a]["high"]}, {"time": rng[b]["time"], "value": rng[b]["high"]}]
        sup = [{"time": rng[d]["time"], "value": rng[d]["low"]}, {"time": rng[e]["time"], "value": rng[e]["low"]}]
        return [series("阻力趋势", down, 2, res), series("支撑趋势", up, 2, sup)]
    # ZIGZAG
    dev = float_param(params, "deviation", 3.0) / 100
    pts = []
    add_point(pts, C[0]["time"], C[0]["close"])
    x = C[0]["close"]
    k = 0
    direction = 0  # 0 undecided (acts as rising), 1 rising, -1 falling
    for i in range(1, N):
        h, l = C[i]["high"], C[i]["low"]
        if direction >= 0:
            if h > x:
                x, k = h, i
            elif div(x - l, x) >= dev:
                add_point(pts, C[k]["time"], x)
                direction = -1
                x, k = l, i
        else:
            if l < x:
                x, k = l, i
            elif div(h - x, x) >= dev:
                add_point(pts, C[k]["time"], x)
                direction = 1
                x, k = h, i
    add_point(pts, C[k]["time"], x)
    return [series("ZigZag", "#f59e0b", 2, pts)]


# ---------------------------------------------------------------- momentum

def momentum(kind, C, params, up, down):
    c = closes(C)
    N = len(C)
    if kind == "MACD":
        fast = int_param(params, "fast", 12)
        slow = int_param(params, "slow", 26)
        sig = int_param(params, "signal", 9)
        F = ema(c, fast)
        S = ema(c, slow)
        dif = [F[i] - S[i] for i in range(N)]
        dea = ema(dif, sig)
        hist = []
        for i in range(N):
            v = 2 * (dif[i] - dea[i])
            if finite(v):
                hist.append({"time": C[i]["time"], "value": round4(v), "color": (up if v >= 0 else down) + "bb"})
        return [series("HIST", up, 1, hist, "histogram"), series("DIF", "#2962ff", 1, points(C, dif)),
                series("DEA", "#f59e0b", 1, points(C, dea))]
    if kind == "PPO":
        fast = int_param(params, "fast", 12)
        slow = max(int_param(params, "slow", 26), fast + 1)
        sig = int_param(params, "signal", 9)
        F = ema(c, fast)
        S = ema(c, slow)
        ppo = [(F[i] - S[i]) / S[i] * 100 if abs(S[i]) > 1e-12 else NAN for i in range(N)]
        sg = ema(ppo, sig)
        hist = []
        for i in range(N):
            if finite(ppo[i]) and finite(sg[i]):
                v = ppo[i] - sg[i]
                hist.append({"time": C[i]["time"], "value": round4(v), "color": (up if v >= 0 else down) + "bb"})
        return [series("Hist", up, 1, hist, "histogram"), series("PPO", "#2962ff", 2, points(C, ppo)),
                series("Signal", "#f59e0b", 1, points(C, sg))]
    if kind == "AO":
        M = median(C)
        a = sma(M, int_param(params, "fast", 5))
        b = sma(M, int_param(params, "slow", 34))
        ao = [a[i] - b[i] for i in range(N)]
        pts = []
        for i in range(N):
            if not finite(ao[i]):
                continue
            prev = ao[i - 1] if i > 0 else ao[i]
            col = up if (not isnan(prev) and ao[i] >= prev) else down
            pts.append({"time": C[i]["time"], "value": round4(ao[i]), "color": col + "bb"})
        return [series("AO", up, 1, pts, "histogram")]
    if kind == "TRIX":
        n = int_param(params, "period", 15)
        e3 = ema(ema(ema(log_price(c), n), n), n)
        out = [NAN] + [(e3[i] - e3[i - 1]) * 10000 for i in range(1, N)]
        return [series("TRIX(%d)" % n, "#a855f7", 2, points(C, out))]
    if kind == "MOM":
        n = int_param(params, "period", 10)
        out = [NAN] * N
        for i in range(n, N):
            out[i] = c[i] - c[i - n]
        return [series("MOM(%d)" % n, "#2962ff", 2, points(C, out))]
    if kind == "ROC":
        n = int_param(params, "period", 12)
        out = [NAN] * N
        for i in range(n, N):
            base = c[i - n]
            if base != 0:
                out[i] = (c[i] - base) / base * 100
        return [series("ROC(%d)" % n, "#22c55e", 2, points(C, out))]
    if kind == "BIAS":
        out = []
        for name, default, col in (("p1", 6, "#f59e0b"), ("p2", 12, "#2962ff"), ("p3", 24, "#a855f7")):
            p = int_param(params, name, default)
            A = sma(c, p)
            vals = [(c[i] - A[i]) / A[i] * 100 if A[i] > 1e-12 else NAN for i in range(N)]
            out.append(series("BIAS%d" % p, col, 1, points(C, vals)))
        return out
    # PSY
    n = int_param(params, "period", 12)
    ma = int_param(params, "ma", 6)
    psy = [NAN] * N
    for i in range(n, N):
        u = 0
        for k in range(i - n + 1, i + 1):
            if c[k] > c[k - 1]:
                u += 1
        psy[i] = u / n * 100
    return [series("PSY(%d)" % n, "#2962ff", 2, points(C, psy)),
            series("PSYMA(%d)" % ma, "#f59e0b", 1, points(C, sma(psy, ma)))]


# ---------------------------------------------------------------- volume

def volume(kind, C, params, up, down):
    N = len(C)
    if kind == "VOL":
        pts = [{"time": x["time"], "value": x["volume"], "color": (up if x["close"] >= x["open"] else down) + "99"}
               for x in C]
        return [series("VOL", up, 1, pts, "histogram")]
    if kind == "VOL_24H":
        bars = int_param(params, "bars", 24)
        out = [NAN] * N
        for i in range(N):
            if i >= bars - 1:
                s = 0.0
                for k in range(i - bars + 1, i + 1):
                    s += C[k]["volume"]
                out[i] = s
        return [series("滚动成交量", "#38bdf8", 2, points(C, out))]
    if kind == "AD":
        ad = 0.0
        out = []
        for x in C:
            r = x["high"] - x["low"]
            if r > 0:
                ad += ((x["close"] - x["low"]) - (x["high"] - x["close"])) / r * x["volume"]
            out.append(ad)
        return [series("A/D", "#06b6d4", 2, points(C, out))]
    if kind == "OBV":
        obv = 0.0
        out = [0.0]
        for i in range(1, N):
            if C[i]["close"] > C[i - 1]["close"]:
                obv += C[i]["volume"]
            elif C[i]["close"] < C[i - 1]["close"]:
                obv -= C[i]["volume"]
            out.append(obv)
        return [series("OBV", "#a855f7", 2, points(C, out))]
    if kind == "CMF":
        n = int_param(params, "period", 20)
        out = [NAN] * N
        for i in range(n - 1, N):
            mfv = 0.0
            vs = 0.0
            for k in range(i - n + 1, i + 1):
                x = C[k]
                if x["high"] - x["low"] > 0:
                    mfv += ((x["close"] - x["low"]) - (x["high"] - x["close"])) / (x["high"] - x["low"]) * x["volume"]
                vs += x["volume"]
            if vs > 0:
                out[i] = mfv / vs
        return [series("CMF(%d)" % n, "#22c55e", 2, points(C, out))]
    if kind == "MFI":
        n = int_param(params, "period", 14)
        tp = typical(C)
        out = [NAN] * N
        for i in range(n, N):
            pos = 0.0
            neg = 0.0
            for k in range(i - n + 1, i + 1):
                flow = tp[k] * C[k]["volume"]
                if tp[k] > tp[k - 1]:
                    pos += flow
                elif tp[k] < tp[k - 1]:
                    neg += flow
            out[i] = 100.0 if neg == 0 else 100 - 100 / (1 + pos / neg)
        return [series("MFI(%d)" % n, "#f59e0b", 2, points(C, out))]
    # VR
    n = int_param(params, "period", 26)
    ma = int_param(params, "ma", 6)
    vr = [NAN] * N
    for i in range(n, N):
        uv = dv = fv = 0.0
        for k in range(i - n + 1, i + 1):
            if C[k]["close"] > C[k - 1]["close"]:
                uv += C[k]["volume"]
            elif C[k]["close"] < C[k - 1]["close"]:
                dv += C[k]["volume"]
            else:
                fv += C[k]["volume"]
        D = dv + fv * 0.5
        if D > 1e-12:
            vr[i] = (uv + fv * 0.5) / D * 100
    return [series("VR(%d)" % n, "#06b6d4", 2, points(C, vr)),
            series("MAVR(%d)" % ma, "#f59e0b", 1, points(C, sma(vr, ma)))]


# ---------------------------------------------------------------- volatility and trend strength

def volatility(kind, C, params, up, down):
    N = len(C)
    c = closes(C)
    if kind == "ATR":
        n = int_param(params, "period", 14)
        return [series("ATR(%d)" % n, "#ef4444", 2, points(C, atr(C, n)))]
    if kind == "ADX":
        n = int_param(params, "period", 14)
        T = true_range(C)
        pdm = [0.0] * N
        mdm = [0.0] * N
        for i in range(1, N):
            u = C[i]["high"] - C[i - 1]["high"]
            d = C[i - 1]["low"] - C[i]["low"]
            if u > 0 and u > d:
                pdm[i] = u
            if d > u and d > 0:
                mdm[i] = d
        a = rma(T, n)
        P = rma(pdm, n)
        M = rma(mdm, n)
        pdi = [NAN] * N
        mdi = [NAN] * N
        dx = [NAN] * N
        for i in range(N):
            if a[i] > 0:
                pdi[i] = P[i] * 100 / a[i]
                mdi[i] = M[i] * 100 / a[i]
                if pdi[i] + mdi[i] > 0:
                    dx[i] = abs(pdi[i] - mdi[i]) * 100 / (pdi[i] + mdi[i])
        return [series("ADX", "#f59e0b", 2, points(C, rma(dx, n))), series("+DI", up, 1, points(C, pdi)),
                series("-DI", down, 1, points(C, mdi))]
    if kind == "AROON":
        n = int_param(params, "period", 14)
        au = [NAN] * N
        ad = [NAN] * N
        if N > n:
            for i in range(n, N):
                hi = 0
                lo = 0
                for pos in range(n + 1):
                    x = C[i - n + pos]
                    if x["high"] >= C[i - n + hi]["high"]:
                        hi = pos
                    if x["low"] <= C[i - n + lo]["low"]:
                        lo = pos
                au[i] = hi / n * 100
                ad[i] = lo / n * 100
        return [series("Aroon Up", up, 1, points(C, au)), series("Aroon Down", down, 1, points(C, ad))]
    if kind == "CHOP":
        p = int_param(params, "period", 14)
        n = p if p >= 3 else 2
        T = true_range(C)
        out = [NAN] * N
        for i in range(n - 1, N):
            S = 0.0
            for k in range(i - n + 1, i + 1):
                S += T[k]
            H = nanmax([C[k]["high"] for k in range(i - n + 1, i + 1)])
            L = nanmin([C[k]["low"] for k in range(i - n + 1, i + 1)])
            if S > 0 and H > L:
                out[i] = math.log10(S / (H - L)) * 100 / math.log10(n)
        return [series("CHOP(%d)" % n, "#f59e0b", 2, points(C, out))]
    if kind == "BBW":
        n = int_param(params, "period", 20)
        mult = float_param(params, "mult", 2.0)
        mid = sma(c, n)
        sd = stdev(c, n)
        out = [mult * 2 * sd[i] / mid[i] if mid[i] > 0 else NAN for i in range(N)]
        return [series("BBW(%d)" % n, "#06b6d4", 2, points(C, out))]
    if kind == "BBP":
        p = int_param(params, "period", 20)
        n = p if p >= 3 else 2
        mult = float_param(params, "mult", 2.0)
        mid = sma(c, n)
        sd = stdev(c, n)
        out = [NAN] * N
        for i in range(N):
            w = mult * 2 * sd[i]
            if w > 1e-12:
                out[i] = (c[i] - (mid[i] - mult * sd[i])) / w
        return [series("%%B(%d)" % n, "#2962ff", 2, points(C, out))]
    n = int_param(params, "period", 20)
    return [series("StdDev(%d)" % n, "#ef4444", 2, points(C, stdev(c, n)))]


# ---------------------------------------------------------------- range oscillators

def oscillators(kind, C, params):
    N = len(C)
    c = closes(C)

    def hl(i, n):
        return (nanmax([C[k]["high"] for k in range(i - n + 1, i + 1)]),
                nanmin([C[k]["low"] for k in range(i - n + 1, i + 1)]))

    if kind == "RSI":
        n = int_param(params, "period", 14)
        return [series("RSI(%d)" % n, "#a855f7", 2, points(C, rsi(c, n)))]
    if kind == "STOCH":
        k = int_param(params, "k", 14)
        raw = [NAN] * N
        for i in range(k - 1, N):
            H, L = hl(i, k)
            raw[i] = (c[i] - L) / (H - L) * 100 if H > L else 50.0
        K = sma(raw, int_param(params, "smooth", 3))
        D = sma(K, int_param(params, "d", 3))
        return [series("%K", "#2962ff", 1, points(C, K)), series("%D", "#f59e0b", 1, points(C, D))]
    if kind == "STOCH_RSI":
        r = rsi(c, int_param(params, "rsiPeriod", 14))
        sp = int_param(params, "stochPeriod", 14)
        raw = [NAN] * N
        for i in range(sp - 1, N):
            w = r[i - sp + 1:i + 1]
            if any(isnan(x) for x in w):
                continue
            Hr = max(w)
            Lr = min(w)
            raw[i] = (r[i] - Lr) / (Hr - Lr) * 100 if Hr > Lr else 50.0
        K = sma(raw, int_param(params, "k", 3))
        D = sma(K, int_param(params, "d", 3))
        return [series("StochRSI K", "#2962ff", 1, points(C, K)), series("StochRSI D", "#f59e0b", 1, points(C, D))]
    if kind == "KDJ":
        n = int_param(params, "n", 9)
        m1 = float_param(params, "m1", 3.0)
        m2 = float_param(params, "m2", 3.0)
        K = [NAN] * N
        D = [NAN] * N
        J = [NAN] * N
        pk = 50.0
        pd = 50.0
        for i in range(n - 1, N):
            H, L = hl(i, n)
            rsv = (c[i] - L) / (H - L) * 100 if H > L else 50.0
            pk = div(pk * (m1 - 1) + rsv, m1)
            pd = div(pd * (m2 - 1) + pk, m2)
            K[i] = pk
            D[i] = pd
            J[i] = 3 * pk - 2 * pd
        return [series("K", "#2962ff", 1, points(C, K)), series("D", "#f59e0b", 1, points(C, D)),
                series("J", "#a855f7", 1, points(C, J))]
    if kind == "WILLR":
        n = int_param(params, "period", 14)
        out = [NAN] * N
        for i in range(n - 1, N):
            H, L = hl(i, n)
            out[i] = (H - c[i]) * (-100) / (H - L) if H > L else -50.0
        return [series("WR(%d)" % n, "#ec4899", 2, points(C, out))]
    if kind == "CCI":
        n = int_param(params, "period", 20)
        tp = typical(C)
        m = sma(tp, n)
        out = [NAN] * N
        for i in range(n - 1, N):
            md = 0.0
            for k in range(i - n + 1, i + 1):
                md += abs(tp[k] - m[i])
            md = md / n
            if md > 0:
                out[i] = (tp[i] - m[i]) / (0.015 * md)
        return [series("CCI(%d)" % n, "#38bdf8", 2, points(C, out))]
    # UO
    p1 = int_param(params, "p1", 7)
    p2 = int_param(params, "p2", 14)
    p3 = int_param(params, "p3", 28)
    bp = [0.0] * N
    tr = [0.0] * N
    for i in range(1, N):
        pc = c[i - 1]
        tl = min(C[i]["low"], pc)
        th = max(C[i]["high"], pc)
        bp[i] = c[i] - tl
        tr[i] = max(th - tl, 1e-12)
    s = max(p1, p2, p3)
    out = [NAN] * N
    for i in range(s, N):
        a = []
        for p in (p1, p2, p3):
            sb = 0.0
            st = 0.0
            for k in range(i - p + 1, i + 1):
                sb += bp[k]
                st += tr[k]
            a.append(sb / st)
        out[i] = 100 * (4 * a[0] + 2 * a[1] + a[2]) / 7
    return [series("UO(%d,%d,%d)" % (p1, p2, p3), "#a855f7", 2, points(C, out))]


def div(a, b):
    """IEEE division as the engine performs it (Python raises on a zero divisor)."""
    if b != 0:
        return a / b
    if isnan(a) or a == 0:
        return NAN
    return math.copysign(INF, a) * math.copysign(1.0, b)


# ---------------------------------------------------------------- squeeze momentum and VIX fix

def squeeze(kind, C, params):
    N = len(C)
    c = closes(C)
    if kind == "SQZMOM":
        bb = int_param(params, "bbLen", 20)
        bb = bb if bb >= 3 else 2
        kc = int_param(params, "kcLen", 20)
        kc = kc if kc >= 3 else 2
        mult = float_param(params, "mult", 1.5)
        basis = sma(c, bb)
        dev = stdev(c, bb)
        kcm = sma(c, kc)
        rng = sma(true_range(C), kc)
        src = [NAN] * N
        for i in range(kc - 1, N):
            H = nanmax([C[k]["high"] for k in range(i - kc + 1, i + 1)])
            L = nanmin([C[k]["low"] for k in range(i - kc + 1, i + 1)])
            src[i] = c[i] - ((H + L) * 0.5 + kcm[i]) * 0.5
        mom = [NAN] * N
        sx = 0.0
        sxx = 0.0
        for x in range(kc):
            sx += x
            sxx += x * x
        den = kc * sxx - sx * sx
        if abs(den) > 1e-12:
            for i in range(kc - 1, N):
                w = src[i - kc + 1:i + 1]
                if not all(finite(v) for v in w):
                    continue
                sy = 0.0
                sxy = 0.0
                for x in range(kc):
                    sy += w[x]
                    sxy += x * w[x]
                slope = (kc * sxy - sx * sy) / den
                intercept = (sy - slope * sx) / kc
                mom[i] = intercept + slope * (kc - 1)
        mpts = []
        for i in range(N):
            m = mom[i]
            if not finite(m):
                continue
            prev = mom[i - 1] if i > 0 and finite(mom[i - 1]) else 0.0
            if m > 0:
                col = "#22c55e" if m > prev else "#089981"
            else:
                col = "#f23645" if prev > m else "#881337"
            mpts.append({"time": C[i]["time"], "value": round4(m), "color": col})
        spts = []
        for i in range(N):
            if not (finite(basis[i]) and finite(dev[i]) and finite(kcm[i]) and finite(rng[i])):
                continue
            ubb = basis[i] + mult * dev[i]
            lbb = basis[i] - mult * dev[i]
            ukc = kcm[i] + mult * rng[i]
            lkc = kcm[i] - mult * rng[i]
            if ubb < ukc and lbb > lkc:
                col = "#131722"
            elif lbb < lkc and ubb > ukc:
                col = "#787b86"
            else:
                col = "#2962ff"
            spts.append({"time": C[i]["time"], "value": 0.0, "color": col})
        return [series("SQZMOM", "#22c55e", 2, mpts, "histogram"), series("Squeeze", "#787b86", 1, spts)]
    lb = int_param(params, "lookback", 22)
    bbl = int_param(params, "bbLen", 20)
    mult = float_param(params, "mult", 2.0)
    wvf = [NAN] * N
    for i in range(lb - 1, N):
        HC = max(c[i - lb + 1:i + 1])
        if HC > 0:
            wvf[i] = (HC - C[i]["low"]) / HC * 100
    mid = sma(wvf, bbl)
    sd = stdev(wvf, bbl)
    pts = []
    for i in range(N):
        if not finite(wvf[i]):
            continue
        band = mid[i] + sd[i] * mult if finite(mid[i]) and finite(sd[i]) else INF
        pts.append({"time": C[i]["time"], "value": round4(wvf[i]), "color": "#22c55e" if wvf[i] >= band else "#787b86"})
    return [series("WVF", "#22c55e", 2, pts, "histogram")]


# ---------------------------------------------------------------- dispatch

FAMILIES = [
    (list(MA_KINDS), lambda k, C, p, u, d: moving_average(k, C, p)),
    (["BOLL", "KC", "DC", "ENVELOPE", "VWAP"], lambda k, C, p, u, d: bands(k, C, p)),
    (["SUPERTREND", "SAR", "ICHIMOKU"], trend),
    (["PIVOT", "AUTO_FIB", "AUTO_TREND", "ZIGZAG"], structure),
    (["MACD", "PPO", "AO", "TRIX", "MOM", "ROC", "BIAS", "PSY"], momentum),
    (["VOL", "VOL_24H", "AD", "OBV", "CMF", "MFI", "VR"], volume),
    (["ATR", "ADX", "AROON", "CHOP", "BBW", "BBP", "STDDEV"], volatility),
    (["RSI", "STOCH", "STOCH_RSI", "KDJ", "WILLR", "CCI", "UO"], lambda k, C, p, u, d: oscillators(k, C, p)),
    (["SQZMOM", "VIX_FIX"], lambda k, C, p, u, d: squeeze(k, C, p)),
]
ALL_KINDS = [k for kinds, _ in FAMILIES for k in kinds]


def compute(C, request):
    for kinds, fn in FAMILIES:
        if request["kind"] in kinds:
            params = dict(sorted(request["params"].items()))
            return fn(request["kind"], C, params, UP, DOWN)
    return []


# ---------------------------------------------------------------- candles

class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.state >> 11) / float(1 << 53)


def make_candles(count):
    rng = Lcg(20240607)
    out = []
    price = 20.0
    t = 1700000000
    for i in range(count):
        o = price
        c = round(o * (1 + (rng.next() - 0.5) * 0.08), 2)
        h = round(max(o, c) * (1 + rng.next() * 0.02), 2)
        l = round(min(o, c) * (1 - rng.next() * 0.02), 2)
        v = float(int(1000 + rng.next() * 50000))
        if i % 17 == 0 or 100 <= i <= 108:
            v = 0.0  # zero volumes, including a whole run
        if 60 <= i <= 72:
            h = 25.5 if i % 3 == 0 else h  # repeated equal highs
            l = 18.25 if i % 4 == 1 else l  # repeated equal lows
            h = max(h, o, c)
            l = min(l, o, c)
        if 150 <= i <= 185:
            o = h = l = c = 21.5  # a flat stretch longer than every default window
            if i % 5 == 0:
                v = 0.0
        if i == 230:
            c = 0.0
            l = 0.0  # a zero close
        if i == 231:
            o = 0.0
            l = 0.0
        if i == 120:
            h = l = o = c  # a bar without range
        out.append({"time": t, "date_ms": t * 1000, "open": o, "high": h, "low": l, "close": c,
                    "volume": v, "turnover": 0.0})
        price = c if c > 0 else 19.0
        t += 86400
    return out


def requests():
    out = [{"kind": k, "params": {}} for k in ALL_KINDS]
    extra = [
        ("MA", {"p1": 5, "p2": 10, "p3": 20, "c3": 1193046}), ("MA", {"p2": 10}),
        ("MA", {"p1": 5, "v1": 0.4}), ("MA", {"p1": 0.4}), ("MA", {"p1": 5, "v1": 0.5, "c1": 0}),
        ("MA", {"p1": 500}), ("MA", {"p1": 5, "c1": 16777216}), ("MA", {"p1": 5, "c1": -1}),
        ("EMA", {"p3": 20}), ("EMA", {"p1": 12, "p2": 26, "v2": 0.4, "p3": 50}),
        ("ALMA", {"window": 1}), ("ALMA", {"sigma": 0, "offset": 0.5}), ("ALMA", {"p1": 9, "p2": 21}),
        ("WMA", {"period": 0.3}), ("WMA", {"period": 7.5}), ("HMA", {"p1": 1, "p2": 9}),
        ("DEMA", {"p1": 5}), ("TEMA", {"p1": 5, "p2": 400}), ("VWMA", {"p1": 20}), ("SMMA", {"p1": 14}),
        ("KAMA", {"period": 9}), ("KAMA", {"period": 4, "fast": 5, "slow": 3}), ("LINREG", {"p1": 1, "p2": 14}),
        ("BOLL", {"period": 10, "mult": -1}), ("KC", {"period": 10, "mult": 1}), ("DC", {"period": 1}),
        ("ENVELOPE", {"percent": 0}), ("ENVELOPE", {"percent": -3}),
        ("SUPERTREND", {"period": 7, "mult": 1.5}), ("SAR", {"step": 0.05, "max": 0.03}),
        ("ICHIMOKU", {"tenkan": 5, "kijun": 5, "senkouB": 400}),
        ("PIVOT", {"lookback": 500}), ("PIVOT", {"lookback": 3}), ("AUTO_FIB", {"lookback": 1}),
        ("AUTO_FIB", {"lookback": 30}), ("AUTO_TREND", {"lookback": 6}), ("AUTO_TREND", {"lookback": 300}),
        ("ZIGZAG", {"deviation": 0}), ("ZIGZAG", {"deviation": 10}),
        ("MACD", {"fast": 30, "slow": 26}), ("PPO", {"fast": 30, "slow": 26}), ("AO", {"fast": 1, "slow": 1}),
        ("TRIX", {"period": 5}), ("MOM", {"period": 1}), ("ROC", {"period": 1}), ("BIAS", {"p1": 2}),
        ("PSY", {"period": 3, "ma": 2}), ("VOL_24H", {"bars": 1}), ("CMF", {"period": 5}), ("MFI", {"period": 3}),
        ("VR", {"period": 5, "ma": 2}), ("ATR", {"period": 1}), ("ADX", {"period": 5}), ("AROON", {"period": 5}),
        ("CHOP", {"period": 1}), ("BBW", {"period": 5, "mult": -2}), ("BBP", {"period": 1}),
        ("STDDEV", {"period": 2}), ("RSI", {"period": 2}), ("STOCH", {"k": 5, "smooth": 1, "d": 2}),
        ("STOCH_RSI", {"rsiPeriod": 3, "stochPeriod": 3}), ("KDJ", {"m1": 1}), ("KDJ", {"m1": 0}),
        ("KDJ", {"m2": 0}), ("WILLR", {"period": 3}), ("CCI", {"period": 5}), ("UO", {"p1": 3, "p2": 3, "p3": 3}),
        ("SQZMOM", {"bbLen": 1, "kcLen": 5}), ("SQZMOM", {"bbLen": 10, "kcLen": 20, "mult": 2}),
        ("VIX_FIX", {"lookback": 5, "bbLen": 5}), ("ma", {}), ("X", {}), ("SUPERTRENDS", {}),
    ]
    out += [{"kind": k, "params": p} for k, p in extra]
    for i, r in enumerate(out):
        r["id"] = "ind_%d" % i
        r["pane"] = "main" if i % 2 == 0 else "sub"
    return [{"id": r["id"], "kind": r["kind"], "pane": r["pane"], "params": r["params"]} for r in out]


def main():
    candles = make_candles(300)
    reqs = requests()
    sets = []
    for name, C in (("main", candles), ("one_bar", candles[:1]), ("five_bars", candles[:5])):
        results = [{"id": r["id"], "kind": r["kind"], "pane": r["pane"], "series": compute(C, r)} for r in reqs]
        sets.append({"name": name, "candles": C, "requests": reqs, "results": results})
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "..", "fixtures", "indicators", "reference.json")
    with open(target, "w", encoding="utf-8") as f:
        json.dump({"up": UP, "down": DOWN, "sets": sets}, f, ensure_ascii=False, allow_nan=False,
                  separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()
