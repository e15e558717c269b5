#!/usr/bin/python3
"""Reference of the profile alignment recurrences, written from their
definitions, for the sequence tests.

Input (argv[1]): the number of cases, then per case a line "npos L O E moff",
npos lines of 21 weight-matrix entries and one line of L residue types.
Output: per case one line "score5 score4 alen A1 B1 A2 B2 ..." (the pairs of
the traceback, first pair first).
"""
import sys

START = -30000


def col(a):
    return a if 1 <= a <= 20 else 21


def prof5(W, s, npos, L, O, E, moff):
    if npos < 1 or L < 1:
        return 0
    H = [0] * (L + 1)
    V = [0] * (L + 1)
    for i in range(1, L + 1):
        H[i] = O + i * E
        V[i] = O + H[i]
    best = 0
    for t in range(1, npos + 1):
        d = H[0]
        H[0] = O + t * E
        h = O + H[0]
        left = H[0]
        c = [0] + [moff + W[t - 1][a - 1] for a in range(1, 22)]
        for i in range(1, L + 1):
            h = max(h, left + O) + E
            u = H[i]
            V[i] = max(V[i], u + O) + E
            x = max(V[i], h, d + c[col(s[i - 1])], 0)
            H[i] = x
            if x > best:
                best = x
            d = u
            left = x
    return best


def prof4(W, s, npos, L, O, E, moff, cap, diag=None):
    """diag(k, i), when given, is the score of the diagonal step into (k, i)
    in place of W(k, s(i))."""
    H = [[0] * (L + 1) for _ in range(npos + 1)]
    T = [[START] * (L + 1) for _ in range(npos + 1)]
    Y = [START] * (npos + 1)
    ys = [0] * (npos + 1)
    best, bk, bi = 0, 0, 0
    for i in range(1, L + 1):
        X, xs, xl = START, 0, 0
        for k in range(1, npos + 1):
            xo = H[k - 1][i] + O + E if T[k - 1][i] < 1 else START
            if xo < X + E:
                X += E
                xl = k - xs
            else:
                X, xs, xl = xo, k - 1, 1
            yo = START if (T[k][i - 1] < 0 and T[k][i - 1] != START) else H[k][i - 1] + O + E
            if yo < Y[k] + E:
                Y[k] += E
                yl = i - ys[k]
            else:
                Y[k], ys[k], yl = yo, i - 1, 1
            D = H[k - 1][i - 1] + moff + (diag(k, i) if diag else W[k - 1][col(s[i - 1]) - 1])
            if D >= max(X, Y[k]):
                v, code = D, 0
            elif X > Y[k]:
                v, code = X, xl
            else:
                v, code = Y[k], -yl
            if v < 1:
                v, code = 0, START
            H[k][i], T[k][i] = v, code
            if v > best:
                best, bk, bi = v, k, i
    pairs = []
    if best < 1 or bk == 0:
        return best, pairs
    k, i = bk, bi
    while k > 0 and i > 0:
        c = T[k][i]
        if c == START:
            break
        if c == 0:
            pairs.append((k, i))
            k, i = k - 1, i - 1
        elif c < 0:
            for j in range(-c):
                pairs.append((0, i - j))
            i += c
        else:
            for j in range(c):
                pairs.append((k - j, 0))
            k -= c
    pairs.reverse()
    return best, pairs


def main():
    data = open(sys.argv[1]).read().split()
    p = 0
    n = int(data[p]); p += 1
    out = []
    for _ in range(n):
        npos, L, O, E, moff = (int(v) for v in data[p:p + 5]); p += 5
        W = []
        for _ in range(npos):
            W.append([int(v) for v in data[p:p + 21]]); p += 21
        s = [int(v) for v in data[p:p + L]]; p += L
        s5 = prof5(W, s, npos, L, O, E, moff)
        s4, pairs = prof4(W, s, npos, L, O, E, moff, npos + L)
        out.append(' '.join(str(v) for v in [s5, s4, len(pairs)] + [x for pr in pairs for x in pr]))
    print('\n'.join(out))


if __name__ == '__main__':
    main()
