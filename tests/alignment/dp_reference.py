"""Cell-by-cell reference of the two dynamic-programming alignments.

A plain transcription of the recurrences, in single precision (numpy.float32),
with the worst value BIG = 1e7 * factor, the pointer matrix of lengths and
the original tracebacks.  The unit tests compare the program's vectorised
routines against it.

usage: dp_reference.py CASES     (the case file written by test_dp_align)

Case file, one case per three lines:
  lingp|vargp m n intro ext diag band factor overhang local offset nsub subopt maxgap
  S: m*n values, block-1 index fastest
  B: (m+2)*(m+2) values, first index fastest (vargp) or empty
Output per case: "score X" (X the exact value), "list1 ...", "list2 ...",
then for more than one alignment one "stat k i1 i2 naln neqv oscore score sneqvN sneqv1"
line per pass; "nopath" instead when a global alignment has no finite path.
"""
import math
import sys

import numpy as np

f32 = np.float32


def band_half_width(band, m, n):
    return band * float(f32(0.70710677)) * ((m + 1) / (n + 1) + (n + 1) / (m + 1)) / math.sqrt((m + 1) ** 2 + (n + 1) ** 2)


def traceback_lists(cap):
    """The two position lists of a traceback (end first) and the routine that extends them,
    refusing past `cap` entries as the program does."""
    l1, l2 = [], []

    def push(a, b):
        if len(l1) + 1 >= cap:
            raise OverflowError
        l1.append(a)
        l2.append(b)
    return l1, l2, push


def pntdp(m, n, ptr, ei, ej, cap):
    l1, l2, push = traceback_lists(cap)

    for i in range(m, ei, -1):
        push(i, 0)
    for j in range(n, ej, -1):
        push(0, j)
    i, j = ei, ej
    while i > 0 and j > 0:
        p = ptr[i][j]
        if p == -99999:
            break
        if p == 0:
            push(i, j)
            i -= 1
            j -= 1
        elif p < 0:
            for _ in range(-p):
                push(0, j)
                j -= 1
        else:
            for _ in range(p):
                push(i, 0)
                i -= 1
    while i > 0:
        push(i, 0)
        i -= 1
    while j > 0:
        push(0, j)
        j -= 1
    return l1[::-1], l2[::-1]


def stats(k, l1, l2, W, S0, score, subopt):
    pairs = [(p, a, b) for p, (a, b) in enumerate(zip(l1, l2), 1) if a > 0 and b > 0]
    neqv = len(pairs)
    i1 = pairs[0][0] if pairs else 0
    i2 = pairs[-1][0] if pairs else 0
    naln = i2 - i1 + 1 if pairs else 0
    sumx = f32(0)
    nz = 0
    for _, a, b in pairs:
        x = W[a][b] - S0[a][b]
        sumx = sumx + x
        if not abs(x) < f32(1.1999999e-6):
            nz += 1
    sneqvn = sumx / f32(subopt) if subopt != 0 else f32(0)
    return "stat %d %d %d %d %d %r %r %r %d" % (k, i1, i2, naln, neqv, float(score - sumx), float(score),
                                               float(sneqvn), nz)


def lingp(S, m, n, intro, ext, band, factor, oh, local, off, nsub, subopt):
    f = f32(factor)
    BIG = f32(1e7) * f
    intro, ext, off, subopt = f32(intro), f32(ext), f32(off), f32(subopt)

    def better(x, y):
        return f * x < f * y

    oh = max(oh, 0)
    S0 = [[f32(0)] * (n + 1) for _ in range(m + 1)]
    for i in range(1, m + 1):
        for j in range(1, n + 1):
            S0[i][j] = f32(S[(i - 1) + m * (j - 1)]) + off
    W = [row[:] for row in S0]
    hw = band_half_width(band, m, n)
    G = intro + ext
    out = []
    for k in range(1, nsub + 1):
        D = [[f32(0)] * (n + 1) for _ in range(m + 1)]
        ptr = [[0] * (n + 1) for _ in range(m + 1)]
        P = [BIG] * (n + 1)
        Ps = [0] * (n + 1)
        if not local:
            for i in range(1, m + 1):
                D[i][0] = f32(0) if i <= oh else intro + ext * f32(i - oh)
            for j in range(1, n + 1):
                D[0][j] = f32(0) if j <= oh else intro + ext * f32(j - oh)
        for i in range(1, m + 1):
            Q, Qs = BIG, 0
            if not local:
                jlo = math.trunc((n + 1) * (i / (m + 1) - hw))
                jhi = math.trunc((n + 1) * (i / (m + 1) + hw))
            for j in range(1, n + 1):
                if not local and (j <= jlo or j >= jhi):
                    D[i][j] = BIG
                    continue
                openv = BIG if (i > 1 and ptr[i - 1][j] > 0) else D[i - 1][j] + G
                extv = P[j] + ext
                if better(openv, extv):
                    P[j], Ps[j], Lv = openv, i - 1, 1
                else:
                    P[j], Lv = extv, i - Ps[j]
                openh = BIG if (j > 1 and ptr[i][j - 1] < 0 and ptr[i][j - 1] != -99999) else D[i][j - 1] + G
                exth = Q + ext
                if better(openh, exth):
                    Q, Qs, Lh = openh, j - 1, 1
                else:
                    Q, Lh = exth, j - Qs
                dg = D[i - 1][j - 1] + W[i][j]
                gbest = Q if better(Q, P[j]) else P[j]
                if better(dg, gbest):
                    D[i][j], ptr[i][j] = dg, 0
                elif better(Q, P[j]):
                    D[i][j], ptr[i][j] = Q, -Lh
                else:
                    D[i][j], ptr[i][j] = P[j], Lv
                if local and f * D[i][j] >= 0:
                    D[i][j], ptr[i][j] = f32(0), -99999
        if not local:
            ei, ej = m, n
            for i in range(m - 1, max(m - oh, 1) - 1, -1):
                if better(D[i][n], D[ei][ej]):
                    ei, ej = i, n
            for j in range(n - 1, max(n - oh, 1) - 1, -1):
                if better(D[m][j], D[ei][ej]):
                    ei, ej = m, j
            if abs(float(D[ei][ej])) > 1e6:
                return ["nopath"]
            score = D[ei][ej]
        else:
            ei = ej = 0
            for i in range(m, 0, -1):
                for j in range(n, 0, -1):
                    if ptr[i][j] == -99999:
                        continue
                    if ei == 0 or better(D[i][j], D[ei][ej]):
                        ei, ej = i, j
            score = D[ei][ej] if ei > 0 else f32(0)
        l1, l2 = pntdp(m, n, ptr, ei, ej, m + n + 1)
        if nsub > 1:
            out.append(stats(k, l1, l2, W, S0, score, subopt))
            for a, b in zip(l1, l2):
                if a > 0 and b > 0:
                    W[a][b] = W[a][b] + subopt
    return ["score %r" % float(score + f32(0)), "list1 " + " ".join(map(str, l1)),
            "list2 " + " ".join(map(str, l2))] + out


def gap_cost(i, j, k, l, m, n, oh, intro, ext, diag, B):
    L1, L2 = i - k - 1, j - l - 1
    if k == 0 or i == m + 1:
        L2 = max(L2 - oh, 0)
    if l == 0 or j == n + 1:
        L1 = max(L1 - oh, 0)
    if L1 <= 0 and L2 <= 0:
        return f32(0)
    if (k == 0) != (l == 0):
        return f32(L1 + L2) * ext - diag * f32(min(L1, L2))
    return f32(L1 + L2) * ext + intro * B[k][i] - diag * f32(min(L1, L2))


def pntdp2(m, n, P1, P2, ei, ej, cap, local):
    l1, l2, push = traceback_lists(cap)

    if local:
        for t in range(m, ei, -1):
            push(t, 0)
        for t in range(n, ej, -1):
            push(0, t)
        i, j = ei, ej
    else:
        p1, p2 = P1[m + 1][n + 1], P2[m + 1][n + 1]
        for t in range(p1 - 1):
            push(m - t, 0)
        for t in range(p2 - 1):
            push(0, n - t)
        i, j = m + 1 - p1, n + 1 - p2
    while i > 0 and j > 0:
        if P1[i][j] == -99999:
            break
        p1, p2 = P1[i][j], P2[i][j]
        push(i, j)
        for t in range(1, p1):
            push(i - t, 0)
        for t in range(1, p2):
            push(0, j - t)
        i, j = i - p1, j - p2
    while i > 0:
        push(i, 0)
        i -= 1
    while j > 0:
        push(0, j)
        j -= 1
    return l1[::-1], l2[::-1]


def vargp(S, Bflat, m, n, intro, ext, diag, band, factor, oh, local, off, nsub, subopt, maxgap):
    f = f32(factor)
    BIG = f32(1e7) * f
    intro, ext, diag, off, subopt = f32(intro), f32(ext), f32(diag), f32(off), f32(subopt)
    oh = max(oh, 0)
    B = [[f32(Bflat[k + (m + 2) * i]) for i in range(m + 2)] for k in range(m + 2)]
    S0 = [[f32(0)] * (n + 2) for _ in range(m + 2)]
    for i in range(1, m + 1):
        for j in range(1, n + 1):
            S0[i][j] = f32(S[(i - 1) + m * (j - 1)]) + off
    W = [row[:] for row in S0]
    hw = band_half_width(band, m, n)
    out = []
    for kk in range(1, nsub + 1):
        P1 = [[0] * (n + 2) for _ in range(m + 2)]
        P2 = [[0] * (n + 2) for _ in range(m + 2)]
        if local:
            D = [[f32(0)] * (n + 2) for _ in range(m + 2)]
        else:
            D = [[BIG] * (n + 2) for _ in range(m + 2)]
            D[0][0] = f32(0)
            for i in range(1, m + 1):
                D[i][0] = gap_cost(i + 1, 1, 0, 0, m, n, oh, intro, ext, diag, B)
            for j in range(1, n + 1):
                D[0][j] = gap_cost(1, j + 1, 0, 0, m, n, oh, intro, ext, diag, B)
        for i in range(1, m + 2):
            jlo = max(1, math.trunc((n + 1) * (i / (m + 1) - hw)))
            jhi = min(n, math.trunc((n + 1) * (i / (m + 1) + hw))) + 1
            for j in range(jlo, jhi + 1):
                if not ((i <= m and j <= n) or (i == m + 1 and j == n + 1)):
                    continue
                best = f32(8.5e37) * f
                for k in range(max(i - maxgap, 0), i):
                    for l in range(max(j - maxgap, 0), j):
                        c = gap_cost(i, j, k, l, m, n, oh, intro, ext, diag, B) + W[i][j] + D[k][l]
                        if f * c < f * best:
                            best, P1[i][j], P2[i][j] = c, i - k, j - l
                D[i][j] = best
                if local and f * D[i][j] > 0:
                    D[i][j], P1[i][j] = f32(0), -99999
        if not local:
            ei, ej = m + 1, n + 1
            if abs(float(D[ei][ej])) > 1e6:
                return ["nopath"]
            score = D[ei][ej]
        else:
            ei = ej = 0
            for i in range(m, 0, -1):
                for j in range(n, 0, -1):
                    if P1[i][j] == -99999 or P1[i][j] == 0:
                        continue
                    if ei == 0 or f * D[i][j] < f * D[ei][ej]:
                        ei, ej = i, j
            score = D[ei][ej] if ei > 0 else f32(0)
        l1, l2 = pntdp2(m, n, P1, P2, ei, ej, max(m, n) + m + n + 2, local)
        if nsub > 1:
            out.append(stats(kk, l1, l2, W, S0, score, subopt))
            for a, b in zip(l1, l2):
                if a > 0 and b > 0:
                    W[a][b] = W[a][b] + subopt
    return ["score %r" % float(score + f32(0)), "list1 " + " ".join(map(str, l1)),
            "list2 " + " ".join(map(str, l2))] + out


def main():
    lines = open(sys.argv[1]).read().split("\n")
    res = []
    for c in range(0, len(lines) - 2, 3):
        h = lines[c].split()
        if not h:
            continue
        kind = h[0]
        m, n = int(h[1]), int(h[2])
        intro, ext, diag = float(h[3]), float(h[4]), float(h[5])
        band, factor, oh, local = int(h[6]), float(h[7]), int(h[8]), h[9] == "1"
        off, nsub, subopt, maxgap = float(h[10]), int(h[11]), float(h[12]), int(h[13])
        S = [float(v) for v in lines[c + 1].split()]
        if kind == "lingp":
            r = lingp(S, m, n, intro, ext, band, factor, oh, local, off, nsub, subopt)
        else:
            B = [float(v) for v in lines[c + 2].split()]
            r = vargp(S, B, m, n, intro, ext, diag, band, factor, oh, local, off, nsub, subopt, maxgap)
        res.append("case %d" % (c // 3 + 1))
        res.extend(r)
    sys.stdout.write("\n".join(res) + "\nend\n")


if __name__ == "__main__":
    main()
